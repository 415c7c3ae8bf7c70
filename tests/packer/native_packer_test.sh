#!/usr/bin/env bash
# The packer built for Linux against the Windows packer: for the same inputs
# (a few option sets, an icon, another extraction spec, a signed stub) both
# write byte-identical launchers and list them alike, and both refuse and
# warn alike (the guardrails, response files), and take the ARM64 stub alike
# for an ARM64 main program. Then a launcher the
# Linux packer wrote runs under Wine: the child gets its arguments and exit
# code through, the tree unpacks byte for byte, a second start rewrites
# nothing (the empty file included), and a damaged file is mended; and a Linux
# signing tool signs through --sign-command.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
native="$bin/ormix-onefile"
windows="$bin/ormix-onefile.exe"
[ -x "$native" ] || { echo "FAIL: $native is not built (scripts/build.sh builds it)" >&2; exit 1; }

cd "$work"
mkdir -p "app/data/sub dir" "app/ünï"
cp "$bin/ormix-probe.exe" app/app.exe
cp "$bin/ormix-launcher.exe" app/data/copy.exe
head -c 2500000 /dev/urandom > "app/data/sub dir/noise.bin"
printf 'text\n%.0s' $(seq 1 20000) > app/ünï/many.txt
: > app/data/empty.txt
python3 -c 'import struct,sys
png=b"\x89PNG\r\n\x1a\n"+b"p"*40
sys.stdout.buffer.write(struct.pack("<HHH",0,1,1)+struct.pack("<BBBBHHII",16,16,0,0,1,32,len(png),22)+png)' > one.ico
make_certificate
osslsigncode sign -certs cert.pem -key key.pem -in "$bin/ormix-launcher.exe" \
  -out signed.exe >/dev/null || fail "could not sign a stub"

# options | name
cases=(
  "--level 3|defaults-3"
  "--level 1 --frame-size 1M --no-trailer --threads 2|frames"
  "--level 5 --window-log 20 --threads 0 --icon one.ico|icon"
  "--level 1 --extraction-spec {TEMP}\\elsewhere_{PID}|spec"
  "--level 1 --stub signed.exe|signed-stub"
  "--level 3 --group-size 512K --threads 4|groups-at-once"
)
# Each packer writes to a folder of its own under the same file name: the
# default extraction folder is named after the output's file.
mkdir -p linux windows
for c in "${cases[@]}"; do
  opts="${c%|*}"
  name="${c##*|}"
  # shellcheck disable=SC2086  # the options are words
  "$native" pack app --main app.exe -o "linux/$name.exe" -q $opts 2>"$name-linux.err" \
    || fail "$name: the Linux packer failed: $(cat "$name-linux.err")"
  # shellcheck disable=SC2086
  wine "$windows" pack app --main app.exe -o "windows/$name.exe" -q $opts 2>"$name-windows.err" \
    || fail "$name: the Windows packer failed: $(cat "$name-windows.err")"
  cmp -s "linux/$name.exe" "windows/$name.exe" || fail "$name: the two packers wrote different launchers"
  diff -q "$name-linux.err" <(tr -d '\r' < "$name-windows.err") >/dev/null \
    || fail "$name: different warnings: $(cat "$name-linux.err") / $(cat "$name-windows.err")"
  "$native" list "linux/$name.exe" > "$name-linux.list" || fail "$name: list failed"
  wine "$windows" list "linux/$name.exe" | tr -d '\r' > "$name-windows.list"
  diff -q "$name-linux.list" "$name-windows.list" >/dev/null || fail "$name: the two packers list it differently"
done
# Groups compressed at once write what one after the other writes.
mkdir -p one-at-a-time
"$native" pack app --main app.exe -o one-at-a-time/groups-at-once.exe -q --level 3 --group-size 512K --threads 1 \
  || fail "the Linux packer failed with one thread"
cmp -s linux/groups-at-once.exe one-at-a-time/groups-at-once.exe \
  || fail "groups compressed at once differ from groups compressed one after the other"
grep -q "is signed" signed-stub-linux.err || fail "no warning about the signed stub: $(cat signed-stub-linux.err)"

