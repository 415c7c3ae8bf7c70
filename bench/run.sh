#!/usr/bin/env bash
# The benchmark at shipping scale: builds the payload tree from the PE files
# that Debian's Wine package installs, packs it, times the launcher's cold,
# warm and changed-file starts against the limits of this machine, and writes
# bench/results/<date>.md. One command, about 10-15 minutes:
#   bash bench/run.sh
# Settings through the environment: BENCH_ROUNDS (default 5), BENCH_SOURCE
# (the folder of PE files), BENCH_WORK (scratch space, ~2.5 GB; default
# build/bench-work), BENCH_THREADS (compression threads, default the
# packer's: one per processor, at most 8), BENCH_LEVEL (default 19, the
# packer's; lower only for quick trials of the bench itself),
# BENCH_REUSE_PACK=1 (time the starts again with the launcher, packing and
# zstd figures of the previous run).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

ROUNDS="${BENCH_ROUNDS:-5}"
SOURCE="${BENCH_SOURCE:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}"
WORK="${BENCH_WORK:-$BUILD/bench-work}"
cores=$(nproc); [ "$cores" -gt 8 ] && cores=8
THREADS="${BENCH_THREADS:-$cores}"
LEVEL="${BENCH_LEVEL:-19}"
RESULTS="$ROOT/bench/results"
BIN="$BUILD/bin"

winpath() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }
now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

bash "$ROOT/scripts/build.sh" >/dev/null
[ -d "$SOURCE" ] || { echo "bench: no payload source at $SOURCE (install wine64)" >&2; exit 1; }
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

load_before="$(load)"
mkdir -p "$WORK" "$RESULTS"
if [ "${BENCH_REUSE_PACK:-0}" = 1 ] && [ -f "$WORK/zstd.txt" ] && [ -f "$WORK/launch/App.exe" ]; then
  echo "bench: reusing the packed launcher and packing figures in $WORK"
else
  echo "bench: building the payload tree"
  python3 "$ROOT/bench/make_tree.py" "$SOURCE" "$BIN/ormix-bench-app.exe" "$WORK/tree" | tee "$WORK/tree.txt"

  echo "bench: packing with ormix-onefile (level $LEVEL, threads $THREADS, otherwise its defaults)"
  rm -rf "$WORK/launch" && mkdir -p "$WORK/launch"
  t0=$(now)
  bash "$ROOT/scripts/ormix-onefile" pack "$WORK/tree" --main app.exe -o "$WORK/launch/App.exe" \
    --extraction-spec '{PROGRAM_DIR}\extracted' --level "$LEVEL" --threads "$THREADS" </dev/null
  t1=$(now)
  echo "pack_wall=$(awk "BEGIN{print $t1 - $t0}")" > "$WORK/pack.txt"
  wine "$BIN/ormix-bench-dump.exe" "$(winpath "$WORK/launch/App.exe")" "$(winpath "$WORK/archive.bin")" \
    </dev/null >> "$WORK/pack.txt"
  cat "$WORK/pack.txt"

  # The same level, threads and window as the packer (its window is read
  # back from the frame header).
  wlog="$(sed -n 's/.*window_log=\([0-9]*\).*/\1/p' "$WORK/pack.txt")"
  if [ "$THREADS" = 0 ]; then zthreads=--single-thread; else zthreads="-T$THREADS"; fi
  echo "bench: the zstd tool on the same archive bytes (zstd -$LEVEL --zstd=wlog=$wlog $zthreads)"
  t0=$(now)
  zstd -q "-$LEVEL" --zstd=wlog="$wlog" "$zthreads" -c "$WORK/archive.bin" | wc -c > "$WORK/zstd.txt"
  t1=$(now)
  echo "zstd_wall=$(awk "BEGIN{print $t1 - $t0}")" >> "$WORK/zstd.txt"
  rm -f "$WORK/archive.bin"
fi

# The largest file of the tree is the one changed before a "changed" start.
# (awk reads the whole list: a reader that stops early would end sort with
# SIGPIPE, which pipefail turns into a failed run.)
largest="$(cd "$WORK/tree" && find . -type f -printf '%s %P\n' | sort -rn | awk 'NR == 1 { sub(/^[0-9]+ /, ""); print }')"
launcher="$(winpath "$WORK/launch/App.exe")"
extracted="$(winpath "$WORK/launch/extracted")"
written="$(winpath "$WORK/written")"
cat > "$WORK/plan.txt" <<PLAN
nothing|-|$(winpath "$WORK/tree/app.exe")
limit-write|remove=$written|$(winpath "$BIN/ormix-limit-write.exe")|$launcher|$written
cold|remove=$extracted|$launcher
warm|-|$launcher
limit-read|-|$(winpath "$BIN/ormix-limit-read.exe")|$launcher|$extracted
changed|change=$extracted\\${largest//\//\\}|$launcher
PLAN
echo "bench: $ROUNDS rounds of: nothing, limit-write, cold, warm, limit-read, changed ($largest)"
wine "$BIN/ormix-measure.exe" --plan "$(winpath "$WORK/plan.txt")" --rounds "$ROUNDS" \
  --out "$(winpath "$WORK/raw.tsv")" </dev/null
load_after="$(load)"

out="$RESULTS/$(date +%Y-%m-%d).md"
python3 "$ROOT/bench/report.py" --raw "$WORK/raw.tsv" --pack "$WORK/pack.txt" --zstd "$WORK/zstd.txt" \
  --tree "$WORK/tree.txt" --threads "$THREADS" --level "$LEVEL" --largest "$largest" \
  --load-before "$load_before" --load-after "$load_after" > "$out"
cat "$out"
echo "bench: results written to ${out#$ROOT/}"
