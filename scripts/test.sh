#!/usr/bin/env bash
# Builds everything, checks the formatting of the sources (scripts/format.sh
# --check) and runs every test: first the portable core's tests on
# this machine under the sanitizers (scripts/host_tests.sh, all of them
# whatever the arguments), then the Windows programs' tests under Wine
# through ctest, plus the host-side checks registered with it; then the
# ARM64 leg: the launcher's tests built for ARM64, run on the ARM64 stub under
# the arm64 Wine (scripts/arm64_root.sh, emulated by qemu). Extra arguments go
# to both Wine legs' ctest (e.g. -R Smoke); ORMIX_ARM64_LEG=0 leaves the ARM64
# leg out. Ends the Wine servers it used and unmounts what it mounted.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/build.sh"
# The sources as .clang-format lays them out, checked before any test runs:
# it takes a second and names every file that differs.
bash "$ROOT/scripts/format.sh" --check
bash "$ROOT/scripts/host_tests.sh"
arm64_leg=${ORMIX_ARM64_LEG:-1}

# The areas of tests/ whose tests run the launcher: start-up and the stream
# (foundation), extraction and reuse, the child, its arguments, exit codes
# and console events, the spec (paths), the elevated seams (trust),
# concurrent starts and kill-and-repair (reliability), launchers the image
# writer and the packer (built for ARM64 too) write from the ARM64 stub, and
# a real ARM64 program packed on Linux (arm64). The shipping tests need a
# 32-bit fixture made by the x64 binutils, the window test the host's X
# server, and the shell tests (install, release, the Linux packer's) the
# host's Wine: they run in the x64 leg only. Tests that assume the x64 tree
# skip themselves in this one, saying so.
arm64_areas="smoke foundation extraction child paths trust reliability image packer arm64"
arm64_targets="smoke_tests foundation_tests extraction_tests directory_walk_tests child_command_line_tests
  child_launch_tests child_console_event_tests child_handler_tests paths_tests trust_tests reliability_tests
  image_tests packer_tests"

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ "$arm64_leg" != 0 ]; then
    "$ROOT/scripts/wine-arm64" wineserver -k >/dev/null 2>&1 || true
    bash "$ROOT/scripts/arm64_root.sh" umount || true
  fi
}
trap cleanup EXIT

# One persistent Wine server for the whole run, ended at exit whatever happens.
wineserver -p >/dev/null 2>&1 || true
# Start Wine's own background processes now, detached from our output: if the
# first test started them they would inherit ctest's pipes and hold them open.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
status=0
(cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
[ "$arm64_leg" != 0 ] || exit "$status"

echo "== the ARM64 leg: the launcher's tests on the ARM64 stub under the arm64 Wine"
started=$SECONDS
bash "$ROOT/scripts/arm64_root.sh" setup
# shellcheck disable=SC2086  # the targets are words
cmake --build "$BUILD_ARM64" -j"$(nproc)" --target $arm64_targets
# The tests see the build tree at its own path inside the root.
bash "$ROOT/scripts/arm64_root.sh" mount "$BUILD_ARM64"
"$ROOT/scripts/wine-arm64" wineserver -p >/dev/null 2>&1 || true
"$ROOT/scripts/wine-arm64" wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
echo "== ARM64 leg set-up and build: $((SECONDS - started)) s"
started=$SECONDS
arm64_status=0
(cd "$BUILD_ARM64" && ctest --output-on-failure -j"$(nproc)" -L "^($(echo $arm64_areas | tr ' ' '|'))\$" "$@") \
  || arm64_status=$?
echo "== ARM64 leg tests: $((SECONDS - started)) s"
[ "$status" -ne 0 ] || status=$arm64_status
exit "$status"
