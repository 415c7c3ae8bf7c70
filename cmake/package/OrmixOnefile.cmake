# ormix_add_onefile(<name> MAIN <target or file>
#                   [FILES <target or file>...] [DIRECTORY <folder>...]
#                   [OPTIONS <packer option>...] OUTPUT <file>)
#
# A target <name>, built by default, that packs an application into one
# launcher, OUTPUT (relative paths: below the current binary folder), after
# the application's targets are built. MAIN is the program the launcher
# starts; FILES go beside it; each DIRECTORY goes in as a folder of its own
# name with everything below it, or, written with a trailing slash, as its
# contents beside MAIN (as install(DIRECTORY) reads it). Targets give their
# built file, relative files are read from the current source folder.
# OPTIONS go to `ormix-onefile pack` as they are, e.g.
#   OPTIONS --extraction-spec "{CACHE_DIR}\\MyApp\\1.0" --level 9
#
# The launcher stub follows MAIN's architecture: a target of a project built
# for ARM64 or ARM64EC (CMAKE_GENERATOR_PLATFORM, else CMAKE_SYSTEM_PROCESSOR)
# gets the ARM64 stub, any other target the x64 stub, given to the packer
# with --stub unless OPTIONS give one; a file MAIN is left to the packer,
# which picks by the program's machine as it does on the command line.
#
# The launcher is packed again when an input changes: a target's file, a
# file of FILES or of a DIRECTORY (a file added or removed there too: the
# folders are listed with CONFIGURE_DEPENDS, so the build looks again), the
# arguments, the packer or the stub. Each pack puts the inputs into a fresh
# folder <name>.onefile/app below the binary folder (hard links where the
# file system allows, copies otherwise) and packs that folder; two inputs
# that would take the same name there fail the build.
# `value` as a bracket argument (or, with `comment`, a bracket comment) of
# the pack script, read back exactly as it is: the bracket longer than any
# "]=...]" the value holds, so that no value can close it and go on as CMake
# code; a line end after the opening when the value begins with one (the
# bracket drops its first); and each "$<" written "$<1:$><", which
# file(GENERATE) turns back into "$<" instead of evaluating what follows
# as a generator expression.
function(_ormix_script_text out value)
  set(equals "=")
  string(LENGTH "${value}" length)
  while(TRUE)
    string(FIND "${value}]${equals}]" "]${equals}]" close)
    if(close EQUAL length)
      break()
    endif()
    string(APPEND equals "=")
  endwhile()
  string(REPLACE "$<" "$<1:$><" value "${value}")
  if(value MATCHES "^[\r\n]")
    string(PREPEND value "\n")
  endif()
  if(ARGN STREQUAL "comment")
    set(${out} "#[${equals}[${value}]${equals}]" PARENT_SCOPE)
  else()
    set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
  endif()
endfunction()

