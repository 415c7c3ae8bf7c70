#!/usr/bin/env bash
# What a person sees of a start, under an X server of the test's own
# (Xvfb) and Wine: a windows-subsystem launcher whose first start writes a
# payload large enough to last over a second shows its progress window (its
# name, icon and a moving bar, in screenshots), which is gone once the
# application's own window shows; a warm start, a console-subsystem
# launcher, a hidden start and --progress-window never show none; a failing
# launcher with no standard handles shows its message box with the exact
# message and exits 2, and with standard error in a file writes it there
# and shows no box. The windows are enumerated by the Windows-side watcher
# (ormix-window-watch), which starts the launcher.
#
# ORMIX_SCREENSHOT_DIR keeps the screenshots (scripts/screenshots.sh);
# ORMIX_WINDOW_PAYLOAD_FILES sets the payload's number of files (default
# 10000).
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"

# Xvfb picks a display no other server holds and writes its number to
# descriptor 3: a number of the test's own choosing collides with another
# run's on a machine that runs several at once.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
display=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY="$display" WINEDEBUG=-all
# A Wine server of the test's own, on a copy of the project's prefix (hard
# links, the registry files copied, since Wine rewrites them). A Wine
# server makes one desktop, for the display of the first program that
# opens a window, and keeps it for every later program: the other tests
# run windows-subsystem launchers with no display, and a desktop made for
# one of them shows no window on this X server (nor could the fixture
# make one there).
# The other tests' scratch folders in the prefix's temporary-files folder
# come and go meanwhile: they are left out.
shared_prefix="${WINEPREFIX:-$root/.deps/wineprefix}"
export WINEPREFIX="$work/wineprefix"
python3 - "$shared_prefix" "$WINEPREFIX" <<'PY' || { echo "FAIL: cannot copy the Wine prefix $shared_prefix"; exit 1; }
import os, shutil, sys
source, target = sys.argv[1:3]
for folder, subfolders, files in os.walk(source):
    relative = os.path.relpath(folder, source)
    os.makedirs(os.path.join(target, relative), exist_ok=True)
    if os.path.basename(folder) == "Temp":
        subfolders[:] = []
        continue
    for name in files:
        here, there = os.path.join(folder, name), os.path.join(target, relative, name)
        try:
            if os.path.islink(here):
                os.symlink(os.readlink(here), there)
            elif name.endswith(".reg"):
                shutil.copy2(here, there)
            else:
                os.link(here, there)
        except FileNotFoundError:
            pass  # another test's file, gone meanwhile
    for name in subfolders:
        if os.path.islink(os.path.join(folder, name)):
            os.symlink(os.readlink(os.path.join(folder, name)), os.path.join(target, relative, name))
    subfolders[:] = [d for d in subfolders if not os.path.islink(os.path.join(folder, d))]
PY
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
shots="${ORMIX_SCREENSHOT_DIR:-$work/shots}"
mkdir -p "$shots"

cd "$work"
mkdir app
cp "$bin/ormix-window-app.exe" app/app.exe
# The payload's cost is per file (its making, writing and closing, each a
# round trip to the Wine server), not per byte: bytes a fast machine writes
# in a fraction of a second, where its files still take it a few seconds.
python3 - app "${ORMIX_WINDOW_PAYLOAD_FILES:-10000}" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    folder = os.path.join(root, "data", f"d{i // 100:03}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i % 100:02}.bin"), "wb") as f:
        f.write(os.urandom(4096))
PY
windir="Z:${work//\//\\}"
name="Ormix Window Test"
pack() {  # output, extra options...
  local out="$1"; shift
  run 0 "pack $out" "$packer" pack app --main app.exe -o "$out" --extraction-spec "$windir\\${out%.exe}" \
    --level 1 --file-description "$name" "$@"
}
watch() {  # output file, watcher options and -- launcher
  local out="$1"; shift
  wine "$bin/ormix-window-watch.exe" "$@" >"$out" 2>&1
}
# The window of a first start shows soon after it begins (a short delay
# instead of the default), so that the bar has most of the payload still to
# cover however fast this machine writes; the default delay is timed by the
# benchmark, not here.
pack Gui.exe --progress-delay 150
pack Console.exe --subsystem console
pack Never.exe --progress-window never
pack Quiet.exe --no-error-dialog
# A splash image, and a launcher whose last file will fail to be written;
# both show their window soon, so that it is up long before the writing
# ends however fast this machine writes the payload.
convert -size 480x200 gradient:'#2a5d9f'-'#9fd3ff' -fill '#f0c030' -draw 'rectangle 30,60 130,140' splash.png
pack Splash.exe --splash splash.png --progress-delay 150
echo "the last file" > app/zz-last.txt
pack Late.exe --progress-delay 150

