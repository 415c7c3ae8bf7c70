#!/usr/bin/env bash
# Configures and builds every Windows program of the project into $BUILD
# (default: build/), the ARM64 launcher stub from the same sources in its own
# tree ($BUILD/arm64, whose stub goes beside the x64 one as
# ormix-launcher-arm64.exe), then the packer for this machine itself
# (native/, with clang) into the same bin/ folder, beside the stubs it packs.
# Extra arguments go to both Windows builds' CMake configure steps, e.g.
#   scripts/build.sh -DONEFILE_EXTRACTION_SPEC='{TEMP}\myapp_{PID}'
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$BUILD" "$BUILD_ARM64"
cmake -S "$ROOT" -B "$BUILD_ARM64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-aarch64.cmake" \
  -DORMIX_ARM64_TOOLCHAIN="$ARM64_TOOLCHAIN" -DORMIX_ZSTD_PREFIX="$ARM64_ZSTD_PREFIX" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-arm64;wine64" "$@" \
  > "$BUILD_ARM64/configure.log" 2>&1 || { cat "$BUILD_ARM64/configure.log"; exit 1; }
cmake --build "$BUILD_ARM64" --target ormix-launcher -j"$(nproc)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DORMIX_ZSTD_PREFIX="$ZSTD_PREFIX" -DORMIX_ARM64_STUB="$BUILD_ARM64/bin/ormix-launcher.exe" "$@" \
  > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j"$(nproc)"
mkdir -p "$BUILD/native"
cmake -S "$ROOT/native" -B "$BUILD/native" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORMIX_ZSTD_SOURCE_DIR="$ZSTD_SOURCE" -DORMIX_NATIVE_BIN_DIR="$BUILD/bin" \
  > "$BUILD/native/configure.log" 2>&1 || { cat "$BUILD/native/configure.log"; exit 1; }
cmake --build "$BUILD/native" -j"$(nproc)"
