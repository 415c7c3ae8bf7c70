#!/usr/bin/env bash
# What cutting the archive into groups costs: packs one tree at several group
# sizes and once solid, all at the packer's other defaults, and prints the
# attached data's size for each against solid's, and each pack's time. The
# packer's default group size follows from such sizes and from decoding
# times by the rule docs/performance.md states.
#   bash bench/group_sizes.sh [TREE [MAIN]]
# TREE defaults to the benchmark's payload tree (build/bench-work/tree, made
# by bench/run.sh), MAIN to app.exe. GROUP_SIZES (default "32M 64M 128M 512M")
# chooses the sizes, smallest first. At shipping scale each pack takes 2 to 5 minutes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

TREE="${1:-$BUILD/bench-work/tree}"
MAIN="${2:-app.exe}"
SIZES="${GROUP_SIZES:-32M 64M 128M 512M}"

[ -d "$TREE" ] || { echo "group_sizes: no tree at $TREE (run bench/run.sh once, or name one)" >&2; exit 1; }
bash "$ROOT/scripts/build.sh" >/dev/null
out="$(mktemp -d "${TMPDIR:-/tmp}/ormix-groups.XXXXXX")"
trap 'rm -rf "$out"' EXIT

# The attached data's size in bytes, from the last line of `list`.
attached_bytes() {
  bash "$ROOT/scripts/ormix-onefile" list "$1" </dev/null | tr -d '\r' |
    sed -n 's/.*), \([0-9]*\) bytes of attached data in .*/\1/p'
}

pack() {  # name, options...
  local name="$1"; shift
  local t0 t1
  t0=$(date +%s.%N)
  bash "$ROOT/scripts/ormix-onefile" pack "$TREE" --main "$MAIN" -o "$out/$name.exe" --quiet "$@" </dev/null
  t1=$(date +%s.%N)
  printf '%s %s %s\n' "$name" "$(attached_bytes "$out/$name.exe")" "$(awk "BEGIN{printf \"%.1f\", $t1 - $t0}")"
}

{
  pack solid --solid
  for size in $SIZES; do pack "$size" --group-size "$size"; done
} | awk '
  NR == 1 { solid = $2 }
  { rows[NR] = $0; names[NR] = $1; bytes[NR] = $2; secs[NR] = $3 }
  END {
    printf "%-10s %14s %9s %9s\n", "groups", "attached bytes", "vs solid", "pack s"
    for (i = 1; i <= NR; i++) {
      growth = 100 * (bytes[i] / solid - 1)
      printf "%-10s %14d %+8.2f%% %9s\n", names[i], bytes[i], growth, secs[i]
    }
  }'
