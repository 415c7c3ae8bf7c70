# What `cmake --install` puts into a prefix, shared by both build trees:
#   bin/                          the packer of the tree and the launcher stub beside it
#                                 (each tree installs these two itself)
#   lib/cmake/ormix-onefile/      the CMake package: find_package(ormix-onefile)
#   share/doc/ormix-onefile/      README.md, LICENSE, NOTICES.txt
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
endfunction()
