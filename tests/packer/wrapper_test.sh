#!/usr/bin/env bash
# The Linux wrapper scripts/ormix-onefile as a build pipeline uses it:
# relative and absolute Linux paths (with spaces, in --option=/path form,
# in a response file named @/path), the packer's exit status passed through,
# and a launcher that runs.
# Also what only a Linux folder can hold: two names that differ in case.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
wrapper="$packer"

mkdir -p "$work/my app/data/sub" "$work/out"
cp "$bin/ormix-probe.exe" "$work/my app/app.exe"
echo "nested" > "$work/my app/data/sub/x y.txt"
echo "top" > "$work/my app/readme.txt"
spec="Z:${work//\//\\}\\unpacked"
cd "$work"

run 0 "pack with relative paths" \
  "$wrapper" pack "my app" --main app.exe -o "out/rel.exe" --level 1 --extraction-spec "$spec"
run 0 "pack with absolute paths" \
  "$wrapper" pack "$work/my app" --main app.exe -o "$work/out/abs.exe" --level 1 --extraction-spec "$spec"
run 0 "pack with --option=/path" \
  "$wrapper" pack "$work/my app" --main=app.exe --output="$work/out/eq.exe" --level=1 --extraction-spec="$spec"
for f in abs eq; do
  cmp -s out/rel.exe "out/$f.exe" || fail "out/$f.exe differs from out/rel.exe"
done

# A response file named by its absolute path, also through Wine: the
# wrapper converts @/path like the other paths, and the absolute Linux paths
# inside reach Wine as they are, on its current drive Z:.
printf '"%s" --main app.exe # absolute paths\n-o "%s/out/resp-%s.exe" --level 1\n--extraction-spec "%s"\n' \
  "$work/my app" "$work" native "$spec" > "$work/native.txt"
sed 's/resp-native/resp-wine/' "$work/native.txt" > "$work/wine.txt"
run 0 "pack from a response file" "$wrapper" pack "@$work/native.txt"
run 0 "pack from a response file through Wine" \
  env ORMIX_ONEFILE_EXE="$bin/ormix-onefile.exe" "$wrapper" pack "@$work/wine.txt"
for f in resp-native resp-wine; do
  cmp -s out/rel.exe "out/$f.exe" || fail "out/$f.exe differs from out/rel.exe"
done

run 0 "list" "$wrapper" list out/rel.exe
grep -q 'data\\sub\\x y.txt$' "$work/out.txt" || fail "list does not show data\\sub\\x y.txt: $(cat "$work/out.txt")"
run 0 "verify" "$wrapper" verify "$work/out/abs.exe"
run 0 "extract" "$wrapper" extract out/rel.exe "$work/extracted"
diff -r "$work/my app" "$work/extracted" >/dev/null || fail "the extracted tree differs from the packed one"

run 1 "a refusal" "$wrapper" pack "my app" --main missing.exe -o out/missing.exe
grep -q "is not a file in the application folder" "$work/err.txt" || fail "refusal message: $(cat "$work/err.txt")"
[ ! -e out/missing.exe ] || fail "a refused pack left out/missing.exe"
run 2 "wrong usage" "$wrapper" pack "my app"

mkdir -p "$work/cased"
cp "$bin/ormix-probe.exe" "$work/cased/app.exe"
echo one > "$work/cased/Notes.txt"
echo two > "$work/cased/notes.txt"
run 1 "names that differ in case" "$wrapper" pack cased --main app.exe -o out/cased.exe
grep -q "differ only in case" "$work/err.txt" || fail "case message: $(cat "$work/err.txt")"

PROBE_EXIT=7 wine out/rel.exe >/dev/null 2>&1
status=$?
[ "$status" -eq 7 ] || fail "the packed launcher exited with $status, expected 7"
[ -f "$work/unpacked/data/sub/x y.txt" ] || fail "the launcher did not unpack into $work/unpacked"

finish "wrapper"
