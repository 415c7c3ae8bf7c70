#!/usr/bin/env bash
# Two launcher stubs timed side by side: the same trees as bench/run.sh (the
# shipping-scale tree, its update with every 10th file changed, the many
# small files), each packed once with each stub by the same packer, then
# every scenario run for one stub and then the other in every round, so
# that a slow spell of a shared machine hits both alike. For a change to
# the launcher whose figures must stay within their noise: build the stub
# before the change, keep a copy, build the one after. Scenarios: a first
# start (cold), a warm one, the main program changed, the update over the
# old tree in place (update), the update as a new version into a folder of
# its own beside the old one's (new-version: {VERSION} in both builds'
# spec; new-version-stamp: the same packed --reuse-check stamp), and the
# many small files cold and warm.
#   bash bench/side_by_side.sh BEFORE.exe AFTER.exe
# Settings through the environment: BENCH_ROUNDS (default 5), BENCH_LEVEL
# (default 3: packs many times faster than 19, with the same window and
# groups, and decoding costs about the same at every level), BENCH_CPUS (a
# processor list for taskset, as in bench/run.sh), BENCH_WORK (scratch
# space, ~3 GB; default build/bench-ab). Prints every run as it ends, then
# a row a scenario: the seconds of each side's runs, sorted, their medians,
# and the median peak working sets (under Wine a start's peak moves by a
# few MiB between spells of the machine, for both sides alike).
# BENCH_SCENARIOS (default all: cold warm main-changed update new-version
# new-version-stamp small-cold small-warm stamp-warm small-stamp-warm)
# times only those, in the order given (a warm scenario's first round finds
# its tree only after the cold one has run); the stamp ones are warm starts
# of the trees packed --reuse-check stamp. BENCH_BEFORE_UNIDENTIFIED=1 writes the "before"
# launchers of the trees in place again without the identity the packer
# records (bench/unidentified.cpp), so that they keep no extraction
# directory index: with the same stub on both sides, the index's cost to a
# start (the new-version launchers, which need the index, are left as
# packed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
[ $# = 2 ] || { echo "usage: side_by_side.sh BEFORE.exe AFTER.exe" >&2; exit 2; }
BEFORE="$(realpath "$1")"
AFTER="$(realpath "$2")"
ROUNDS="${BENCH_ROUNDS:-5}"
LEVEL="${BENCH_LEVEL:-3}"
CPUS="${BENCH_CPUS:-}"
WORK="${BENCH_WORK:-$BUILD/bench-ab}"
SCENARIOS="${BENCH_SCENARIOS:-cold warm main-changed update new-version new-version-stamp small-cold small-warm stamp-warm small-stamp-warm}"
UNIDENTIFIED="${BENCH_BEFORE_UNIDENTIFIED:-0}"
# The stamp launchers are packed and started once only when they are timed.
STAMPS=0
case " $SCENARIOS " in *" stamp-warm "*|*small-stamp-warm*) STAMPS=1 ;; esac
SOURCE=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
BIN="$BUILD/bin"
pinned=()
[ -z "$CPUS" ] || pinned=(taskset -c "$CPUS")
winpath() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }
pack() { bash "$ROOT/scripts/ormix-onefile" pack "$@" --main app.exe --level "$LEVEL" --quiet </dev/null; }

