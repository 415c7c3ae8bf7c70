#!/usr/bin/env bash
# Takes the pictures of docs/launcher.md again: runs the window test (its own Xvfb,
# under Wine) with its screenshots kept, and copies the progress window's,
# the failure box's and the failure view's into docs/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/build.sh"
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
ORMIX_BUILD_DIR="$BUILD" ORMIX_SCREENSHOT_DIR="$shots" bash "$ROOT/tests/window/window_feedback_test.sh"
mkdir -p "$ROOT/docs"
cp "$shots/progress-window.png" "$shots/failure-box.png" "$shots/failure-in-window.png" "$ROOT/docs/"
echo "screenshots: docs/progress-window.png docs/failure-box.png docs/failure-in-window.png"
