# The 32-bit fixture's whole program: it exits with status 23. Packing reads
# its headers and resources only; it never has to run.
  .text
  .globl _start
_start:
  movl $23, %eax
  ret
