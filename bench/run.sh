#!/usr/bin/env bash
# The benchmark at shipping scale: builds the payload tree from the PE files
# that Debian's Wine package installs, packs it, times the launcher's cold,
# warm and changed-file starts against the floors of this machine and
# against a peer installer built from the same tree, then the same for two
# more payloads (many small files; a Node.js application, node.exe with its
# script and packages, started as its user starts it, against node.exe
# running the script from an unpacked folder), and writes
# bench/results/<date>.md. One command, about 30-35 minutes (the peer's
# build and starts take about 15-20 of them; BENCH_PEER=0 leaves it out):
#   bash bench/run.sh
# Settings through the environment: BENCH_ROUNDS (default 5), BENCH_SOURCE
# (the folder of PE files), BENCH_MAX_FILES (take only that many of them,
# for quick trials of the bench itself), BENCH_WORK (scratch space, ~3.5 GB;
# default build/bench-work), BENCH_THREADS (compression threads, default the
# packer's: one per processor, at most 8), BENCH_LEVEL (default 19, the
# packer's; lower only for quick trials), BENCH_PEER=0 (leave the peer
# out), BENCH_REUSE_PACK=1 (time the starts again with the launcher, peer,
# packing and zstd figures of the previous run), BENCH_RESULTS (the folder
# for the results file; a trial run, with BENCH_SOURCE, BENCH_MAX_FILES or
# another level, writes into BENCH_WORK unless this is given, so that it
# never replaces a shipping-scale result), BENCH_PACK_OPTIONS (more options
# for pack, e.g. "--progress-window never" to time a launcher that shows
# nothing), BENCH_CPUS (a processor list for taskset, e.g. 0,1: the starts,
# the floors and Wine's server then run on those processors alone, as on a
# machine of that many cores; packing is not pinned).
#   BENCH_MAX_FILES=40 BENCH_LEVEL=3 BENCH_ROUNDS=1 bash bench/run.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

ROUNDS="${BENCH_ROUNDS:-5}"
DEFAULT_SOURCE=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
SOURCE="${BENCH_SOURCE:-$DEFAULT_SOURCE}"
MAX_FILES="${BENCH_MAX_FILES:-}"
WORK="${BENCH_WORK:-$BUILD/bench-work}"
cores=$(nproc); [ "$cores" -gt 8 ] && cores=8
THREADS="${BENCH_THREADS:-$cores}"
LEVEL="${BENCH_LEVEL:-19}"
PEER="${BENCH_PEER:-1}"
CPUS="${BENCH_CPUS:-}"
pinned=()
[ -z "$CPUS" ] || pinned=(taskset -c "$CPUS")
SMALL_FILES="${BENCH_SMALL_FILES:-20000}"
# What makes this a trial run rather than one at shipping scale, if anything.
trial_parts=()
[ "$SOURCE" = "$DEFAULT_SOURCE" ] || trial_parts+=("source $SOURCE")
[ -z "$MAX_FILES" ] || trial_parts+=("$MAX_FILES source files")
[ "$LEVEL" = 19 ] || trial_parts+=("level $LEVEL")
trial="$(IFS=';'; echo "${trial_parts[*]}")"; trial="${trial//;/; }"
if [ -n "$trial" ]; then RESULTS="${BENCH_RESULTS:-$WORK/results}"; else RESULTS="${BENCH_RESULTS:-$ROOT/bench/results}"; fi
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
  python3 "$ROOT/bench/make_tree.py" "$SOURCE" "$BIN/ormix-bench-app.exe" "$WORK/tree" $MAX_FILES | tee "$WORK/tree.txt"
  rm -f "$WORK/peer.txt"

  echo "bench: packing with ormix-onefile (level $LEVEL, threads $THREADS, otherwise its defaults)"
  rm -rf "$WORK/launch" && mkdir -p "$WORK/launch"
  t0=$(now)
  bash "$ROOT/scripts/ormix-onefile" pack "$WORK/tree" --main app.exe -o "$WORK/launch/App.exe" \
    --extraction-spec '{PROGRAM_DIR}\extracted' --level "$LEVEL" --threads "$THREADS" ${BENCH_PACK_OPTIONS:-} </dev/null
  t1=$(now)
  echo "pack_wall=$(awk "BEGIN{print $t1 - $t0}") launcher_bytes=$(stat -c %s "$WORK/launch/App.exe")" > "$WORK/pack.txt"
  # scripts/ormix-onefile runs the packer's Linux build when it is built.
  if [ -x "$BIN/ormix-onefile" ]; then echo "the Linux build" > "$WORK/packer.txt"; else echo "the Windows build under Wine" > "$WORK/packer.txt"; fi
  wine "$BIN/ormix-bench-dump.exe" "$(winpath "$WORK/launch/App.exe")" "$(winpath "$WORK/archive.bin")" \
    </dev/null >> "$WORK/pack.txt"
  cat "$WORK/pack.txt"

  # The same level, threads and window as the packer (its window is read
  # back from the frame header). The zstd tool compresses the archive as
  # one stream: its size is also the solid reference for grouped archives.
  wlog="$(sed -n 's/.*window_log=\([0-9]*\).*/\1/p' "$WORK/pack.txt")"
  if [ "$THREADS" = 0 ]; then zthreads=--single-thread; else zthreads="-T$THREADS"; fi
  echo "bench: the zstd tool on the same archive bytes (zstd -$LEVEL --zstd=wlog=$wlog $zthreads)"
  t0=$(now)
  zstd -q "-$LEVEL" --zstd=wlog="$wlog" "$zthreads" -c "$WORK/archive.bin" | wc -c > "$WORK/zstd.txt"
  t1=$(now)
  echo "zstd_wall=$(awk "BEGIN{print $t1 - $t0}")" >> "$WORK/zstd.txt"
  rm -f "$WORK/archive.bin"
