#!/usr/bin/env bash
# The README's first command. Builds whatever is missing (scripts/build.sh),
# packs the demo application (hello.exe, its own greeter.dll and two data
# files) into one launcher with the packer, lists it, and runs that launcher under Wine with a few
# arguments through the ormix-run runner, which shows the launcher's full
# 32-bit exit code. Quick when nothing is missing; ends the Wine server if
# it started one (for this WINEPREFIX only).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A Windows program's view of a path on this machine (Wine's Z: drive).
winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

mkdir -p "$BUILD"
build_log="$BUILD/demo-build.log"
echo "== Building (log: $build_log)"
# The whole output goes to the log; set-up's own lines (what it installs or
# builds on a first run) are shown as they come.
bash "$ROOT/scripts/build.sh" 2>&1 | tee "$build_log" | { grep --line-buffered '^setup:' || true; } || {
  tail -n 40 "$build_log"; exit 1; }

# "wineserver -p" starts a server for this prefix and exits 0, or exits 2
# when one is already running; only a server started here is ended here.
started_server=0
if wineserver -p >/dev/null 2>&1; then started_server=1; fi
trap '[ "$started_server" = 1 ] && wineserver -k >/dev/null 2>&1 || true' EXIT
# Start Wine's own background processes now, away from our output.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

app="$BUILD/demo/app"
launcher="$BUILD/demo/hello-ormix.exe"
echo
echo "== Packing $app into $launcher"
echo "   scripts/ormix-onefile pack $app --main hello.exe -o $launcher --extraction-spec '{CACHE_DIR}\\ormix-demo'"
bash "$ROOT/scripts/ormix-onefile" pack "$app" --main hello.exe -o "$launcher" \
  --extraction-spec '{CACHE_DIR}\ormix-demo'
echo
echo "== What it carries: scripts/ormix-onefile list $launcher"
bash "$ROOT/scripts/ormix-onefile" list "$launcher"

echo
echo "== Running: hello-ormix.exe first \"second argument\" \"\" \"unicode: äöü €\""
echo "   (one file; it unpacks into {CACHE_DIR}\\ormix-demo and runs hello.exe there)"
echo
exit_file="$BUILD/demo/exit-code.txt"
rm -f "$exit_file"
set +e
wine "$BUILD/bin/ormix-run.exe" --exit-file "$(winpath "$exit_file")" -- \
  "$(winpath "$launcher")" first "second argument" "" "unicode: äöü €"
shell_status=$?
set -e
code=$(tr -d '\r\n' < "$exit_file" 2>/dev/null || echo "?")
echo
echo "== The launcher ended with exit code $code ($((code))): hello.exe's own, all 32 bits;"
echo "   a Linux shell sees only the low 8 bits of it ($shell_status)."
[ "$code" = "0x00001092" ] || { echo "demo: expected exit code 0x00001092" >&2; exit 1; }
