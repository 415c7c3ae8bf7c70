/* Layout of the 32-bit fixture: its code, then its resources. The 64-bit
   linker carries no built-in script for 32-bit images, and the fixture
   needs no C runtime, so it is linked with this one. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  .text __image_base__ + __section_alignment__ : { *(.text) }
  .rsrc BLOCK(__section_alignment__) : { *(.rsrc) *(SORT(.rsrc$*)) }
  /DISCARD/ : { *(.drectve) *(.note*) }
}
