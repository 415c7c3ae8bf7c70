# Shared settings for the project's scripts: where dependencies, the build
# tree and the Wine prefix live. Sourced, never run.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="${ORMIX_DEPS_DIR:-$ROOT/.deps}"
BUILD="${ORMIX_BUILD_DIR:-$ROOT/build}"
export WINEPREFIX="${WINEPREFIX:-$DEPS/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
# Wine must never pop up a dialog or try to install Mono/Gecko on its own.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export DISPLAY=
ZSTD_VERSION="1.5.4+dfsg2-5"
ZSTD_PREFIX="$DEPS/zstd-mingw"
# zstd's source package, unpacked by setup.sh: the launcher's zstd is built
# from it for mingw, and every build for this machine compiles it in.
ZSTD_SOURCE="$DEPS/src/libzstd-${ZSTD_VERSION%-*}"
# The ARM64 launcher's cross toolchain (scripts/setup_arm64_toolchain.sh),
# built from these Debian source packages, and zstd built with it.
ARM64_TOOLCHAIN="$DEPS/arm64-toolchain"
ARM64_MINGW_VERSION="10.0.0-3"
ARM64_LLVM_VERSION="14.0.6-12"
ARM64_ZLIB_VERSION="1:1.2.13.dfsg-1"
ARM64_ZSTD_PREFIX="$ARM64_TOOLCHAIN/zstd"
BUILD_ARM64="$BUILD/arm64"
# The arm64 Debian root the ARM64 launcher is tested in (scripts/arm64_root.sh)
# and its Wine prefix, a path inside that root.
ARM64_ROOT="$DEPS/arm64-root"
ARM64_WINEPREFIX=/var/lib/ormix/wineprefix

# Installs those of the Debian packages named that are not installed yet,
# saying which; nothing (not even apt's lists) when all are.
install_missing_packages() {
  local need=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "setup: installing ${need[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
}
