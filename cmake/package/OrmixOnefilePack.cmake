# The build step of ormix_add_onefile(): included by the script that
# function writes (pack-<config>.cmake), which sets
#   ORMIX_STAGE               the application folder to fill and pack
#   ORMIX_STAGE_FILES         files that go in at its top (the main program first)
#   ORMIX_STAGE_DIRECTORIES   folders that go in: "dir" as a folder, "dir/" its contents
#   ORMIX_OUTPUT              the launcher to write
# and then runs the packer itself, each argument as it was given (a list
# would split or join some), handing its exit status to ormix_onefile_packed.
# The folder is made afresh each time, so a file gone from the inputs is gone
# from the launcher too. The packer wants the output's folder to exist.
file(REMOVE_RECURSE "${ORMIX_STAGE}")
file(MAKE_DIRECTORY "${ORMIX_STAGE}")
get_filename_component(output_folder "${ORMIX_OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_folder}")

function(ormix_stage from to)
  if(EXISTS "${to}")
    message(FATAL_ERROR "ormix_add_onefile: two inputs give the same file ${to}; the second is ${from}")
  endif()
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  # A hard link costs no copy of a large application; across file systems
  # it falls back to copying.
  file(CREATE_LINK "${from}" "${to}" COPY_ON_ERROR)
endfunction()

foreach(file IN LISTS ORMIX_STAGE_FILES)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "ormix_add_onefile: ${file} is no file")
  endif()
  get_filename_component(leaf "${file}" NAME)
  ormix_stage("${file}" "${ORMIX_STAGE}/${leaf}")
endforeach()

foreach(folder IN LISTS ORMIX_STAGE_DIRECTORIES)
  if(folder MATCHES "^(.*)/$")
    set(folder "${CMAKE_MATCH_1}")
    set(into "")
  else()
    get_filename_component(leaf "${folder}" NAME)
    set(into "${leaf}/")
  endif()
  file(GLOB_RECURSE contents RELATIVE "${folder}" LIST_DIRECTORIES false "${folder}/*")
  foreach(file IN LISTS contents)
    ormix_stage("${folder}/${file}" "${ORMIX_STAGE}/${into}${file}")
  endforeach()
endforeach()

function(ormix_onefile_packed status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ormix_add_onefile: ormix-onefile pack ended with exit status ${status}")
  endif()
endfunction()
