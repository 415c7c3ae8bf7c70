#!/usr/bin/env bash
# Prints the figures behind the packer's default compression settings: for
# each level (and thread count), the pack time, the attached data's size,
# the time `verify` takes to decode and check it, and the packed launcher's
# start time with a fresh extraction directory (decode + write) and with a
# filled one (decode + checksum, nothing written). Run under Wine with the
# project's prefix; times are seconds, wall clock and (in brackets) the CPU
# time of the process, which a busy machine disturbs less.
#
#   tests/packer/bench_levels.sh APP_DIR MAIN [LEVEL[:THREADS[:FRAME]]]...
#   e.g. tests/packer/bench_levels.sh /tmp/app app.exe 3 9 19:2 19:0 19:2:32M 22
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/common.sh"
wrapper="$root/scripts/ormix-onefile"
app="$(readlink -f "$1")"; main="$2"; shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wineserver -p >/dev/null 2>&1 || true
now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
# "wall [cpu]" of one command, its output dropped.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1 </dev/null || true
  awk '{printf "%.2f [%.2f]", $1, $2 + $3}' "$work/time.txt"
}

bytes=$(find "$app" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
files=$(find "$app" -type f | wc -l)
wine "$app/$main" >/dev/null 2>&1 </dev/null || true  # warms Wine up
t=$(now); wine "$app/$main" >/dev/null 2>&1 </dev/null || true; base=$(since "$t")
printf 'payload: %s files, %s bytes; starting the bare program under Wine: %.2f s\n' "$files" "$bytes" "$base"
printf '%-10s %15s %11s %6s %13s %13s %13s\n' setting pack attached_B ratio verify first_run reuse_run
for setting in "${@:-19}"; do
  IFS=: read -r level threads frame <<<"$setting"
  extra=(--level "$level")
  [ -n "${threads:-}" ] && extra+=(--threads "$threads")
  [ -n "${frame:-}" ] && extra+=(--frame-size "$frame")
  out="$work/L$setting.exe"; out="${out//:/_}"
  dest="$work/unpacked_${setting//:/_}"
  pack_t=$(timed "$wrapper" pack "$app" --main "$main" -o "$out" -q --extraction-spec "Z:${dest//\//\\}" "${extra[@]}")
  size=$("$wrapper" list "$out" | tail -n1 | sed -E 's/.* ([0-9]+) bytes of attached data.*/\1/')
  verify_t=$(timed "$wrapper" verify "$out" -q)
  first_t=$(timed wine "$out")
  reuse_t=$(timed wine "$out")
  printf '%-10s %15s %11s %5.1f%% %13s %13s %13s\n' "$setting" "$pack_t" "$size" \
    "$(echo "100 * $size / $bytes" | bc -l)" "$verify_t" "$first_t" "$reuse_t"
  rm -rf "$dest" "$out"
done