mkdir -p "$WORK"
if [ ! -f "$WORK/trees.done" ]; then
  rm -rf "$WORK/tree" "$WORK/tree-update" "$WORK/small-tree"
  python3 "$ROOT/bench/make_tree.py" "$SOURCE" "$BIN/ormix-bench-app.exe" "$WORK/tree" >/dev/null
  cp -al "$WORK/tree" "$WORK/tree-update"
  (cd "$WORK/tree" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$WORK/files.txt"
  python3 "$ROOT/bench/make_update_tree.py" "$WORK/tree-update" "$WORK/files.txt" >/dev/null
  python3 "$ROOT/bench/make_small_tree.py" "$BIN/ormix-bench-app.exe" "$WORK/small-tree" 20000 >/dev/null
  touch "$WORK/trees.done"
fi

plan="$WORK/plan.txt"
: > "$plan"
for side in before after; do
  stub="$BEFORE"; [ "$side" = after ] && stub="$AFTER"
  rm -rf "$WORK/$side" && mkdir -p "$WORK/$side/launch" "$WORK/$side/update" "$WORK/$side/small"
  pack "$WORK/tree" --stub "$stub" -o "$WORK/$side/launch/App.exe" --extraction-spec '{PROGRAM_DIR}\extracted'
  pack "$WORK/tree-update" --stub "$stub" -o "$WORK/$side/update/App.exe" \
    --extraction-spec "$(winpath "$WORK/$side/launch/extracted")"
  pack "$WORK/small-tree" --stub "$stub" -o "$WORK/$side/small/App.exe" --extraction-spec '{PROGRAM_DIR}\extracted'
  launchers=(launch update small)
  if [ "$STAMPS" = 1 ]; then
    mkdir -p "$WORK/$side/stamp" "$WORK/$side/small-stamp"
    pack "$WORK/tree" --stub "$stub" -o "$WORK/$side/stamp/App.exe" --extraction-spec '{PROGRAM_DIR}\extracted' \
      --reuse-check stamp
    pack "$WORK/small-tree" --stub "$stub" -o "$WORK/$side/small-stamp/App.exe" \
      --extraction-spec '{PROGRAM_DIR}\extracted' --reuse-check stamp
    launchers+=(stamp small-stamp)
  fi
  if [ "$side" = before ] && [ "$UNIDENTIFIED" = 1 ]; then
    for exe in "${launchers[@]}"; do
      wine "$BIN/ormix-bench-unidentified.exe" "$(winpath "$WORK/$side/$exe/App.exe")" \
        "$(winpath "$WORK/$side/$exe/App.new.exe")" </dev/null
      mv "$WORK/$side/$exe/App.new.exe" "$WORK/$side/$exe/App.exe"
    done
  fi
  # The update as a new version: both builds packed with one spec that
  # holds {VERSION}, so that the second unpacks into a folder of its own
  # beside the first's (a stub that links starts it from the first).
  # new-version-stamp: the same with --reuse-check stamp.
  for kind in nv nvs; do
    check=content; [ "$kind" = nvs ] && check=stamp
    mkdir -p "$WORK/$side/$kind"
    for build in tree tree-update; do
      pack "$WORK/$build" --stub "$stub" -o "$WORK/$side/$kind/$build.exe" --reuse-check "$check" \
        --extraction-spec "$(winpath "$WORK/$side/$kind/versions")\\{VERSION}"
    done
  done
done
# The first version's folder, made once and aged (its index's time set 10 s
# ahead, as if written later: the files of a folder written just before its
# index are not trusted by their stamps); the second version's folder is
# removed before each of its runs.
wineserver -k >/dev/null 2>&1 || true
"${pinned[@]}" wineserver -p
declare -A newer
for side in before after; do
  for kind in nv nvs; do
    rm -rf "$WORK/$side/$kind/versions"
    "${pinned[@]}" wine "$WORK/$side/$kind/tree.exe" </dev/null >/dev/null 2>&1 || true
    first="$(ls "$WORK/$side/$kind/versions")"
    touch -d "@$(( $(date +%s) + 10 ))" "$WORK/$side/$kind/versions/$first/.ormix-index"
    "${pinned[@]}" wine "$WORK/$side/$kind/tree-update.exe" </dev/null >/dev/null 2>&1 || true
    newer[$side-$kind]="$(ls "$WORK/$side/$kind/versions" | grep -vx "$first")"
  done
done
if [ "$STAMPS" = 1 ]; then
  # Two untimed starts of each stamp launcher, as in bench/run.sh: the
  # first writes the tree and its index; an index vouches only for files
  # older than its own writing by a few seconds, so the second, after a
  # pause, checks the files' contents once more and writes the index that
  # the timed starts then find vouching for every file.
  for first in 1 0; do
    for side in before after; do
      for exe in stamp small-stamp; do
        "${pinned[@]}" wine "$WORK/$side/$exe/App.exe" </dev/null >/dev/null 2>&1 || true
      done
    done
    [ "$first" = 0 ] || sleep 4
  done
fi
for scenario in $SCENARIOS; do
  for side in before after; do
    launcher="$(winpath "$WORK/$side/launch/App.exe")"
    extracted="$(winpath "$WORK/$side/launch/extracted")"
    small="$(winpath "$WORK/$side/small/App.exe")"
    case "$scenario" in
      cold) echo "cold-$side|remove=$extracted|$launcher" ;;
      warm) echo "warm-$side|-|$launcher" ;;
      main-changed) echo "main-changed-$side|change=$extracted\\app.exe|$launcher" ;;
      update) echo "update-$side|run=$launcher|$(winpath "$WORK/$side/update/App.exe")" ;;
      new-version) echo "new-version-$side|remove=$(winpath "$WORK/$side/nv/versions/${newer[$side-nv]}")|$(winpath "$WORK/$side/nv/tree-update.exe")" ;;
      new-version-stamp) echo "new-version-stamp-$side|remove=$(winpath "$WORK/$side/nvs/versions/${newer[$side-nvs]}")|$(winpath "$WORK/$side/nvs/tree-update.exe")" ;;
      small-cold) echo "small-cold-$side|remove=$(winpath "$WORK/$side/small/extracted")|$small" ;;
      small-warm) echo "small-warm-$side|-|$small" ;;
      stamp-warm) echo "stamp-warm-$side|-|$(winpath "$WORK/$side/stamp/App.exe")" ;;
      small-stamp-warm) echo "small-stamp-warm-$side|-|$(winpath "$WORK/$side/small-stamp/App.exe")" ;;
    esac
  done
