#!/usr/bin/env bash
# A start on a volume too small for the files it must write, under Wine: a
# tmpfs of a few MiB mounted at a folder below the prefix's AppData\Local
# (the user's {CACHE_DIR}, C: being the prefix's drive_c), so that Wine asks
# Linux for that folder's free space and gets the tmpfs's. A first start that
# can't fit is refused before anything is written (no folder, no file), with
# the one message naming the folder and both sizes; one that fits runs; a
# warm start on the same volume filled to the last page writes nothing and
# runs; an update that rewrites a file of the same size fits, since that
# file gives its own room back; one that adds a file the volume can't hold is
# refused with the tree as it was. Needs root for the mount; the mount is
# undone however the test ends.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
export WINEDEBUG=-all PROBE_EXIT=77  # the probe ends with it: the application ran
cd "$work"

local_windows="$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')"
local_linux="$(winepath -u "$local_windows" 2>/dev/null)"
[ -d "$local_linux" ] || { echo "FAIL: no AppData\\Local in the prefix ($local_windows -> $local_linux)"; exit 1; }
folder="ormix-full-volume-$$"
volume="$local_linux/$folder"
mkdir "$volume" || { echo "FAIL: cannot make $volume"; exit 1; }
mount_volume() {  # size
  mount -t tmpfs -o "size=$1" "ormix-test" "$volume" || { echo "FAIL: cannot mount a tmpfs (root needed)"; exit 1; }
}
unmount_volume() { mountpoint -q "$volume" && umount "$volume"; }
trap 'unmount_volume; rmdir "$volume" 2>/dev/null; rm -rf "$work"' EXIT

mkdir app
cp "$bin/ormix-probe.exe" app/app.exe
for i in $(seq 10); do head -c 300000 /dev/urandom > "app/part$i.bin"; done
spec="{CACHE_DIR}\\$folder\\App"
target="$local_windows\\$folder\\App"
pack() {  # output
  run 0 "pack $1" "$packer" pack app --main app.exe -o "$1" --extraction-spec "$spec" --level 1 -q
}
start() {  # launcher, expected status, description
  wine "$1" >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" -eq "$2" ] || fail "$3: exit status $got, expected $2; $(cat out.txt err.txt)"
}
refused() {  # description
  tr -d '\r' < err.txt > err-lf.txt
  grep -qE "^Error, not enough disk space to unpack to '$(printf '%s' "$target" | sed 's/\\/\\\\/g')': [0-9.]+ (KB|MB) needed, [0-9.]+ (KB|MB) free\.$" err-lf.txt ||
    fail "$1: not the message naming the folder and both sizes: $(cat out.txt err.txt)"
  [ ! -s out.txt ] || fail "$1: something on standard output: $(cat out.txt)"
}
pack First.exe

# 3 MiB of files on a 1 MiB volume: refused, nothing made on it.
mount_volume 1m
start First.exe 2 "a first start on a volume too small"
refused "a first start on a volume too small"
[ -z "$(ls -A "$volume")" ] || fail "a refused start left something behind: $(find "$volume")"
# The figures are the volume's: 1 MiB free as the system shows it.
grep -q ' 1.0 MB free\.' err-lf.txt || fail "the free space is not the volume's: $(cat err-lf.txt)"
unmount_volume

# On a volume with room it runs; filled to the last page, a warm start
# still runs (it writes nothing).
mount_volume 8m
start First.exe 77 "a first start on a volume with room"
[ -s "$volume/App/part10.bin" ] || fail "the first start did not write its files"
head -c 16m /dev/zero > "$volume/filler" 2>/dev/null
start First.exe 77 "a warm start on a full volume"

# An update that rewrites a file of the same size fits on the full volume.
head -c 300000 /dev/urandom > app/part3.bin
pack Same.exe
start Same.exe 77 "an update of a file of the same size on a full volume"
cmp -s app/part3.bin "$volume/App/part3.bin" || fail "the update did not write the changed file"

# An update that adds a file the volume can't hold: refused, the tree as it was.
head -c 300000 /dev/urandom > app/part2.bin
head -c 2000000 /dev/urandom > app/added.bin
pack Grown.exe
before="$(cd "$volume/App" && find . -type f -printf '%p %s %T@\n' | sort)"
start Grown.exe 2 "an update that adds a file to a full volume"
refused "an update that adds a file to a full volume"
after="$(cd "$volume/App" && find . -type f -printf '%p %s %T@\n' | sort)"
[ "$before" = "$after" ] || fail "a refused update changed the tree: $before / $after"
unmount_volume

finish "full volume"
