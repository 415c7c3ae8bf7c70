#!/usr/bin/env bash
# Builds the cross toolchain for native ARM64 Windows programs
# (aarch64-w64-mingw32) into $ARM64_TOOLCHAIN from Debian's own packages:
# clang-14 and lld-14 as compiler and linker, mingw-w64's headers and C
# run time built for arm64 from its source package (Debian ships them for x86
# only), compiler-rt's builtins and a static libc++/libc++abi/libunwind from
# llvm-toolchain-14's source, and zlib and zstd for arm64 from theirs.
# Called by scripts/setup.sh with the Debian source entries already enabled;
# idempotent: a finished toolchain of the same inputs returns at once, a step
# that failed halfway is done again from its start.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

T=$ARM64_TOOLCHAIN
SYS=$T/sysroot/aarch64-w64-mingw32
SRC=$DEPS/src
B=$T/build
JOBS=$(nproc)
inputs="mingw-w64 $ARM64_MINGW_VERSION, llvm-toolchain-14 $ARM64_LLVM_VERSION, zlib $ARM64_ZLIB_VERSION, zstd $ZSTD_VERSION, wrappers 1"
# --inputs: what a finished toolchain records, for set-up to compare.
[ "${1:-}" != --inputs ] || { echo "$inputs"; exit 0; }
[ "$(cat "$T/.complete" 2>/dev/null)" = "$inputs" ] && exit 0
echo "setup: building the ARM64 Windows toolchain into $T"
mkdir -p "$T/bin" "$SRC" "$B"
export PATH=$T/bin:$PATH LC_ALL=C

# step NAME FUNCTION: runs FUNCTION unless NAME finished for these inputs;
# its output goes to build/NAME.log, shown when it fails.
step() {
  local name=$1 fn=$2 stamp=$B/$1.done
  [ "$(cat "$stamp" 2>/dev/null)" = "$inputs" ] && return 0
  local t0=$SECONDS
  if ! "$fn" > "$B/$name.log" 2>&1; then
    tail -n 40 "$B/$name.log" >&2
    echo "setup: the ARM64 toolchain's step '$name' failed (log: $B/$name.log)" >&2
    exit 1
  fi
  echo "$inputs" > "$stamp"
  echo "setup: arm64 $name ($((SECONDS - t0)) s)"
}

source_package() {  # source_package NAME VERSION GLOB: unpacked below $SRC once
  ls -d "$SRC"/$3/ >/dev/null 2>&1 || (cd "$SRC" && apt-get source -q "$1=$2")
}

sources() {
  source_package mingw-w64 "$ARM64_MINGW_VERSION" 'mingw-w64-10.*'
  source_package zlib "$ARM64_ZLIB_VERSION" 'zlib-*'
  # Only the runtimes of llvm's source are needed: the whole tree is 1.3 GB.
  local orig=$SRC/llvm-toolchain-14_${ARM64_LLVM_VERSION%-*}.orig.tar.xz top=llvm-toolchain-14_${ARM64_LLVM_VERSION%-*}
  [ -f "$orig" ] || (cd "$SRC" && apt-get source -q --download-only "llvm-toolchain-14=1:$ARM64_LLVM_VERSION")
  [ -d "$SRC/$top/runtimes" ] || tar -C "$SRC" -xJf "$orig" "$top/compiler-rt" "$top/cmake" "$top/libcxx" \
    "$top/libcxxabi" "$top/libunwind" "$top/runtimes" "$top/llvm/cmake" "$top/llvm/utils/llvm-lit"
}

