#!/usr/bin/env bash
# How evenly the progress window's bar moves on a first start of many small
# files behind a large one (the small-files payload's generator, 8,000 files
# of about 8 KB, after one file of 64 MiB), as a person sees it: on an X
# server of its own (Xvfb), the window is photographed every few tens of
# milliseconds and the bar's filled part measured in the picture. Prints, for
# the launcher built here and, with BENCH_OLD_STUB, for another stub (a
# build before a change, packed with --stub), the bar against the time since
# the launcher started: when it crossed half, as a share of the time until
# it was full (an even bar: about half, a little more for the start-up
# before the first file), and how far it strayed from a straight line from
# the first picture to the first full one. Writes
# bench/results/<date>-progress-evenness.md (BENCH_RESULTS: another folder).
#   BENCH_OLD_STUB=/tmp/old-launcher.exe bash bench/progress_evenness.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
WORK="${BENCH_WORK:-$BUILD/bench-work}/progress"
RESULTS="${BENCH_RESULTS:-$ROOT/bench/results}"
FILES="${BENCH_SMALL_FILES:-8000}"
BIN="$BUILD/bin"
winpath() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }
bash "$ROOT/scripts/build.sh" >/dev/null
mkdir -p "$WORK" "$RESULTS"
python3 "$ROOT/bench/make_small_tree.py" "$BIN/ormix-window-app.exe" "$WORK/tree" "$FILES" > "$WORK/tree.txt"
mkdir -p "$WORK/tree/big"
head -c $((64 << 20)) /dev/urandom > "$WORK/tree/big/large.bin"
name="Ormix Progress Bench"

display=":$((60 + $$ % 9))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# One cold start of `launcher`, photographed: "seconds fraction" lines.
measure() {  # launcher, samples file
  rm -rf "$WORK/extracted"
  rm -f "$WORK"/shot-*.png
  local start; start="$(date +%s.%N)"
  wine "$BIN/ormix-window-watch.exe" -- "$(winpath "$1")" </dev/null >"$WORK/watch.txt" 2>&1 &
  local watcher=$! id="" n=0
  for _ in $(seq 400); do
    id="$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1)" && [ -n "$id" ] && break
    sleep 0.02
  done
  while [ -n "$id" ] && kill -0 "$watcher" 2>/dev/null; do
    local at; at="$(date +%s.%N)"
    # A window gone meanwhile can leave import waiting.
    timeout 2 import -window "$id" "$WORK/shot-$(printf %04d $n).png" 2>/dev/null || break
    echo "$(echo "$at - $start" | bc) $WORK/shot-$(printf %04d $n).png" >> "$WORK/shots.txt"
    n=$((n + 1))
  done
  wait "$watcher" || true
  # The bar: client pixels 17..403 of row 77 (progress_window.cpp's layout),
  # filled where they have the highlight color of its left end.
  python3 - "$WORK/shots.txt" > "$2" <<'PY'
import subprocess, sys
for line in open(sys.argv[1]):
    at, path = line.split()
    ppm = subprocess.run(["convert", path, "-crop", "386x1+17+77", "+repage", "ppm:-"], capture_output=True).stdout
    if not ppm.startswith(b"P6"):
        continue
    pixels = ppm.split(b"\n", 3)[3]
    row = [pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)]
    if len(row) != 386:
        continue
    fill = row[0]
    filled = sum(1 for p in row if p == fill) if fill != row[-1] or all(p == fill for p in row) else 0
    print(f"{float(at):.3f} {filled / len(row):.3f}")
PY
  rm -f "$WORK/shots.txt"
}

report() {  # title, samples file
  python3 - "$1" "$2" <<'PY'
import sys
title, path = sys.argv[1:3]
samples = [tuple(map(float, l.split())) for l in open(path) if l.strip()]
print(f"### {title}\n")
if len(samples) < 2:
    print("(the window was not photographed)\n")
    sys.exit()
full = next((i for i, (t, f) in enumerate(samples) if f >= 0.99), len(samples) - 1)
shown = samples[:full + 1]
(t0, f0), (t1, f1) = shown[0], shown[-1]
stray = max(abs(f - (f0 + (f1 - f0) * (t - t0) / (t1 - t0))) for t, f in shown) if t1 > t0 else 0
half = next((t for t, f in shown if f >= 0.5), t1)
print(f"Shown from {t0:.2f} s after the start, at {f0:.2f}; full at {t1:.2f} s. The bar crossed half at {half:.2f} s, "
      f"{half / t1:.2f} of the time until full; its largest stray from a straight line from the first picture to "
      f"the first full one: {stray:.2f}.\n")
print("| seconds | bar |\n|---|---|")
step = max(1, len(shown) // 12)
for t, f in shown[::step] + ([shown[-1]] if (len(shown) - 1) % step else []):
    print(f"| {t:.2f} | {f:.2f} |")
print()
PY
}

pack() {  # output, extra options
  local out="$1"; shift
  bash "$ROOT/scripts/ormix-onefile" pack "$WORK/tree" --main app.exe -o "$out" --level 3 -q \
    --extraction-spec "$(winpath "$WORK/extracted")" --file-description "$name" --progress-delay 100 "$@"
}
pack "$WORK/New.exe"
measure "$WORK/New.exe" "$WORK/new.txt"
[ -z "${BENCH_OLD_STUB:-}" ] || { pack "$WORK/Old.exe" --stub "$BENCH_OLD_STUB"; measure "$WORK/Old.exe" "$WORK/old.txt"; }

out="$RESULTS/$(date +%Y-%m-%d)-progress-evenness.md"
{
  echo "# The progress bar's evenness, $(date +%Y-%m-%d)"
  echo
  echo "A first start of $(cat "$WORK/tree.txt" | sed 's/^small tree: //'), after one file of 64 MiB (big\\large.bin),"
  echo "packed at level 3 with a progress delay of 100 ms, under Wine on $(nproc) processors, photographed"
  echo "under Xvfb; the bar's fraction is its filled part in the picture."
  echo
  report "The launcher built here" "$WORK/new.txt"
  [ -z "${BENCH_OLD_STUB:-}" ] || report "The stub $(basename "$BENCH_OLD_STUB")" "$WORK/old.txt"
} > "$out"
cat "$out"
echo "bench: results written to ${out#$ROOT/}"
