# The packer's sources, shared by the Windows build (packer/) and the native
# Linux build (native/): the portable parts, then each system's layer under
# the headers file_io.h, output_tree.h, path_forms.h, console_text.h,
# text_forms.h (case), system_facts.h and shell_command.h, and its entry
# point.
set(ORMIX_PACKER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stub_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spec_slot_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/name_collisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spec_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attached_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/described_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ship_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher_appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/index_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/index_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_command.cpp)
set(ORMIX_PACKER_PROGRAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pack_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inspect_commands.cpp)
foreach(system windows posix)
  set(ORMIX_PACKER_${system}_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/${system}/file_io.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/output_tree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/path_forms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/console_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/text_case.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/system_facts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/${system}/shell_command.cpp)
endforeach()

# ormix_packer_program(<target>): what the program takes from the build: the
# project's version (cmake/OrmixVersion.cmake, which the caller includes) and
# NOTICES.txt, embedded at build time (packer/notices.h).
set(ORMIX_PACKER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(ormix_packer_program target)
  get_filename_component(root "${ORMIX_PACKER_SOURCE_DIR}/.." ABSOLUTE)
  set(notices "${CMAKE_CURRENT_BINARY_DIR}/notices_text.cpp")
  add_custom_command(OUTPUT "${notices}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${root}/NOTICES.txt" "-DOUTPUT=${notices}" -DNAME=kNoticesText
            -DNAMESPACE=pack -DHEADER=packer/notices.h -P "${root}/cmake/embed_text.cmake"
    DEPENDS "${root}/NOTICES.txt" "${root}/cmake/embed_text.cmake"
    COMMENT "Embedding NOTICES.txt" VERBATIM)
  target_sources(${target} PRIVATE "${notices}")
  target_compile_definitions(${target} PRIVATE "ORMIX_ONEFILE_VERSION=\"${ORMIX_ONEFILE_VERSION}\"")
endfunction()
