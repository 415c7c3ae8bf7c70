#!/usr/bin/env bash
# Builds and runs the host tests (tests/host/) on this machine itself, no
# Wine: the portable core's tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the stress tests of the launcher's thread
# protocols under ThreadSanitizer. Any failure, a sanitizer's report
# included, ends it non-zero.
# scripts/test.sh runs it first; the image tests read the stub of the
# Windows build, so scripts/build.sh runs before it.
#   ORMIX_HOST_BUILD: where the trees go (default: <build>/host)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
HOST="${ORMIX_HOST_BUILD:-$BUILD/host}"
bash "$ROOT/scripts/setup.sh"
# A report names the file and line and, for UBSan, the stack that led there.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
for tree_sanitize in asan:address,undefined tsan:thread; do
  tree="$HOST/${tree_sanitize%%:*}"
  sanitize="${tree_sanitize#*:}"
  mkdir -p "$tree"
  cmake -S "$ROOT/tests/host" -B "$tree" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORMIX_SANITIZE="$sanitize" -DORMIX_ZSTD_SOURCE_DIR="$ZSTD_SOURCE" \
    -DORMIX_STUB_FILE="$BUILD/bin/ormix-launcher.exe" > "$tree/configure.log" 2>&1 || {
    cat "$tree/configure.log"; exit 1; }
  cmake --build "$tree" -j"$(nproc)" > "$tree/build.log" 2>&1 || { cat "$tree/build.log"; exit 1; }
  ctest --test-dir "$tree" --output-on-failure -j"$(nproc)"
done
