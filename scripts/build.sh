#!/usr/bin/env bash
# Configures and builds every Windows program of the project into $BUILD
# (default: build/), then the packer for this machine itself (native/, with
# clang) into the same bin/ folder, beside the stub it packs by default.
# Extra arguments go to the Windows build's CMake configure step, e.g.
#   scripts/build.sh -DONEFILE_EXTRACTION_SPEC='{TEMP}\myapp_{PID}'
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DORMIX_ZSTD_PREFIX="$ZSTD_PREFIX" "$@" > "$BUILD/configure.log" 2>&1 || {
  cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j"$(nproc)"
mkdir -p "$BUILD/native"
cmake -S "$ROOT/native" -B "$BUILD/native" -DCMAKE_CXX_COMPILER=clang++ -DORMIX_NATIVE_BIN_DIR="$BUILD/bin" \
  > "$BUILD/native/configure.log" 2>&1 || { cat "$BUILD/native/configure.log"; exit 1; }
cmake --build "$BUILD/native" -j"$(nproc)"