# A first start: the progress window shows; two screenshots of it a moment
# apart differ in the bar; it is gone when the application's window shows.
(
  id="$(timeout 120 xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -1)"
  [ -n "$id" ] || exit 0
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/progress-window.png"
  sleep 0.5
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/progress-later.png"
  import -window root "$shots/first-start-screen.png"
) &
shooter=$!
watch cold.txt -- "$windir\\Gui.exe"
wait "$shooter"
has cold.txt "own $name" "the progress window of a first start"
has cold.txt "other Fixture Application" "the application's window"
has cold.txt "exit 0x00000007" "the application's exit code"
[ -s "$shots/progress-window.png" ] || fail "no screenshot of the progress window"
# The bar moved: the two pictures differ (and only a little: the same window).
differing="$(compare -metric AE "$shots/progress-window.png" progress-later.png /dev/null 2>&1)"
[ "${differing%% *}" -gt 0 ] 2>/dev/null || fail "the progress window did not change in 0.5 s ($differing)"
python3 - cold.txt <<'PY' || fail "the progress window outlived the application's window: $(cat cold.txt)"
import sys
shown = gone = None
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == 'window' and f[2] == 'other' and 'Fixture Application' in line and shown is None:
        shown = int(f[1][1:])
    if f[0] == 'gone' and 'Ormix Window Test' in line:
        gone = int(f[1][1:])
# One poll of the window's thread (50 ms) and of the watcher (20 ms), with room for a loaded machine.
sys.exit(0 if shown is not None and gone is not None and gone <= shown + 500 else 1)
PY

# A warm start writes nothing: no window of the launcher (enumerated, and
# none on a screenshot taken while the application runs).
(
  timeout 120 xdotool search --sync --onlyvisible --name "^Fixture Application\$" >/dev/null 2>&1
  import -window root "$shots/warm-start-screen.png"
  xdotool search --onlyvisible --name "^$name\$" > warm-x.txt 2>/dev/null
) &
shooter=$!
watch warm.txt -- "$windir\\Gui.exe"
wait "$shooter"
lacks warm.txt "own" "a warm start's windows"
[ -s "$shots/warm-start-screen.png" ] || fail "no screenshot of the warm start"
[ ! -s warm-x.txt ] || fail "a warm start's progress window on the X server: $(cat warm-x.txt)"
has warm.txt "exit 0x00000007" "a warm start's exit code"

# A splash image in place of the icon and the name, its colors as drawn.
(
  id="$(timeout 120 xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -1)"
  [ -n "$id" ] || exit 0
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/splash-window.png"
) &
shooter=$!
watch splash.txt -- "$windir\\Splash.exe"
wait "$shooter"
has splash.txt "own $name" "the splash window"
pixel="$(convert "$shots/splash-window.png" -format '%[pixel:p{80,100}]' info: 2>/dev/null)"
[ "$pixel" = "srgb(240,192,48)" ] || fail "the splash's rectangle is not in its window: $pixel"

# First starts that show nothing: console subsystem, started hidden,
# --progress-window never.
watch console.txt -- "$windir\\Console.exe"
lacks console.txt "own" "a console launcher's windows"
rm -rf Gui
watch hidden.txt --hidden -- "$windir\\Gui.exe"
lacks hidden.txt "own" "a hidden start's windows"
has hidden.txt "exit 0x00000007" "a hidden start's exit code"
watch never.txt -- "$windir\\Never.exe"
lacks never.txt "own" "--progress-window never"

