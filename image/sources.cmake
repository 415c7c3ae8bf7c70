# The image library's sources, shared by the Windows build (image/) and the
# host-side fuzzing build (fuzz/), so the list is written once.
set(ORMIX_IMAGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest_level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outcome.cpp)