# The guardrails alike in both builds: each runs in a copy of the same
# folder with the same relative arguments, and gives the same exit status and
# the same lines on standard error (refusals, warnings; -q keeps the
# summary's timing out; no case quotes the system's own words for a failure,
# which differ).
mkdir -p guard/app/bin guard/out guard/ro
cp "$bin/ormix-probe.exe" guard/app/app.exe
python3 -c 'import struct,sys
exe=bytearray(open(sys.argv[1],"rb").read()); pe=struct.unpack_from("<I",exe,0x3C)[0]
struct.pack_into("<H",exe,pe+4,0xAA64); open(sys.argv[2],"wb").write(exe)' guard/app/app.exe guard/app/bin/arm.exe
mkdir -p guard/spelt/D guard/spelt/d guard/clash/A
cp "$bin/ormix-probe.exe" guard/spelt/app.exe
cp "$bin/ormix-probe.exe" guard/clash/app.exe
printf '1' > guard/spelt/D/1
printf '2' > guard/spelt/d/2
printf 'a' > guard/clash/a
printf 'b' > guard/clash/A/b
printf 'an earlier launcher' > guard/ro/old.exe
chmod 444 guard/ro/old.exe
printf '# options\napp --main app.exe\n-o out/r.exe --product-name "open\n' > guard/open.txt
printf 'app --main "./bin/arm.exe" # ARM64\n-o out/rf.exe -q\n' > guard/good.txt
cp -a guard guard-linux
cp -a guard guard-windows
# status | arguments after pack
guards=(
  "0|app --main ./app.exe -o out/x17 -q --level 1"
  "0|app --main app.exe -o out/c.exe -q --level 1 --subsystem Console --execution-level ASINVOKER"
  "0|app --main app.exe -o out/v.exe -q --level 1 --product-name Named"
  "0|@good.txt --level 1"
  "1|app --main app.exe -o app/inside.exe"
  "1|app --main app.exe -o nodir/x16.exe"
  "1|app --main app.exe -o ro/old.exe"
  "1|app --main missing.exe -o out/m.exe"
  "1|spelt --main app.exe -o out/s.exe"
  "1|clash --main app.exe -o out/c.exe"
  "2|@open.txt"
  "2|app --main app.exe -o out/l.exe --execution-level admin"
  "2|app --main app.exe -o out/s.exe --extraction-spec MyTool\\cache"
  "2|app --main app.exe -o out/s.exe --extraction-spec %LOCALAPPDATA%\\MyTool"
  "2|app --main app.exe -o out/s.exe --extraction-spec {TEMP}}x"
)
for g in "${guards[@]}"; do
  want="${g%%|*}"
  args="${g#*|}"
  # shellcheck disable=SC2086  # the arguments are words
  (cd guard-linux && "$native" pack $args >/dev/null 2>../guard.linux.err)
  linux_status=$?
  # shellcheck disable=SC2086
  (cd guard-windows && wine "$windows" pack $args >/dev/null 2>../guard.windows.err)
  windows_status=$?
  [ "$linux_status" -eq "$want" ] && [ "$windows_status" -eq "$want" ] \
    || fail "pack $args: exit status $linux_status (Linux) and $windows_status (Windows), expected $want"
  [ -s guard.linux.err ] || [ "$want" -eq 0 ] || fail "pack $args: no message"
  diff -q guard.linux.err <(tr -d '\r' < guard.windows.err) >/dev/null \
    || fail "pack $args: different messages: $(cat guard.linux.err) / $(cat guard.windows.err)"
done
# An ARM64 main program: both packers take the ARM64 stub beside them and
# write the same bytes.
(cd guard-linux && "$native" pack app --main bin/arm.exe -o out/arm.exe -q --level 1) \
  || fail "the Linux packer failed on an ARM64 main program"
(cd guard-windows && wine "$windows" pack app --main bin/arm.exe -o out/arm.exe -q --level 1) \
  || fail "the Windows packer failed on an ARM64 main program"
cmp -s guard-linux/out/arm.exe guard-windows/out/arm.exe \
  || fail "an ARM64 main program: the two packers wrote different launchers"
"$native" list guard-linux/out/arm.exe > arm.list || fail "an ARM64 main program: list failed"
has arm.list 'machine: ARM64 (machine type 0xaa64)' "an ARM64 main program's launcher"
for side in linux windows; do
  [ "$(cat guard-$side/ro/old.exe)" = "an earlier launcher" ] || fail "$side: the read-only output was replaced"
  [ ! -e guard-$side/app/inside.exe ] || fail "$side: a launcher was written inside the application folder"
done

# A launcher of the Linux packer, started the way a user would.
spec="Z:${work//\//\\}\\unpacked"
"$native" pack app --main app.exe -o run.exe --level 1 --extraction-spec "$spec" -q || fail "packing run.exe"
PROBE_EXIT=77 PROBE_REPORT="Z:${work//\//\\}\\report.txt" wine run.exe "first" "two words" >/dev/null 2>&1
status=$?
[ "$status" -eq 77 ] || fail "the launcher exited with $status, expected 77"
tr -d '\r' < report.txt | grep -qx 'argv.2=two words' || fail "the child's arguments: $(cat report.txt)"
diff -r -x .ormix-index app unpacked >/dev/null || fail "the unpacked tree differs from the packed one"
# A second start rewrites nothing, empty files included (they match too).
before="$(find unpacked -type f -printf '%P %T@\n' | sort)"
sleep 1
wine run.exe >/dev/null 2>&1 || fail "the second start failed"
[ "$(find unpacked -type f -printf '%P %T@\n' | sort)" = "$before" ] || fail "the second start rewrote files"
printf 'X' | dd of="unpacked/data/sub dir/noise.bin" bs=1 seek=1000 conv=notrunc 2>/dev/null
wine run.exe >/dev/null 2>&1 || fail "the start after damage failed"
cmp -s "app/data/sub dir/noise.bin" "unpacked/data/sub dir/noise.bin" || fail "the damaged file was not mended"
"$native" verify run.exe >/dev/null || fail "verify of run.exe failed"

# Signed while packing: the Linux packer runs the sign command through
# /bin/sh, so a Linux signing tool can take {in} and write {out}.
"$native" pack app --main app.exe -o signed-run.exe --level 1 -q \
  --sign-command 'osslsigncode sign -certs cert.pem -key key.pem -in {in} -out {out}' \
  || fail "packing with a sign command failed"
osslsigncode verify -CAfile cert.pem signed-run.exe >/dev/null 2>&1 || fail "the launcher signed while packing does not verify"
# Programs, as a linker writes them: 0777 less the umask, signed or not.
want_mode="$(printf '%o' $((0777 & ~$(umask))))"
for launcher in run.exe signed-run.exe; do
  [ "$(stat -c %a "$launcher")" = "$want_mode" ] || fail "$launcher has mode $(stat -c %a "$launcher"), not $want_mode"
done
"$native" verify signed-run.exe | grep -q ", signed (a certificate table of" || fail "verify does not see the signature"
"$native" extract run.exe extracted >/dev/null || fail "extract of run.exe failed"
diff -r app extracted >/dev/null || fail "the extracted tree differs from the packed one"

finish "native packer"
