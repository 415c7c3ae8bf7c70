#!/usr/bin/env bash
# Installs whatever this machine lacks to build and test the project, builds
# zstd for mingw from Debian's source package and creates the Wine prefix.
# Idempotent: a second run only checks and returns.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
  wine wine64 googletest libgtest-dev dpkg-dev cmake zstd libzstd-dev zlib1g-dev clang \
  libclang-rt-14-dev lld-14 llvm-14 clang-format-14 ninja-build python3 openssl osslsigncode nsis xvfb xdotool imagemagick

# apt must know where the distribution's sources are: the deb-src entries
# are derived from the machine's own deb entries (mirror, proxy and keyring
# as configured) and rewritten only when they change.
enable_deb_src() {
  src_name=ormix-deb-src.sources
  src_list=/etc/apt/sources.list.d/$src_name
  status=0
  entries="$(python3 "$ROOT/scripts/deb_src_entries.py" /etc/apt --managed "$src_name")" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "setup: cannot derive deb-src entries from the apt sources in /etc/apt (status $status)" >&2
    exit 1
  fi
  if [ -z "$entries" ]; then
    # Every suite already has its sources configured elsewhere.
    [ ! -f "$src_list" ] || { rm -f "$src_list"; apt-get update -q; }
  elif [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "$entries" ]; then
    echo "setup: enabling Debian source packages ($src_list)"
    printf '%s\n' "$entries" > "$src_list"
    apt-get update -q
  fi
}

# zstd is not packaged for mingw: build the static library from Debian's
# source, which the builds for this machine compile in as well.
if [ ! -f "$ZSTD_SOURCE/lib/zstd.h" ]; then
  enable_deb_src
  mkdir -p "$DEPS/src"
  (cd "$DEPS/src" && apt-get source -q "libzstd=$ZSTD_VERSION")
  [ -f "$ZSTD_SOURCE/lib/zstd.h" ] || { echo "setup: no zstd source at $ZSTD_SOURCE" >&2; exit 1; }
fi
if [ ! -f "$ZSTD_PREFIX/lib/libzstd.a" ]; then
  echo "setup: building zstd for mingw from $ZSTD_SOURCE"
  rm -rf "$DEPS/zstd-build"
  cmake -S "$ZSTD_SOURCE/build/cmake" -B "$DEPS/zstd-build" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$ZSTD_PREFIX" \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=ON -DZSTD_LEGACY_SUPPORT=OFF > "$DEPS/zstd-build.log"
  cmake --build "$DEPS/zstd-build" -j"$(nproc)" >> "$DEPS/zstd-build.log"
  cmake --install "$DEPS/zstd-build" >> "$DEPS/zstd-build.log"
fi

# The ARM64 launcher's toolchain, from Debian's sources too (a finished one
# of the same inputs is left as it is).
if [ "$(cat "$ARM64_TOOLCHAIN/.complete" 2>/dev/null)" != "$(bash "$ROOT/scripts/setup_arm64_toolchain.sh" --inputs)" ]; then
  enable_deb_src
  bash "$ROOT/scripts/setup_arm64_toolchain.sh"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

# node.exe 20 starts under Wine 8 only when it is told it runs on Windows 10
# (the prefix's default is Windows 7). Set for node.exe alone, through
# Wine's per-program defaults, so that every other program keeps the
# prefix's version.
if ! grep -qF '[Software\\Wine\\AppDefaults\\node.exe]' "$WINEPREFIX/user.reg"; then
  wine reg add 'HKCU\Software\Wine\AppDefaults\node.exe' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1 || true
fi

# The Node.js application the tests pack with its interpreter, from pinned
# npm packages (without network: one line, and its test skips).
bash "$ROOT/scripts/node_app.sh" test "$ROOT/tests/runtime/node_app"
