#!/usr/bin/env bash
# Builds the project and runs the concurrent-start measurement under Wine,
# printing its figures. Arguments go to ormix-concurrent-starts, e.g.
#   tests/reliability/measure_concurrent_starts.sh --trials 200 --big-last 48
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
bash "$ROOT/scripts/build.sh" >/dev/null
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
wine "$BUILD/bin/ormix-concurrent-starts.exe" "$@"