# A failure: the main program's path is held by a folder. With no
# standard handles, a message box titled with the name, with the exact
# message (and no sentence about a program using the file: a folder is
# refused as "access denied" too); with standard error in a file, the
# message there and no box.
for launcher in Gui Quiet; do rm -rf "$launcher"; mkdir -p "$launcher/app.exe"; done
message="Error, failed to open '$windir\\Gui\\app.exe' for writing."
watch box.txt --no-std --dismiss-after 1500 -- "$windir\\Gui.exe"
has box.txt "own $name" "the message box's title"
has box.txt "box-text $message" "the message box's text"
lacks box.txt "Another program" "a folder at the file's path"
has box.txt "exit 0x00000002" "the failure's exit status"
watch redirected.txt --stderr err-file.txt -- "$windir\\Gui.exe"
lacks redirected.txt "own" "a failure with standard error in a file"
has redirected.txt "exit 0x00000002" "the failure's exit status with standard error"
has err-file.txt "$message" "the message in standard error"
watch quiet.txt --no-std -- "$windir\\Quiet.exe"
lacks quiet.txt "own" "--no-error-dialog"
has quiet.txt "exit 0x00000002" "the failure's exit status with --no-error-dialog"

# A damaged download (a byte of its first data frame changed): the box
# shows the message and, below it, what it means to the person who
# double-clicked and what to do.
python3 - Gui.exe Damaged.exe <<'PY' || fail "cannot damage a launcher"
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# The attached data: "VOQ", then a record table (a skippable frame) or a
# data frame; its first data frame after it.
starts = [data.find(b"VOQ" + magic) for magic in (bytes.fromhex("572a4d18"), bytes.fromhex("28b52ffd"))]
start = max(starts)
frame = data.find(bytes.fromhex("28b52ffd"), start)
assert start >= 0 and frame > start
data[frame + 200] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
(
  id="$(timeout 120 xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -1)"
  [ -n "$id" ] || exit 0
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/failure-box.png"
) &
shooter=$!
rm -rf Gui  # its extraction folder, where the main program's path was held by a folder
watch damaged.txt --no-std --dismiss-after 1500 -- "$windir\\Damaged.exe"
wait "$shooter"
has damaged.txt "own $name" "the damaged launcher's box title"
has damaged.txt "box-text Error, couldn't decode attached data." "the damaged launcher's message"
has damaged.txt "This program file is damaged: download it again." "the plain sentence below the message"
has damaged.txt "exit 0x00000002" "the damaged launcher's exit status"
[ -s "$shots/failure-box.png" ] || fail "no screenshot of the message box"

# A failure while the progress window is up shows the message in it, with
# the same title and icon as the box, and the plain sentence the system's
# code calls for: the last file is held open by another program (the
# watcher), without sharing.
rm -rf Late; mkdir Late
held="$windir\\Late\\zz-last.txt"
in_use="Another program, perhaps an earlier copy of this application, is using that file: close it and start the application again."

(
  # Once the watcher saw the message in the window.
  for _ in $(seq 300); do grep -q "^box +" late.txt 2>/dev/null && break; sleep 0.1; done
  sleep 0.3
  id="$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1)"
  [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id")" &&
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/failure-in-window.png"
) &
shooter=$!
watch late.txt --no-std --dismiss-after 1500 --hold "$held" -- "$windir\\Late.exe"
wait "$shooter"
has late.txt "box +" "the message in the progress window"
[ -s "$shots/failure-in-window.png" ] || fail "no screenshot of the message in the progress window"
has late.txt "box-text Error, failed to open '$windir\\Late\\zz-last.txt' for writing." "the message's text"
has late.txt "exit 0x00000002" "the failure's exit status"
[ "$(grep -c "^window .* own" late.txt)" -eq 1 ] || fail "more than the progress window: $(cat late.txt)"
has late.txt "$in_use" "the plain sentence below the message in the progress window"
# On a stream the message alone: the sentence is for a window.
watch late-redirected.txt --stderr late-err.txt --hold "$held" -- "$windir\\Late.exe"
has late-err.txt "Error, failed to open '$held' for writing." "the message in standard error"
lacks late-err.txt "Another program" "standard error"
has late-redirected.txt "exit 0x00000002" "the held file's exit status with standard error"

finish "window feedback"