done >> "$plan"

wineserver -k >/dev/null 2>&1 || true
"${pinned[@]}" wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"${pinned[@]}" wine cmd /c exit >/dev/null 2>&1 </dev/null || true
echo "side by side: $ROUNDS rounds, level $LEVEL${CPUS:+, processors $CPUS}, load $(cut -d' ' -f1-3 /proc/loadavg)"
"${pinned[@]}" wine "$BIN/ormix-measure.exe" --plan "$(winpath "$plan")" --rounds "$ROUNDS" \
  --out "$(winpath "$WORK/raw.tsv")" </dev/null >/dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$WORK/raw.tsv" $SCENARIOS <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
peaks = collections.defaultdict(list)
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    parts = line.rstrip("\n").split("\t")
    if len(parts) >= 5 and parts[4] in ("0", "0x0", "0x00000000"):
        runs[parts[1]].append(float(parts[2]))
        peaks[parts[1]].append(int(parts[3]))
print("| scenario | before (s, sorted) | after (s, sorted) | median before -> after | median peak working set before -> after (MiB) |")
print("|---|---|---|---|---|")
for scenario in sys.argv[2:]:
    b, a = sorted(runs[scenario + "-before"]), sorted(runs[scenario + "-after"])
    if not b or not a:
        print(f"| {scenario} | {len(b)} runs | {len(a)} runs | - | - |")
        continue
    pb = statistics.median(peaks[scenario + "-before"]) / 1048576
    pa = statistics.median(peaks[scenario + "-after"]) / 1048576
    print(f"| {scenario} | {' '.join(f'{x:.3f}' for x in b)} | {' '.join(f'{x:.3f}' for x in a)} | "
          f"{statistics.median(b):.3f} -> {statistics.median(a):.3f} | {pb:.1f} -> {pa:.1f} |")
PY
