#!/usr/bin/env bash
# The Linux wrapper scripts/ormix-onefile as a build pipeline uses it:
# relative and absolute Linux paths (with spaces, and in --option=/path
# form), the packer's exit status passed through, and a launcher that runs.
# Also what only a Linux folder can hold: two names that differ in case.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
wrapper="$root/scripts/ormix-onefile"
bin="${ORMIX_BUILD_DIR:-$root/build}/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_status() {  # expected, description, command...
  local want="$1" what="$2"; shift 2
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit status $got, expected $want; stderr: $(cat "$work/err.txt")"
}

mkdir -p "$work/my app/data/sub" "$work/out"
cp "$bin/ormix-probe.exe" "$work/my app/app.exe"
echo "nested" > "$work/my app/data/sub/x y.txt"
echo "top" > "$work/my app/readme.txt"
spec="Z:${work//\//\\}\\unpacked"
cd "$work"

expect_status 0 "pack with relative paths" \
  "$wrapper" pack "my app" --main app.exe -o "out/rel.exe" --level 1 --extraction-spec "$spec"
expect_status 0 "pack with absolute paths" \
  "$wrapper" pack "$work/my app" --main app.exe -o "$work/out/abs.exe" --level 1 --extraction-spec "$spec"
expect_status 0 "pack with --option=/path" \
  "$wrapper" pack "$work/my app" --main=app.exe --output="$work/out/eq.exe" --level=1 --extraction-spec="$spec"
for f in abs eq; do
  cmp -s out/rel.exe "out/$f.exe" || fail "out/$f.exe differs from out/rel.exe"
done

expect_status 0 "list" "$wrapper" list out/rel.exe
grep -q 'data\\sub\\x y.txt$' "$work/out.txt" || fail "list does not show data\\sub\\x y.txt: $(cat "$work/out.txt")"
expect_status 0 "verify" "$wrapper" verify "$work/out/abs.exe"
expect_status 0 "extract" "$wrapper" extract out/rel.exe "$work/extracted"
diff -r "$work/my app" "$work/extracted" >/dev/null || fail "the extracted tree differs from the packed one"

expect_status 1 "a refusal" "$wrapper" pack "my app" --main missing.exe -o out/missing.exe
grep -q "is not a file in the application folder" "$work/err.txt" || fail "refusal message: $(cat "$work/err.txt")"
[ ! -e out/missing.exe ] || fail "a refused pack left out/missing.exe"
expect_status 2 "wrong usage" "$wrapper" pack "my app"

mkdir -p "$work/cased"
cp "$bin/ormix-probe.exe" "$work/cased/app.exe"
echo one > "$work/cased/Notes.txt"
echo two > "$work/cased/notes.txt"
expect_status 1 "names that differ in case" "$wrapper" pack cased --main app.exe -o out/cased.exe
grep -q "differ only in case" "$work/err.txt" || fail "case message: $(cat "$work/err.txt")"

PROBE_EXIT=7 wine out/rel.exe >/dev/null 2>&1
status=$?
[ "$status" -eq 7 ] || fail "the packed launcher exited with $status, expected 7"
[ -f "$work/unpacked/data/sub/x y.txt" ] || fail "the launcher did not unpack into $work/unpacked"

[ "$failures" -eq 0 ] && echo "wrapper: all checks passed"
exit $((failures > 0))
