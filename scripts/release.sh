#!/usr/bin/env bash
# Builds the release archives a user downloads, into OUT_DIR (default
# build/release):
#   ormix-onefile-<version>-linux-x86_64.tar.gz   the Linux packer
#   ormix-onefile-<version>-windows-x86_64.zip    the Windows packer
# Each holds one folder of that name: bin/ with the packer and the launcher
# stubs beside it (ormix-launcher.exe for x64, ormix-launcher-arm64.exe),
# lib/cmake/ormix-onefile/ with the CMake package, and README.md, LICENSE,
# NOTICES.txt and docs/ (the documents the README links to) at its top. The folder is what `cmake --install` puts
# into a prefix (native/'s tree for Linux, the mingw tree for Windows), with
# the documents moved up from share/doc; it works wherever it is unpacked. The version is the one the packer prints.
#
#   bash scripts/release.sh [--no-build] [OUT_DIR]
#
# --no-build packs what the build tree holds instead of building it first;
# without it, a given OUT_DIR gets a build tree of its own, OUT_DIR/build.
# Archive entries carry the last commit's time, owner 0 and sorted names, so
# the same build gives the same archives.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
out="${1:-$BUILD/release}"
# Given a folder of its own, a release is built and installed there too
# (OUT_DIR/build), so that it neither rebuilds the source tree's build/ nor
# rewrites that tree's install manifests; with --no-build it installs from
# the build tree as it is.
if [ "$build" = 1 ] && [ -n "${1:-}" ]; then
  mkdir -p "$out"
  BUILD="$(cd "$out" && pwd)/build"
fi
[ "$build" = 1 ] && ORMIX_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh"
for f in "$BUILD/bin/ormix-onefile" "$BUILD/bin/ormix-onefile.exe" "$BUILD/bin/ormix-launcher.exe" \
         "$BUILD/bin/ormix-launcher-arm64.exe"; do
  [ -f "$f" ] || { echo "release: $f is missing (run scripts/build.sh)" >&2; exit 1; }
done
version="$("$BUILD/bin/ormix-onefile" --version)"
version="${version#ormix-onefile }"
epoch="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
stage="$out/stage"
rm -rf "$stage"

# stage_tree <build tree> <archive name>: the tree's install, documents on top.
stage_tree() {
  local dir="$stage/$2"
  cmake --install "$1" --prefix "$dir" > "$stage.log" 2>&1 || { cat "$stage.log" >&2; exit 1; }
  mv "$dir/share/doc/ormix-onefile/"* "$dir/"
  rm -rf "$dir/share"
}

linux="ormix-onefile-$version-linux-x86_64"
windows="ormix-onefile-$version-windows-x86_64"
mkdir -p "$stage"
stage_tree "$BUILD/native" "$linux"
stage_tree "$BUILD" "$windows"

tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$linux" \
  | gzip -n -9 > "$out/$linux.tar.gz"
# Python's zipfile, which every machine that builds this has: entries in name
# order with the commit's time; programs keep their executable bit.
python3 - "$stage" "$windows" "$out/$windows.zip" "$epoch" <<'PY'
import os, sys, time, zipfile
stage, name, target, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
paths = []
for folder, dirs, files in os.walk(os.path.join(stage, name)):
    paths += [os.path.join(folder, f) for f in files]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for path in sorted(paths):
        entry = zipfile.ZipInfo(os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = (os.stat(path).st_mode & 0o777 | 0o100000) << 16
        with open(path, "rb") as f:
            archive.writestr(entry, f.read())
PY
rm -rf "$stage" "$stage.log"
echo "$out/$linux.tar.gz"
echo "$out/$windows.zip"
