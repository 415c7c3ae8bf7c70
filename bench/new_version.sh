#!/usr/bin/env bash
# A new version's first start from a version folder no other version has
# linked from yet, as it is when a user starts an update: the first
# version's folder made anew in every round (its index's time set 10 s
# ahead, as if written later), then the second version timed into a folder
# of its own beside it. bench/side_by_side.sh times the same launchers
# over a first version's folder that earlier rounds linked from (a link
# moves a file's change time, so its index no longer vouches for it and a
# `stamp` start reads it once); this is the case it can't set up with one
# step before each run. Uses the launchers side_by_side.sh packed:
#   bash bench/side_by_side.sh BEFORE.exe AFTER.exe; bash bench/new_version.sh
# BENCH_ROUNDS (default 5), BENCH_CPUS and BENCH_WORK as there. Prints
# every run, then a row a scenario (content and stamp), before and after.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ROUNDS="${BENCH_ROUNDS:-5}"
CPUS="${BENCH_CPUS:-}"
WORK="${BENCH_WORK:-$BUILD/bench-ab}"
BIN="$BUILD/bin"
pinned=()
[ -z "$CPUS" ] || pinned=(taskset -c "$CPUS")
winpath() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }
[ -f "$WORK/after/nvs/tree-update.exe" ] || { echo "new_version.sh: run bench/side_by_side.sh first" >&2; exit 2; }

wineserver -k >/dev/null 2>&1 || true
"${pinned[@]}" wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
raw="$WORK/new-version-raw.tsv"
: > "$raw"
echo "new versions from a fresh first version: $ROUNDS rounds${CPUS:+, processors $CPUS}, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$ROUNDS"); do
  for kind in nv nvs; do
    for side in before after; do
      versions="$WORK/$side/$kind/versions"
      rm -rf "$versions"
      "${pinned[@]}" wine "$WORK/$side/$kind/tree.exe" </dev/null >/dev/null 2>&1 || true
      first="$(ls "$versions")"
      touch -d "@$(( $(date +%s) + 10 ))" "$versions/$first/.ormix-index"
      name="new-version-$side"; [ "$kind" = nvs ] && name="new-version-stamp-$side"
      echo "$name|-|$(winpath "$WORK/$side/$kind/tree-update.exe")" > "$WORK/new-version-plan.txt"
      "${pinned[@]}" wine "$BIN/ormix-measure.exe" --plan "$(winpath "$WORK/new-version-plan.txt")" --rounds 1 \
        --out "$(winpath "$WORK/new-version-one.tsv")" </dev/null >/dev/null
      cat "$WORK/new-version-one.tsv" >> "$raw"
      linked="$(find "$versions" -type f -links +1 | wc -l)"
      printf '  round %s  %-26s %s s  %s files linked\n' "$round" "$name" \
        "$(cut -f3 "$WORK/new-version-one.tsv" | head -1)" "$(( linked / 2 ))"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$raw" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    parts = line.rstrip("\n").split("\t")
    if len(parts) >= 5 and parts[4] in ("0", "0x0", "0x00000000"):
        runs[parts[1]].append(float(parts[2]))
print("| scenario | before (s, sorted) | after (s, sorted) | median before -> after |")
print("|---|---|---|---|")
for scenario in ["new-version", "new-version-stamp"]:
    b, a = sorted(runs[scenario + "-before"]), sorted(runs[scenario + "-after"])
    if b and a:
        print(f"| {scenario} (fresh first version) | {' '.join(f'{x:.3f}' for x in b)} | "
              f"{' '.join(f'{x:.3f}' for x in a)} | {statistics.median(b):.3f} -> {statistics.median(a):.3f} |")
PY
