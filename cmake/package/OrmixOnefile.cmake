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
# The launcher is packed again when an input changes: a target's file, a
# file of FILES or of a DIRECTORY (a file added or removed there too: the
# folders are listed with CONFIGURE_DEPENDS, so the build looks again), the
# arguments, the packer or the stub. Each pack puts the inputs into a fresh
# folder <name>.onefile/app below the binary folder (hard links where the
# file system allows, copies otherwise) and packs that folder; two inputs
# that would take the same name there fail the build.
function(ormix_add_onefile name)
  # PARSE_ARGV reads each argument as given: an option's backslashes and
  # quotes reach the packer unchanged.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MAIN;OUTPUT" "FILES;DIRECTORY;OPTIONS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ormix_add_onefile(${name}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_MAIN OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "ormix_add_onefile(${name}) needs MAIN <target or file> and OUTPUT <file>")
  endif()
  get_property(packer GLOBAL PROPERTY ORMIX_ONEFILE_EXECUTABLE)
  get_property(stub GLOBAL PROPERTY ORMIX_ONEFILE_STUB)
  if(NOT packer)
    message(FATAL_ERROR "ormix_add_onefile(${name}): call find_package(ormix-onefile) first")
  endif()

  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.onefile")
  get_filename_component(output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(depends "${packer}" "${stub}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OrmixOnefilePack.cmake")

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
      string(APPEND files " [==[${path}]==]")
      list(APPEND depends "${path}")
    endif()
  endforeach()
  if(TARGET "${ARG_MAIN}")
    set(main_name "$<TARGET_FILE_NAME:${ARG_MAIN}>")
  else()
    get_filename_component(main_name "${ARG_MAIN}" NAME)
  endif()

  set(directories "")
  set(listing "")
  foreach(input IN LISTS ARG_DIRECTORY)
    get_filename_component(path "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${path}")
      message(FATAL_ERROR "ormix_add_onefile(${name}): DIRECTORY ${input} is no folder (${path})")
    endif()
    file(GLOB_RECURSE contents CONFIGURE_DEPENDS LIST_DIRECTORIES false "${path}/*")
    list(APPEND depends ${contents})
    foreach(file IN LISTS contents)
      string(APPEND listing "#   ${file}\n")
    endforeach()
    # get_filename_component drops a trailing slash; the pack script needs it.
    if(input MATCHES "[/\\\\]$")
      string(APPEND path "/")
    endif()
    string(APPEND directories " [==[${path}]==]")
  endforeach()

  set(options "")
  foreach(option IN LISTS ARG_OPTIONS)
    string(APPEND options " [==[${option}]==]")
  endforeach()

  # The script's text holds every input, argument and file of the folders,
  # so a changed argument or a file added to or removed from a folder
  # changes the script, which the rule depends on (file(GENERATE) rewrites
  # it only when its text changes; a removed file is no dependency any
  # more, so the script is what notices it). One script per configuration,
  # for the generator expressions.
  set(script "${work}/pack-$<CONFIG>.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"# Written by ormix_add_onefile(${name}); run at build time.
set(ORMIX_PACKER [==[${packer}]==])
set(ORMIX_STAGE [==[${work}/app]==])
set(ORMIX_STAGE_FILES${files})
set(ORMIX_STAGE_DIRECTORIES${directories})
set(ORMIX_OUTPUT [==[${output}]==])
set(ORMIX_PACK_ARGUMENTS pack [==[${work}/app]==] --main [==[${main_name}]==] -o [==[${output}]==]${options})
include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OrmixOnefilePack.cmake]==])
# The folders' files at configure time:
${listing}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -P "${script}"
    DEPENDS "${script}" ${depends}
    COMMENT "Packing ${name} into ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
endfunction()
