#!/usr/bin/env bash
# The packer's image write and memory at shipping scale, on both of its
# builds (not part of the tests; figures only):
#   - the image write alone (plan, checksum, write, rename) of a launcher
#     with MIB MiB of attached data, by ormix-bench-image-write;
#   - the peak memory of a whole pack whose attached data is about that
#     large (a payload of incompressible bytes, level 1), beside the peak of
#     the zstd tool compressing the same bytes with the same window and
#     workers: the compressor's own share.
#   bench/measure_packer.sh [MIB]      (default 107, the shipping launcher's)
# Run it on a quiet machine: the write competes for the disk and the cores.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
MIB="${1:-107}"
BIN="$BUILD/bin"
for p in ormix-onefile ormix-onefile.exe ormix-bench-image-write ormix-bench-image-write.exe ormix-measure.exe; do
  [ -e "$BIN/$p" ] || { echo "measure: $BIN/$p is missing (run scripts/build.sh)" >&2; exit 1; }
done
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ormix-measure-packer.XXXXXX")"
trap 'rm -rf "$WORK"; wineserver -k >/dev/null 2>&1 || true' EXIT
winpath() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }
threads=$(( $(nproc) < 8 ? $(nproc) : 8 ))

echo "== image write, $MIB MiB of attached data (7 rounds each)"
echo -n "linux:   "; "$BIN/ormix-bench-image-write" "$BIN/ormix-launcher.exe" "$WORK/write.exe" "$MIB" 7
echo -n "windows: "; wine "$BIN/ormix-bench-image-write.exe" "$(winpath "$BIN/ormix-launcher.exe")" \
  "$(winpath "$WORK/write.exe")" "$MIB" 7

mkdir -p "$WORK/app"
cp "$BIN/ormix-probe.exe" "$WORK/app/app.exe"
head -c $((MIB << 20)) /dev/urandom > "$WORK/app/noise.bin"
echo "== peak memory of a pack, level 1, window 2^27, $threads workers"
/usr/bin/time -f '%M' -o "$WORK/linux.kib" "$BIN/ormix-onefile" pack "$WORK/app" --main app.exe \
  -o "$WORK/linux.exe" --level 1 -q
attached=$("$BIN/ormix-onefile" list "$WORK/linux.exe" | tail -n 1 | sed -E 's/.* ([0-9]+) bytes of attached data.*/\1/')
/usr/bin/time -f '%M' -o "$WORK/zstd.kib" zstd -q -1 -T"$threads" --zstd=wlog=27 -c "$WORK/app/noise.bin" > /dev/null
printf 'pack|-|%s|pack|%s|--main|app.exe|-o|%s|--level|1|-q\n' "$(winpath "$BIN/ormix-onefile.exe")" \
  "$(winpath "$WORK/app")" "$(winpath "$WORK/windows.exe")" > "$WORK/plan.txt"
wine "$BIN/ormix-measure.exe" --plan "$(winpath "$WORK/plan.txt")" --rounds 1 --out "$(winpath "$WORK/raw.txt")" \
  > /dev/null
cmp -s "$WORK/linux.exe" "$WORK/windows.exe" || echo "note: the two launchers differ"
python3 - "$attached" "$(cat "$WORK/linux.kib")" "$(cat "$WORK/zstd.kib")" "$WORK/raw.txt" <<'PY'
import sys
attached, linux_kib, zstd_kib, raw = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
windows = int(open(raw, encoding="utf-8", errors="replace").read().split("\t")[3])
mib = 1 << 20
print(f"attached data: {attached / mib:.1f} MiB; zstd tool alone: {zstd_kib / 1024:.1f} MiB peak")
for name, peak in (("linux", linux_kib * 1024), ("windows", windows)):
    print(f"{name:8} pack peak {peak / mib:.1f} MiB = {(peak - zstd_kib * 1024) / attached:.2f} x the attached data"
          f" + the zstd tool's peak")
PY
