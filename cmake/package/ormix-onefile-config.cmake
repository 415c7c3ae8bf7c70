# The ormix-onefile CMake package, installed into <prefix>/lib/cmake/ormix-onefile
# by `cmake --install` and held by the release archives. find_package(ormix-onefile)
# gives ormix_add_onefile() (OrmixOnefile.cmake) and two variables:
#   ORMIX_ONEFILE_EXECUTABLE  the packer for the machine that builds: on Linux
#                             <prefix>/bin/ormix-onefile, which needs no Wine;
#                             on Windows <prefix>/bin/ormix-onefile.exe
#   ORMIX_ONEFILE_STUB        the x64 launcher stub beside it, which it packs
#   ORMIX_ONEFILE_STUB_ARM64  the ARM64 launcher stub beside it
# The prefix is found from this file's own place, so a prefix or an unpacked
# archive can be moved anywhere.
# ormix_add_onefile() finds its pack script through CMAKE_CURRENT_FUNCTION_LIST_DIR.
if(CMAKE_VERSION VERSION_LESS 3.17)
  set(ormix-onefile_FOUND FALSE)
  set(ormix-onefile_NOT_FOUND_MESSAGE "ormix_add_onefile() needs CMake 3.17 or later, not ${CMAKE_VERSION}")
  return()
endif()
get_filename_component(_ormix_onefile_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_HOST_WIN32)
  set(_ormix_onefile_packer "${_ormix_onefile_prefix}/bin/ormix-onefile.exe")
  set(_ormix_onefile_which "the Windows packer (the mingw build's install, or the windows-x86_64 archive)")
elseif(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  set(_ormix_onefile_packer "${_ormix_onefile_prefix}/bin/ormix-onefile")
  set(_ormix_onefile_which "the Linux packer (native/'s install, or the linux-x86_64 archive)")
else()
  set(ormix-onefile_FOUND FALSE)
  set(ormix-onefile_NOT_FOUND_MESSAGE
      "ormix-onefile has packers for Linux and Windows only, not for ${CMAKE_HOST_SYSTEM_NAME}")
  return()
endif()
set(_ormix_onefile_stub "${_ormix_onefile_prefix}/bin/ormix-launcher.exe")
set(_ormix_onefile_stub_arm64 "${_ormix_onefile_prefix}/bin/ormix-launcher-arm64.exe")
foreach(_ormix_onefile_file IN ITEMS "${_ormix_onefile_packer}" "${_ormix_onefile_stub}" "${_ormix_onefile_stub_arm64}")
  if(NOT EXISTS "${_ormix_onefile_file}")
    set(ormix-onefile_FOUND FALSE)
    set(ormix-onefile_NOT_FOUND_MESSAGE
        "${_ormix_onefile_file} is missing: this machine needs ${_ormix_onefile_which} with the launcher stubs beside it")
    return()
  endif()
endforeach()

set(ORMIX_ONEFILE_EXECUTABLE "${_ormix_onefile_packer}")
set(ORMIX_ONEFILE_STUB "${_ormix_onefile_stub}")
set(ORMIX_ONEFILE_STUB_ARM64 "${_ormix_onefile_stub_arm64}")
# Also for ormix_add_onefile() in folders that don't see this scope's variables.
set_property(GLOBAL PROPERTY ORMIX_ONEFILE_EXECUTABLE "${_ormix_onefile_packer}")
set_property(GLOBAL PROPERTY ORMIX_ONEFILE_STUB "${_ormix_onefile_stub}")
set_property(GLOBAL PROPERTY ORMIX_ONEFILE_STUB_ARM64 "${_ormix_onefile_stub_arm64}")
include("${CMAKE_CURRENT_LIST_DIR}/OrmixOnefile.cmake")