fi
# The names of the tree, for the floor that checksums it without decoding.
(cd "$WORK/tree" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$WORK/files.txt"

# The update: a new build of the same tree in which every 10th file by name
# changed (one byte in the middle), packed the same way, extracting into the
# first launcher's folder; and the second payload, many small files.
if [ "${BENCH_REUSE_PACK:-0}" != 1 ] || [ ! -f "$WORK/launch-update/App.exe" ] || [ ! -f "$WORK/small/App.exe" ]; then
  echo "bench: the update (every 10th file by name changed), packed the same way"
  rm -rf "$WORK/tree-update" && cp -al "$WORK/tree" "$WORK/tree-update"
  python3 "$ROOT/bench/make_update_tree.py" "$WORK/tree-update" "$WORK/files.txt" | tee "$WORK/update.txt"
  rm -rf "$WORK/launch-update" && mkdir -p "$WORK/launch-update"
  bash "$ROOT/scripts/ormix-onefile" pack "$WORK/tree-update" --main app.exe -o "$WORK/launch-update/App.exe" \
    --extraction-spec "$(winpath "$WORK/launch/extracted")" --level "$LEVEL" --threads "$THREADS" --quiet </dev/null
  echo "bench: the second payload, many small files"
  python3 "$ROOT/bench/make_small_tree.py" "$BIN/ormix-bench-app.exe" "$WORK/small-tree" $SMALL_FILES | tee "$WORK/small-tree.txt"
  rm -rf "$WORK/small" && mkdir -p "$WORK/small"
  bash "$ROOT/scripts/ormix-onefile" pack "$WORK/small-tree" --main app.exe -o "$WORK/small/App.exe" \
    --extraction-spec '{PROGRAM_DIR}\extracted' --level "$LEVEL" --threads "$THREADS" --quiet </dev/null
fi
(cd "$WORK/small-tree" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$WORK/small-files.txt"

# The third payload: a Node.js application at a shipping application's
# size (node.exe 20 with typescript, prettier, eslint and sharp, from the
# pinned bench/node_payload/package-lock.json; the tests' script), packed
# with its script as a leading argument. Left out, with the reason, where
# npm can't fetch it.
NODE_APP="$DEPS/node-apps/bench"
NODE_APP_SCRIPT="$ROOT/tests/runtime/node_app/main.js" bash "$ROOT/scripts/node_app.sh" bench "$ROOT/bench/node_payload"
node_args=()
if [ -f "$NODE_APP/node.exe" ]; then
  if [ "${BENCH_REUSE_PACK:-0}" != 1 ] || [ ! -f "$WORK/node/MyTool.exe" ]; then
    echo "bench: the third payload, a Node.js application"
    rm -rf "$WORK/node" && mkdir -p "$WORK/node"
    bash "$ROOT/scripts/ormix-onefile" pack "$NODE_APP" --main node.exe --main-arg '{EXTRACTION_DIR}\app\main.js' \
      -o "$WORK/node/MyTool.exe" --extraction-spec '{PROGRAM_DIR}\extracted' --level "$LEVEL" --threads "$THREADS" \
      --quiet </dev/null
  fi
  (cd "$NODE_APP" && find . -type f -printf '%s\n' | awk '{ n++; b += $1 } END { printf "node payload: %d files, %.1f MiB (node.exe with typescript, prettier, eslint and sharp)\n", n, b / 1048576 }') \
    | tee "$WORK/node-tree.txt"
  node_args=(--node-tree "$WORK/node-tree.txt")
else
  echo "bench: the third payload is left out: $(cat "$NODE_APP.unavailable" 2>/dev/null || echo "not assembled")"
  rm -f "$WORK/node-tree.txt"
fi

# Both payloads packed with --reuse-check stamp, each unpacking into a folder
# of its own. Their warm starts decode nothing and read no file, so they
# are packed at level 3 (quickly): the level changes nothing they do. Each
# is started twice before the rounds, the second time more than the racy
# window (3 s) after the first, so that its index vouches for every file.
if [ "${BENCH_REUSE_PACK:-0}" != 1 ] || [ ! -f "$WORK/launch-stamp/App.exe" ] || [ ! -f "$WORK/small-stamp/App.exe" ]; then
  echo "bench: both payloads packed with --reuse-check stamp (level 3)"
  for pair in "tree:launch-stamp" "small-tree:small-stamp"; do
    rm -rf "$WORK/${pair#*:}" && mkdir -p "$WORK/${pair#*:}"
    bash "$ROOT/scripts/ormix-onefile" pack "$WORK/${pair%%:*}" --main app.exe -o "$WORK/${pair#*:}/App.exe" \
      --extraction-spec '{PROGRAM_DIR}\extracted' --level 3 --threads "$THREADS" --reuse-check stamp --quiet </dev/null
  done
fi
stamped=("launch-stamp/App.exe" "small-stamp/App.exe")
if [ ${#node_args[@]} -gt 0 ]; then
  if [ "${BENCH_REUSE_PACK:-0}" != 1 ] || [ ! -f "$WORK/node-stamp/MyTool.exe" ]; then
    rm -rf "$WORK/node-stamp" && mkdir -p "$WORK/node-stamp"
    bash "$ROOT/scripts/ormix-onefile" pack "$NODE_APP" --main node.exe --main-arg '{EXTRACTION_DIR}\app\main.js' \
      -o "$WORK/node-stamp/MyTool.exe" --extraction-spec '{PROGRAM_DIR}\extracted' --level 3 --threads "$THREADS" \
      --reuse-check stamp --quiet </dev/null
  fi
  stamped+=("node-stamp/MyTool.exe")
fi
for exe in "${stamped[@]}"; do
  rm -rf "$WORK/${exe%%/*}/extracted"
  for first in 1 0; do
    "${pinned[@]}" wine "$BIN/ormix-run.exe" --env "NODE_APP_REPORT=$(winpath "$WORK/stamp-prepared.txt")" \
      -- "$(winpath "$WORK/$exe")" --version </dev/null >/dev/null 2>&1 || true
    [ "$first" = 0 ] || sleep 4
  done
done

# The peer: one makensis build of the same tree (both overwrite modes).
peer_args=()
if [ "$PEER" = 1 ]; then
  command -v makensis >/dev/null || { echo "bench: makensis missing (install nsis, or BENCH_PEER=0)" >&2; exit 1; }
  if [ ! -f "$WORK/peer.txt" ] || [ ! -f "$WORK/peer/peer.exe" ]; then
    echo "bench: building the peer installer with makensis (solid LZMA)"
    rm -rf "$WORK/peer" && mkdir -p "$WORK/peer"
    t0=$(now)
    makensis -V2 -DTREE="$WORK/tree" -DOUT="$WORK/peer/peer.exe" "$ROOT/bench/peer.nsi" </dev/null
    t1=$(now)
    echo "peer_build=$(awk "BEGIN{print $t1 - $t0}") peer_bytes=$(stat -c %s "$WORK/peer/peer.exe")" \
      "makensis=$(makensis -VERSION)" > "$WORK/peer.txt"
  else
    echo "bench: reusing the peer installer in $WORK/peer"
  fi
  cat "$WORK/peer.txt"
  peer_args=(--peer "$WORK/peer.txt")
fi

# The largest file of the tree is the one changed before a "changed" start.
# (awk reads the whole list: a reader that stops early would end sort with
# SIGPIPE, which pipefail turns into a failed run.)
largest="$(cd "$WORK/tree" && find . -type f -printf '%s %P\n' | sort -rn | awk 'NR == 1 { sub(/^[0-9]+ /, ""); print }')"
# The file in the middle of the first group (by contents, in the archive's
# order), for a start after a change there.
middle="$("$BIN/ormix-onefile" list "$WORK/launch/App.exe" | python3 -c '
import sys
rows = []
for line in sys.stdin:
    parts = line.split(None, 2)
    if len(parts) == 3 and parts[0].isdigit():
        rows.append((int(parts[0]), parts[2].strip()))
half = min(sum(s for s, _ in rows), 512 << 20) // 2
total = 0
for size, name in rows:
    total += size
    if total >= half:
        print(name)
        break
')"
tree_bytes="$(cd "$WORK/tree" && find . -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')"
launcher="$(winpath "$WORK/launch/App.exe")"
update="$(winpath "$WORK/launch-update/App.exe")"
small="$(winpath "$WORK/small/App.exe")"
small_extracted="$(winpath "$WORK/small/extracted")"
stamp="$(winpath "$WORK/launch-stamp/App.exe")"
stamp_extracted="$(winpath "$WORK/launch-stamp/extracted")"
small_stamp="$(winpath "$WORK/small-stamp/App.exe")"
small_stamp_extracted="$(winpath "$WORK/small-stamp/extracted")"
small_written="$(winpath "$WORK/small-written")"
copied="$(winpath "$WORK/copied")"
extracted="$(winpath "$WORK/launch/extracted")"
written="$(winpath "$WORK/written")"
group="$(winpath "$WORK/group")"
peer="$(winpath "$WORK/peer/peer.exe")"
installed="$(winpath "$WORK/peer/installed")"
cat > "$WORK/plan.txt" <<PLAN
nothing|-|$(winpath "$WORK/tree/app.exe")
limit-write|remove=$written|$(winpath "$BIN/ormix-limit-write.exe")|$launcher|$written
limit-copy|remove=$copied|$(winpath "$BIN/ormix-limit-copy.exe")|$(winpath "$WORK/tree")|$(winpath "$WORK/files.txt")|$copied
limit-crcmem|-|$(winpath "$BIN/ormix-limit-crcmem.exe")|$tree_bytes
cold|remove=$extracted|$launcher
warm|-|$launcher
limit-read|-|$(winpath "$BIN/ormix-limit-read.exe")|$launcher|$extracted
limit-crc|-|$(winpath "$BIN/ormix-limit-crc.exe")|$extracted|$(winpath "$WORK/files.txt")
main-changed|change=$extracted\\app.exe|$launcher
middle|change=$extracted\\${middle//\//\\}|$launcher
changed|change=$extracted\\${largest//\//\\}|$launcher
limit-group|remove=$group|$(winpath "$BIN/ormix-limit-group.exe")|$launcher|$group|${largest//\//\\}
update|run=$launcher|$update
small-limit-write|remove=$small_written|$(winpath "$BIN/ormix-limit-write.exe")|$small|$small_written
small-cold|remove=$small_extracted|$small
small-warm|-|$small
small-limit-crc|-|$(winpath "$BIN/ormix-limit-crc.exe")|$small_extracted|$(winpath "$WORK/small-files.txt")
stamp-warm|-|$stamp
limit-list|-|$(winpath "$BIN/ormix-limit-list.exe")|$stamp_extracted|$(winpath "$WORK/files.txt")
limit-index|-|$(winpath "$BIN/ormix-limit-list.exe")|$stamp_extracted|$(winpath "$WORK/files.txt")|$(winpath "$WORK/index-like")
limit-list-child|-|$(winpath "$BIN/ormix-limit-list.exe")|$stamp_extracted|$(winpath "$WORK/files.txt")|--run|$stamp_extracted\\app.exe
small-stamp-warm|-|$small_stamp
small-limit-list|-|$(winpath "$BIN/ormix-limit-list.exe")|$small_stamp_extracted|$(winpath "$WORK/small-files.txt")
small-limit-index|-|$(winpath "$BIN/ormix-limit-list.exe")|$small_stamp_extracted|$(winpath "$WORK/small-files.txt")|$(winpath "$WORK/small-index-like")
small-limit-list-child|-|$(winpath "$BIN/ormix-limit-list.exe")|$small_stamp_extracted|$(winpath "$WORK/small-files.txt")|--run|$small_stamp_extracted\\app.exe
PLAN
if [ ${#node_args[@]} -gt 0 ]; then
  node_launcher="$(winpath "$WORK/node/MyTool.exe")"
  cat >> "$WORK/plan.txt" <<PLAN
node-floor|-|$(winpath "$NODE_APP/node.exe")|$(winpath "$NODE_APP/app/main.js")|--version
node-limit-write|remove=$(winpath "$WORK/node-written")|$(winpath "$BIN/ormix-limit-write.exe")|$node_launcher|$(winpath "$WORK/node-written")
node-cold|remove=$(winpath "$WORK/node/extracted")|$node_launcher|--version
node-warm|-|$node_launcher|--version
node-stamp-warm|-|$(winpath "$WORK/node-stamp/MyTool.exe")|--version
PLAN
fi
if [ "$PEER" = 1 ]; then
  cat >> "$WORK/plan.txt" <<PLAN
peer-cold|remove=$installed|$peer
peer-warm|-|$peer
peer-cold-ifdiff|remove=$installed|$peer|/ifdiff
peer-warm-ifdiff|-|$peer|/ifdiff
PLAN
fi
echo "bench: $ROUNDS rounds of: $(cut -d'|' -f1 "$WORK/plan.txt" | paste -sd' ') (changed: $largest; middle: $middle)"
if [ -n "$CPUS" ]; then
  # A Wine server of the pinned processors' own for the timed runs.
  wineserver -k >/dev/null 2>&1 || true
  "${pinned[@]}" wineserver -p
  "${pinned[@]}" wine cmd /c exit >/dev/null 2>&1 </dev/null || true
fi
# node.exe's --version goes to a file (NODE_APP_REPORT): under Wine it
# fails with EBADF on a pipe, which is what the runner gives it.
rm -f "$WORK/node-version.txt"
NODE_APP_REPORT="$(winpath "$WORK/node-version.txt")" \
  "${pinned[@]}" wine "$BIN/ormix-measure.exe" --plan "$(winpath "$WORK/plan.txt")" --rounds "$ROUNDS" \
  --out "$(winpath "$WORK/raw.tsv")" </dev/null
if [ ${#node_args[@]} -gt 0 ]; then
  grep -q '^node v' "$WORK/node-version.txt" 2>/dev/null || { echo "bench: the Node.js application printed no version" >&2; exit 1; }
  node_args+=(--node-version "$WORK/node-version.txt")
fi
load_after="$(load)"

# The progress window: how long after the launcher's start it is visible
# on a cold start, on an X server of the bench's own (Xvfb), as the window
# watcher sees it from its CreateProcess (ormix-window-watch: the first
# visible window of the launcher's process, polled every 20 ms).
window_lines=()
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=":$((90 + $$ % 9))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  for r in $(seq "$ROUNDS"); do
    rm -rf "$WORK/launch/extracted"
    DISPLAY="$display" "${pinned[@]}" wine "$BIN/ormix-window-watch.exe" -- "$launcher" </dev/null > "$WORK/window-$r.txt" 2>&1 || true
    shown="$(awk '$1 == "window" && $3 == "own" { sub(/^\+/, "", $2); print $2; exit }' "$WORK/window-$r.txt")"
    app="$(awk '$1 == "window" && $3 == "other" { sub(/^\+/, "", $2); print $2; exit }' "$WORK/window-$r.txt")"
    peak="$(awk '$1 == "peak-working-set" { printf "%.1f", $2 / 1048576 }' "$WORK/window-$r.txt")"
    window_lines+=("| $r | ${shown:-not shown} | ${app:-none} | ${peak:-?} |")
  done
  kill "$xvfb" 2>/dev/null || true
fi

out="$RESULTS/$(date +%Y-%m-%d).md"
python3 "$ROOT/bench/report.py" --raw "$WORK/raw.tsv" --pack "$WORK/pack.txt" --zstd "$WORK/zstd.txt" \
  --tree "$WORK/tree.txt" --threads "$THREADS" --level "$LEVEL" --largest "$largest" --middle "$middle" \
  --update "$WORK/update.txt" --small-tree "$WORK/small-tree.txt" \
  --load-before "$load_before" --load-after "$load_after" --trial "$trial" --cpus "$CPUS" \
  --packer "$(cat "$WORK/packer.txt" 2>/dev/null || echo "the Windows build under Wine")" "${peer_args[@]}" \
  "${node_args[@]}" > "$out"
if [ ${#window_lines[@]} -gt 0 ]; then
  {
    echo
    echo "## Progress window"
    echo
    echo "A cold start of the same launcher under Xvfb: milliseconds from the watcher's CreateProcess until the"
    echo "launcher's progress window is visible (default delay 700 ms), and until the application's window is;"
    echo "the launcher's peak working set with the window on an X server."
    echo
    echo "| round | progress window (ms) | application window (ms) | peak working set MiB |"
    echo "|---|---|---|---|"
    printf '%s\n' "${window_lines[@]}"
  } >> "$out"
fi
cat "$out"
echo "bench: results written to ${out#$ROOT/}"
