# Run as a script (cmake -P) at build time: writes OUTPUT, a C++ source
# defining the array NAME (namespace NAMESPACE, declared in HEADER) with the
# bytes of INPUT and a closing NUL, so that a text file of the sources
# travels inside a program. Every byte is a hex escape: the text may hold any
# characters (a raw literal's delimiter among them), and an escape ends at
# the next backslash.
foreach(var INPUT OUTPUT NAME NAMESPACE HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_text.cmake needs -D${var}=...")
  endif()
endforeach()
file(READ "${INPUT}" hex HEX)
# Sixteen bytes (32 hex digits) a line, each a literal the compiler joins.
string(REGEX REPLACE "(................................)" "\\1;" lines "${hex}")
set(body "")
foreach(line IN LISTS lines)
  if(NOT line STREQUAL "")
    string(REGEX REPLACE "(..)" "\\\\x\\1" line "${line}")
    string(APPEND body "  \"${line}\"\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}"
     "// Generated at build time from ${INPUT}; edit that file, not this one.\n"
     "#include \"${HEADER}\"\n\n"
     "namespace ${NAMESPACE} {\n"
     "const char ${NAME}[] =\n${body}  \"\";\n"
     "}  // namespace ${NAMESPACE}\n")
