#!/usr/bin/env bash
# Builds everything and runs every test: first the portable core's tests on
# this machine under the sanitizers (scripts/host_tests.sh, all of them
# whatever the arguments), then the Windows programs' tests under Wine
# through ctest, plus the host-side checks registered with it. Extra
# arguments go to the Wine run's ctest (e.g. -R Smoke). Ends the Wine server
# it used.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/build.sh"
bash "$ROOT/scripts/host_tests.sh"
# One persistent Wine server for the whole run, ended at exit whatever happens.
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Start Wine's own background processes now, detached from our output: if the
# first test started them they would inherit ctest's pipes and hold them open.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