wrappers() {
  # The C and C++ drivers: clang-14 for the mingw ABI on arm64 with this
  # sysroot, compiler-rt instead of libgcc, lld, and the static libc++ built
  # below (-static-libstdc++ and -static-libgcc, which the project's CMake
  # passes for g++, mean nothing to clang here and are dropped quietly).
  local drv
  for drv in clang clang++; do
    cat > "$T/bin/aarch64-w64-mingw32-$drv" <<EOF
#!/bin/sh
# $drv-14 for native ARM64 Windows (mingw ABI) with the sysroot beside this script.
T=\$(cd "\$(dirname "\$0")/.." && pwd)
exec $drv-14 --target=aarch64-w64-mingw32 --sysroot="\$T/sysroot" -resource-dir="\$T/sysroot/clang-resource" \\
  -rtlib=compiler-rt -unwindlib=libunwind -fuse-ld=lld -stdlib=libc++ -nostdinc++ \\
  -isystem "\$T/libcxx/include/c++/v1" -L"\$T/libcxx/lib" -D_LIBCXXABI_DISABLE_VISIBILITY_ANNOTATIONS \\
  -Wno-unused-command-line-argument "\$@"
EOF
    chmod +x "$T/bin/aarch64-w64-mingw32-$drv"
  done
  # The C run time and the runtimes are built before libc++ exists: a driver
  # without it.
  cat > "$T/bin/aarch64-w64-mingw32-clang-bare" <<'EOF'
#!/bin/sh
# clang-14 for ARM64 Windows before libc++ is built (the C run time, the builtins, libc++ itself).
T=$(cd "$(dirname "$0")/.." && pwd)
exec clang-14 --target=aarch64-w64-mingw32 --sysroot="$T/sysroot" -resource-dir="$T/sysroot/clang-resource" \
  -rtlib=compiler-rt -unwindlib=none -fuse-ld=lld -Wno-unused-command-line-argument "$@"
EOF
  chmod +x "$T/bin/aarch64-w64-mingw32-clang-bare"
  sed 's/clang-14 /clang++-14 /; s/libc++ itself)/libc++ itself; C++)/' "$T/bin/aarch64-w64-mingw32-clang-bare" \
    > "$T/bin/aarch64-w64-mingw32-clang++-bare"
  sed -i 's/-unwindlib=none/-unwindlib=none -nostdlib++/' "$T/bin/aarch64-w64-mingw32-clang++-bare"
  chmod +x "$T/bin/aarch64-w64-mingw32-clang++-bare"
  local tool
  for tool in ar ranlib dlltool strip nm objdump readobj; do
    ln -sf "/usr/bin/llvm-$tool-14" "$T/bin/aarch64-w64-mingw32-$tool"
  done
  # llvm-windres takes its target from its own name and preprocesses with
  # clang for it, but knows no sysroot: a wrapper adds the mingw headers.
  mkdir -p "$T/bin/.llvm"
  ln -sf /usr/bin/llvm-windres-14 "$T/bin/.llvm/aarch64-w64-mingw32-windres"
  cat > "$T/bin/aarch64-w64-mingw32-windres" <<'EOF'
#!/bin/sh
# llvm-windres for ARM64 Windows with the sysroot's headers.
T=$(cd "$(dirname "$0")/.." && pwd)
exec "$T/bin/.llvm/aarch64-w64-mingw32-windres" -I "$T/sysroot/aarch64-w64-mingw32/include" "$@"
EOF
  chmod +x "$T/bin/aarch64-w64-mingw32-windres"
  mkdir -p "$T/sysroot/clang-resource/lib/windows"
  ln -sfn /usr/lib/llvm-14/lib/clang/14.0.6/include "$T/sysroot/clang-resource/include"
}

headers() {
  rm -rf "$B/headers" && mkdir -p "$B/headers" && cd "$B/headers"
  "$SRC"/mingw-w64-10.*/mingw-w64-headers/configure --host=aarch64-w64-mingw32 --prefix="$SYS"
  make install
}

crt() {
  rm -rf "$B/crt" && mkdir -p "$B/crt" && cd "$B/crt"
  "$SRC"/mingw-w64-10.*/mingw-w64-crt/configure --host=aarch64-w64-mingw32 --prefix="$SYS" \
    --disable-lib32 --disable-lib64 --enable-libarm64 \
    CC=aarch64-w64-mingw32-clang-bare AR=aarch64-w64-mingw32-ar RANLIB=aarch64-w64-mingw32-ranlib \
    DLLTOOL=aarch64-w64-mingw32-dlltool
  make -j"$JOBS"
  make install
}

