#!/usr/bin/env bash
# Host-side fuzzing of the attached-data format walk, of the extraction
# directory's index reader and of the launcher stub's image reader and
# writer (fuzz/): builds the clang programs with
# AddressSanitizer and UndefinedBehaviorSanitizer into their own tree
# (idempotent), then
#   scripts/fuzz.sh SECONDS [TARGET]
#                              fuzzes TARGET (format_walk, the default,
#                              dir_index or stub_image) that long on a scratch copy of its
#                              seed corpus and prints libFuzzer's final
#                              figures; on a finding prints its report, keeps
#                              the input in the scratch directory and exits
#                              non-zero
#   scripts/fuzz.sh --replay [FILE|DIR]...
#                              runs the deterministic regression programs over
#                              their seeds and hostile inputs, fuzz/regressions/
#                              and the inputs given (each input goes through
#                              every target: none may fail on any bytes)
#   scripts/fuzz.sh --build    only builds
# ORMIX_FUZZ_SECONDS, when set, replaces SECONDS (a shorter run in the tests).
# ORMIX_FUZZ_BUILD is the host build tree (default: <build>/fuzz-host).
# ORMIX_FUZZ_CORPUS, when set, is a corpus directory kept across runs (the
# seeds are copied in) instead of the scratch copy, so a long run can go on
# where the last one stopped; `scripts/fuzz.sh --replay DIR` replays it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
HOST="${ORMIX_FUZZ_BUILD:-$BUILD/fuzz-host}"

# Each input may take this long before it counts as a hang (seconds), and
# inputs grow to at most this many bytes: enough for every seed, for
# archives of several records, and for an image whose resources share one
# name of 65,535 units (about 133 KB: the smallest input that made the
# resource reader copy gigabytes before it had a budget).
TIMEOUT=10
declare -A MAX_LEN=([format_walk]=16384 [dir_index]=16384 [stub_image]=262144)
# The stub image's inputs may take the whole bound from the start
# (libFuzzer's -len_control=0): grown at libFuzzer's own pace, they had
# reached 7.7 KB after 30 minutes, far from the 133 KB such a tree needs.
declare -A LEN_CONTROL=([format_walk]=100 [dir_index]=100 [stub_image]=0)
# Memory: a run whose resident size passes RSS_LIMIT_MB, or one allocation
# larger than MALLOC_LIMIT_MB, is a finding. The readers' budgets keep an
# input's cost to a few MiB; 30-minute runs peaked at 262 MB (stub image)
# and 183 MB (format walk), sanitizers and corpus included.
RSS_LIMIT_MB=512
MALLOC_LIMIT_MB=256

build() {
  if ! command -v clang++ >/dev/null || [ ! -f "$ZSTD_SOURCE/lib/zstd.h" ] || [ ! -f /usr/include/zlib.h ]; then
    bash "$ROOT/scripts/setup.sh"
  fi
  mkdir -p "$HOST"
  cmake -S "$ROOT/fuzz" -B "$HOST" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORMIX_ZSTD_SOURCE_DIR="$ZSTD_SOURCE" > "$HOST/configure.log" 2>&1 || {
    cat "$HOST/configure.log"; exit 1; }
  cmake --build "$HOST" -j"$(nproc)" > "$HOST/build.log" 2>&1 || { cat "$HOST/build.log"; exit 1; }
}

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

case "${1:-}" in
  --build)
    build
    ;;
  --replay)
    build
    regressions=("${@:2}")
    [ -d "$ROOT/fuzz/regressions" ] && regressions+=("$ROOT/fuzz/regressions")
    "$HOST/walk_regression" "${regressions[@]}"
    "$HOST/stub_regression" "${regressions[@]}"
    "$HOST/index_regression" "${regressions[@]}"
    ;;
  ''|-*)
    echo "usage: scripts/fuzz.sh SECONDS [format_walk|dir_index|stub_image] | --replay [FILE|DIR]... | --build" >&2
    exit 2
    ;;
  *)
    seconds="${ORMIX_FUZZ_SECONDS:-$1}"
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a positive number" >&2; exit 2; }
    target="${2:-format_walk}"
    case "$target" in
      format_walk) seeds="$HOST/seed-corpus" ;;
      dir_index) seeds="$HOST/seed-corpus-index" ;;
      stub_image) seeds="$HOST/seed-corpus-stub" ;;
      *) echo "fuzz: TARGET must be format_walk, dir_index or stub_image" >&2; exit 2 ;;
    esac
    build
    work=$(mktemp -d "${TMPDIR:-/tmp}/ormix-fuzz.XXXXXX")
    corpus="${ORMIX_FUZZ_CORPUS:-$work/corpus}"
    mkdir -p "$corpus"
    cp "$seeds"/* "$corpus/"
    echo "fuzz: $target, $seconds s on $(ls "$corpus" | wc -l) inputs in $corpus"
    status=0
    "$HOST/${target}_fuzzer" "$corpus" -max_total_time="$seconds" -timeout="$TIMEOUT" \
      -max_len="${MAX_LEN[$target]}" -len_control="${LEN_CONTROL[$target]}" -rss_limit_mb="$RSS_LIMIT_MB" -malloc_limit_mb="$MALLOC_LIMIT_MB" \
      -dict="$ROOT/fuzz/$target.dict" \
      -artifact_prefix="$work/" -print_final_stats=1 > "$work/fuzz.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      tail -n 80 "$work/fuzz.log"
      echo "fuzz: FINDING (libFuzzer exit $status); input and full log kept in $work" >&2
      exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$work/fuzz.log"
    rm -rf "$work"
    ;;
esac
