#!/usr/bin/env bash
# The release archives (scripts/release.sh) unpacked into empty folders: each
# holds exactly its packer, the two stubs (x64 and ARM64), the CMake package
# and the documents;
# the Linux packer packs from another folder with no PATH at all (so no
# Wine), prints the version the archive is named after and, with --notices,
# the NOTICES.txt beside it; its launcher verifies and runs under Wine; and
# the Windows packer of the zip, run from another folder too, writes the
# same bytes.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
cd "$work"
run 0 "building the archives" bash "$root/scripts/release.sh" --no-build "$work/out"
version="$("$bin/ormix-onefile" --version)"
version="${version#ormix-onefile }"
linux="ormix-onefile-$version-linux-x86_64"
windows="ormix-onefile-$version-windows-x86_64"
[ -f "out/$linux.tar.gz" ] && [ -f "out/$windows.zip" ] || fail "archives missing: $(ls out)"

mkdir tar zip
tar -C tar -xzf "out/$linux.tar.gz" || fail "the tar archive does not unpack"
python3 -m zipfile -e "out/$windows.zip" zip || fail "the zip archive does not unpack"
contents() {  # archive folder, packer
  { (cd "$root" && find docs -type f \( -name '*.md' -o -name '*.png' \)) | sed "s|^|$1/|"
  printf '%s\n' "$1/LICENSE" "$1/NOTICES.txt" "$1/README.md" "$1/bin/$2" "$1/bin/ormix-launcher.exe" \
    "$1/bin/ormix-launcher-arm64.exe" \
    "$1/lib/cmake/ormix-onefile/OrmixOnefile.cmake" "$1/lib/cmake/ormix-onefile/OrmixOnefilePack.cmake" \
    "$1/lib/cmake/ormix-onefile/ormix-onefile-config-version.cmake" \
    "$1/lib/cmake/ormix-onefile/ormix-onefile-config.cmake"; } | sort
}
[ "$(cd tar && find . -type f | sed 's|^\./||' | sort)" = "$(contents "$linux" ormix-onefile)" ] \
  || fail "the tar archive holds: $(cd tar && find . -type f)"
[ "$(cd zip && find . -type f | sed 's|^\./||' | sort)" = "$(contents "$windows" ormix-onefile.exe)" ] \
  || fail "the zip archive holds: $(cd zip && find . -type f)"
for stub in ormix-launcher.exe ormix-launcher-arm64.exe; do
  cmp -s "$bin/$stub" "tar/$linux/bin/$stub" && cmp -s "$bin/$stub" "zip/$windows/bin/$stub" \
    || fail "$stub differs in an archive from the built one"
done
for doc in README.md LICENSE NOTICES.txt docs/launcher.md docs/progress-window.png; do
  cmp -s "$root/$doc" "tar/$linux/$doc" && cmp -s "$root/$doc" "zip/$windows/$doc" || fail "$doc differs in an archive"
done

tools="$work/tar/$linux/bin"
mkdir -p elsewhere/app/data
cp "$bin/ormix-probe.exe" elsewhere/app/app.exe
printf 'data' > elsewhere/app/data/file.txt
cd elsewhere
run 0 "the archive's Linux packer without PATH" env -i "$tools/ormix-onefile" pack app --main app.exe \
  -o linux.exe --level 1 --extraction-spec "Z:${work//\//\\}\\unpacked"
run 0 "--version" env -i "$tools/ormix-onefile" --version
[ "$(cat "$work/out.txt")" = "ormix-onefile $version" ] || fail "--version printed: $(cat "$work/out.txt")"
run 0 "--notices" env -i "$tools/ormix-onefile" --notices
cmp -s "$work/out.txt" "$work/tar/$linux/NOTICES.txt" || fail "--notices does not print NOTICES.txt"
run 0 "verify" "$tools/ormix-onefile" verify linux.exe
PROBE_EXIT=7 wine linux.exe >/dev/null 2>&1
status=$?
[ "$status" -eq 7 ] || fail "the launcher packed with the archive's stub exited with $status, expected 7"
cmp -s app/data/file.txt "$work/unpacked/data/file.txt" || fail "the launcher did not unpack the data file"

mkdir windows
run 0 "the zip's Windows packer" wine "$work/zip/$windows/bin/ormix-onefile.exe" pack app --main app.exe \
  -o windows/linux.exe --level 1 --extraction-spec "Z:${work//\//\\}\\unpacked"
cmp -s linux.exe windows/linux.exe || fail "the two archives' packers wrote different launchers"

finish "release archives"