# The CMake arguments every runtime build below shares.
bare_cmake() {
  cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_C_COMPILER="$T/bin/aarch64-w64-mingw32-clang-bare" \
    -DCMAKE_CXX_COMPILER="$T/bin/aarch64-w64-mingw32-clang++-bare" \
    -DCMAKE_ASM_COMPILER="$T/bin/aarch64-w64-mingw32-clang-bare" \
    -DCMAKE_C_COMPILER_TARGET=aarch64-w64-windows-gnu -DCMAKE_CXX_COMPILER_TARGET=aarch64-w64-windows-gnu \
    -DCMAKE_ASM_COMPILER_TARGET=aarch64-w64-windows-gnu \
    -DCMAKE_C_COMPILER_WORKS=1 -DCMAKE_CXX_COMPILER_WORKS=1 -DCMAKE_ASM_COMPILER_WORKS=1 \
    -DCMAKE_AR=/usr/bin/llvm-ar-14 -DCMAKE_RANLIB=/usr/bin/llvm-ranlib-14 \
    -DCMAKE_FIND_ROOT_PATH="$T/sysroot" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY "$@"
}

builtins() {
  local L=$SRC/llvm-toolchain-14_${ARM64_LLVM_VERSION%-*}
  rm -rf "$B/builtins"
  bare_cmake -S "$L/compiler-rt/lib/builtins" -B "$B/builtins" \
    -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCOMPILER_RT_EXCLUDE_ATOMIC_BUILTIN=OFF \
    -DLLVM_CMAKE_DIR=/usr/lib/llvm-14/lib/cmake/llvm -DLLVM_CONFIG_PATH=/usr/bin/llvm-config-14 \
    -DCMAKE_INSTALL_PREFIX="$T/sysroot/clang-resource"
  cmake --build "$B/builtins" -j"$JOBS"
  cmake --install "$B/builtins"
}

libcxx() {  # static libc++, libc++abi and libunwind: std::thread and exceptions for the packer and the tests
  local L=$SRC/llvm-toolchain-14_${ARM64_LLVM_VERSION%-*}
  rm -rf "$B/libcxx" "$T/libcxx"
  bare_cmake -S "$L/runtimes" -B "$B/libcxx" -DCMAKE_INSTALL_PREFIX="$T/libcxx" \
    -DLLVM_PATH="$L/llvm" -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
    -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON \
    -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_LIBDIR_SUFFIX="" \
    -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF \
    -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_SHARED=OFF \
    -DLIBCXXABI_LIBDIR_SUFFIX="" -DLIBCXXABI_INCLUDE_TESTS=OFF -DLIBUNWIND_INCLUDE_TESTS=OFF \
    -DLLVM_INCLUDE_TESTS=OFF
  cmake --build "$B/libcxx" -j"$JOBS"
  cmake --install "$B/libcxx"
}

zlib() {  # Debian's zlib source has no build for mingw of its own: its sources compiled directly
  local z f
  z=$(ls -d "$SRC"/zlib-*/ | head -n1)
  rm -rf "$B/zlib" && mkdir -p "$B/zlib"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    aarch64-w64-mingw32-clang -O2 -c "$z/$f.c" -o "$B/zlib/$f.o"
  done
  aarch64-w64-mingw32-ar rcs "$SYS/lib/libz.a" "$B/zlib"/*.o
  cp "$z/zlib.h" "$z/zconf.h" "$SYS/include/"
}

zstd() {  # the same options as the x64 build's zstd (scripts/setup.sh)
  local z
  z=$(ls -d "$SRC"/libzstd-*/ | head -n1)
  rm -rf "$B/zstd" "$ARM64_ZSTD_PREFIX"
  cmake -S "$z/build/cmake" -B "$B/zstd" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-aarch64.cmake" \
    -DORMIX_ARM64_TOOLCHAIN="$T" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$ARM64_ZSTD_PREFIX" \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=ON -DZSTD_LEGACY_SUPPORT=OFF
  cmake --build "$B/zstd" -j"$JOBS"
  cmake --install "$B/zstd"
}

step sources sources
step wrappers wrappers
step headers headers
step crt crt
step builtins builtins
step libcxx libcxx
step zlib zlib
step zstd zstd
echo "$inputs" > "$T/.complete"
