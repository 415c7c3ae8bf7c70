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
