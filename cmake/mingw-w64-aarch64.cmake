# Cross toolchain: native ARM64 Windows programs built on Linux with clang-14
# and lld-14 for the mingw ABI, against the sysroot scripts/setup.sh builds
# (mingw-w64's headers and C run time, compiler-rt, a static libc++), run
# with the arm64 Wine of scripts/arm64_root.sh. ORMIX_ARM64_TOOLCHAIN names
# that toolchain's folder (default: .deps/arm64-toolchain of this checkout).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
if(NOT ORMIX_ARM64_TOOLCHAIN)
  get_filename_component(ORMIX_ARM64_TOOLCHAIN "${CMAKE_CURRENT_LIST_DIR}/../.deps/arm64-toolchain" ABSOLUTE)
endif()
set(ORMIX_ARM64_TOOLCHAIN "${ORMIX_ARM64_TOOLCHAIN}" CACHE PATH "The ARM64 Windows cross toolchain's folder")
# try_compile's projects read this file again: they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORMIX_ARM64_TOOLCHAIN)
set(CMAKE_C_COMPILER ${ORMIX_ARM64_TOOLCHAIN}/bin/aarch64-w64-mingw32-clang)
set(CMAKE_CXX_COMPILER ${ORMIX_ARM64_TOOLCHAIN}/bin/aarch64-w64-mingw32-clang++)
set(CMAKE_RC_COMPILER ${ORMIX_ARM64_TOOLCHAIN}/bin/aarch64-w64-mingw32-windres)
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH ${ORMIX_ARM64_TOOLCHAIN}/sysroot/aarch64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
