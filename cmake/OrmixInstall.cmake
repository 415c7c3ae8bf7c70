# What `cmake --install` puts into a prefix, shared by both build trees:
#   bin/                          the packer of the tree and the launcher stubs beside it,
#                                 ormix-launcher.exe (x64) and ormix-launcher-arm64.exe
#                                 (each tree installs these itself)
#   lib/cmake/ormix-onefile/      the CMake package: find_package(ormix-onefile)
#   share/doc/ormix-onefile/      README.md, LICENSE, NOTICES.txt, and docs/ (the documents
#                                 the README links to, with their pictures)
# The paths are fixed, not the platform's conventions: the package finds the
# packer from its own place (../../../bin), and the packer finds the stub
# beside itself. The release archives are such a prefix (scripts/release.sh).
include(CMakePackageConfigHelpers)

function(ormix_install_package root)
  set(version_file "${CMAKE_BINARY_DIR}/package/ormix-onefile-config-version.cmake")
  # Any build of a 1.x packer serves a project that asks for 1.y, y <= x; a
  # build tool, so the asking project's pointer size does not matter.
  write_basic_package_version_file("${version_file}" VERSION ${ORMIX_ONEFILE_VERSION}
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES "${root}/cmake/package/ormix-onefile-config.cmake" "${version_file}"
                "${root}/cmake/package/OrmixOnefile.cmake" "${root}/cmake/package/OrmixOnefilePack.cmake"
          DESTINATION lib/cmake/ormix-onefile)
  install(FILES "${root}/README.md" "${root}/LICENSE" "${root}/NOTICES.txt"
          DESTINATION share/doc/ormix-onefile)
  install(DIRECTORY "${root}/docs" DESTINATION share/doc/ormix-onefile FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
endfunction()

# The ARM64 stub beside the x64 one, when the tree was given it
# (ORMIX_ARM64_STUB; scripts/build.sh builds it in its own tree and gives it).
function(ormix_install_arm64_stub)
  if(ORMIX_ARM64_STUB)
    install(PROGRAMS "${ORMIX_ARM64_STUB}" DESTINATION bin RENAME ormix-launcher-arm64.exe)
  endif()
endfunction()