function(ormix_add_onefile name)
  # PARSE_ARGV reads each argument as given: an option's backslashes and
  # quotes reach the packer unchanged.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MAIN;OUTPUT" "FILES;DIRECTORY;OPTIONS")
  # The OPTIONS once more, each exactly as given (ARGV<n>): a CMake list
  # can't hold a value that ends in a backslash or holds one bracket of a
  # pair, and those reach the packer too.
  set(option_indexes "")
  set(in_options FALSE)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    if(ARGV${i} MATCHES "^(MAIN|OUTPUT|FILES|DIRECTORY|OPTIONS)$")
      set(in_options FALSE)
      if(ARGV${i} STREQUAL "OPTIONS")
        set(in_options TRUE)
      endif()
    elseif(in_options)
      list(APPEND option_indexes ${i})
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ormix_add_onefile(${name}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_MAIN OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "ormix_add_onefile(${name}) needs MAIN <target or file> and OUTPUT <file>")
  endif()
  get_property(packer GLOBAL PROPERTY ORMIX_ONEFILE_EXECUTABLE)
  get_property(stub GLOBAL PROPERTY ORMIX_ONEFILE_STUB)
  get_property(stub_arm64 GLOBAL PROPERTY ORMIX_ONEFILE_STUB_ARM64)
  if(NOT packer)
    message(FATAL_ERROR "ormix_add_onefile(${name}): call find_package(ormix-onefile) first")
  endif()

  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.onefile")
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(depends "${packer}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OrmixOnefilePack.cmake")
  set(stub_option "")
  set(stub_given FALSE)
  foreach(i IN LISTS option_indexes)
    if(ARGV${i} MATCHES "^--stub(=|$)")
      set(stub_given TRUE)
    endif()
  endforeach()
  if(TARGET "${ARG_MAIN}" AND NOT stub_given)
    set(arch "${CMAKE_GENERATOR_PLATFORM}")
    if(NOT arch)
      set(arch "${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    string(TOLOWER "${arch}" arch)
    if(arch MATCHES "^(arm64|arm64ec|aarch64)$")
      set(stub "${stub_arm64}")
    endif()
    _ormix_script_text(text "${stub}")
    set(stub_option " --stub ${text}")
    list(APPEND depends "${stub}")
  else()
    list(APPEND depends "${stub}" "${stub_arm64}")
  endif()

  # Each input as a path for the pack script (a generator expression for a
  # target), and what the rule depends on: a target's name makes CMake build
  # it first and pack again whenever its file is built anew.
  set(files "")
  foreach(input IN ITEMS "${ARG_MAIN}" LISTS ARG_FILES)
    if(TARGET "${input}")
      string(APPEND files " [==[$<TARGET_FILE:${input}>]==]")
      list(APPEND depends "${input}")
    else()
      get_filename_component(path "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      _ormix_script_text(text "${path}")
      string(APPEND files " ${text}")
      string(REPLACE "$<" "$<1:$><" path "${path}")
      list(APPEND depends "${path}")
    endif()
  endforeach()
  if(TARGET "${ARG_MAIN}")
    set(main_name "[==[$<TARGET_FILE_NAME:${ARG_MAIN}>]==]")
  else()
    get_filename_component(main_name "${ARG_MAIN}" NAME)
    _ormix_script_text(main_name "${main_name}")
  endif()

  set(directories "")
  set(listing "")
  foreach(input IN LISTS ARG_DIRECTORY)
    get_filename_component(path "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${path}")
      message(FATAL_ERROR "ormix_add_onefile(${name}): DIRECTORY ${input} is no folder (${path})")
    endif()
    file(GLOB_RECURSE contents CONFIGURE_DEPENDS LIST_DIRECTORIES false "${path}/*")
    # DEPENDS evaluates generator expressions too: a file named "$<FOO>.txt"
    # is named with its "$<" written "$<1:$><".
    foreach(file IN LISTS contents)
      string(REPLACE "$<" "$<1:$><" file "${file}")
      list(APPEND depends "${file}")
    endforeach()
    foreach(file IN LISTS contents)
      _ormix_script_text(text "${file}" comment)
      string(APPEND listing "${text}\n")
    endforeach()
    # get_filename_component drops a trailing slash; the pack script needs it.
    if(input MATCHES "[/\\\\]$")
      string(APPEND path "/")
    endif()
    _ormix_script_text(text "${path}")
    string(APPEND directories " ${text}")
  endforeach()

  set(options "")
  foreach(i IN LISTS option_indexes)
    _ormix_script_text(text "${ARGV${i}}")
    string(APPEND options " ${text}")
  endforeach()
  _ormix_script_text(script_packer "${packer}")
  _ormix_script_text(script_output "${output}")
  _ormix_script_text(script_stage "${work}/app")
  _ormix_script_text(script_step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OrmixOnefilePack.cmake")

  # The script's text holds every input, argument and file of the folders,
  # so a changed argument or a file added to or removed from a folder
  # changes the script, which the rule depends on (file(GENERATE) rewrites
  # it only when its text changes; a removed file is no dependency any
  # more, so the script is what notices it). One script per configuration,
  # for the generator expressions. Every value stands in it as a bracket
  # argument of its own (_ormix_script_text), the packer's arguments in the
  # call itself, so that none is read as code, a generator expression or a
  # list.
  set(script "${work}/pack-$<CONFIG>.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"# Written by ormix_add_onefile(${name}); run at build time.
set(ORMIX_STAGE ${script_stage})
set(ORMIX_STAGE_FILES${files})
set(ORMIX_STAGE_DIRECTORIES${directories})
set(ORMIX_OUTPUT ${script_output})
include(${script_step})
execute_process(COMMAND ${script_packer} pack ${script_stage} --main ${main_name} -o ${script_output}${stub_option}
                        ${options}
                RESULT_VARIABLE status)
ormix_onefile_packed(\"\${status}\")
# The folders' files at configure time:
${listing}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -P "${script}"
    DEPENDS "${script}" ${depends}
    COMMENT "Packing ${name} into ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()
