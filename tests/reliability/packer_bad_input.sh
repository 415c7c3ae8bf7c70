#!/usr/bin/env bash
# Bad input to the packer that only the Linux side of a build pipeline can
# make, run through scripts/ormix-onefile as a pipeline would. Every case must
# end with exit status 1, an "ormix-onefile: error:" line that says why, and
# no output (whole or half-written) left behind.
#
#   packer_bad_input.sh names      names the launcher could not create on
#                                  Windows, a folder link that loops
#   packer_bad_input.sh restricted an output on a read-only and on a full
#                                  file system (small tmpfs mounts), and a
#                                  file the packer has no right to read (run
#                                  as another user, in a Wine prefix of its
#                                  own); these need root to set up: exit 77,
#                                  skipped, where that is refused
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
wrapper="$root/scripts/ormix-onefile"
bin="${ORMIX_BUILD_DIR:-$root/build}/bin"
# Each packer run is over in seconds; one that goes on is a hang.
run_limit=120
work="$(mktemp -d)"
mounted=()
# The user that packs a file it may not read, and its Wine prefix.
other_uid=65534
other_prefix=""
as_other=(setpriv --reuid="$other_uid" --regid="$other_uid" --clear-groups
          env HOME="$work/other" WINEPREFIX="$work/other/prefix")
cleanup() {
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  [ -z "$other_prefix" ] || "${as_other[@]}" wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A small application: the probe as app.exe and a data file.
make_app() {
  mkdir -p "$1/data"
  cp "$bin/ormix-probe.exe" "$1/app.exe"
  echo "fine" > "$1/data/ok.txt"
}

# What a folder holds: names, sizes and modification times.
entries() { find "$1" -mindepth 1 -printf '%P %s %T@\n' 2>&1 | sort; }

# expect_refusal WHAT FRAGMENT OUTPUT APP_DIR [RUNNER...]: packs APP_DIR into
# OUTPUT (through RUNNER, when given) and checks the refusal; OUTPUT's folder
# must hold afterwards what it held before.
expect_refusal() {
  local what="$1" fragment="$2" output="$3" app="$4"
  shift 4
  local out_dir; out_dir="$(dirname "$output")"
  local before; before="$(entries "$out_dir")"
  timeout "$run_limit" "$@" "$wrapper" pack "$app" --main app.exe -o "$output" --level 1 \
    >"$work/out.txt" 2>"$work/err.txt"
  local status=$? failed_before=$failures
  if [ "$status" -eq 124 ]; then
    fail "$what: the packer still ran after ${run_limit} s"
    return
  fi
  [ "$status" -eq 1 ] || fail "$what: exit status $status, expected 1; stderr: $(cat "$work/err.txt")"
  grep -qF "ormix-onefile: error: " "$work/err.txt" || fail "$what: no error line: $(cat "$work/err.txt")"
  grep -qF -- "$fragment" "$work/err.txt" || fail "$what: stderr lacks '$fragment': $(cat "$work/err.txt")"
  [ "$(entries "$out_dir")" = "$before" ] || fail "$what: the output folder changed: $(ls -la "$out_dir")"
  [ "$failures" -ne "$failed_before" ] || echo "refused, as it should: $what: $(tail -n 1 "$work/err.txt" | cut -c1-200)"
}

check_names() {
  local bad_char="the name holds a character that Windows file names cannot hold"
  local device="is a device name on Windows"
  local dropped="ends in a dot or a space, which Windows drops"
  # name below the app folder | what stderr must say
  local cases=(
    "data/a:b.txt|$bad_char"
    "data/q?.txt|$bad_char"
    "data/star*.txt|$bad_char"
    "data/lt<gt>.txt|$bad_char"
    "data/pipe|x.txt|$bad_char"
    "data/quote\".txt|$bad_char"
    "data/$(printf 'ctl\001').txt|$bad_char"
    "data/back\\slash.txt|its name holds a backslash"
    "data/trail.|$dropped"
    "data/trail |$dropped"
    "data/trail./f.txt|$dropped"
    "data/CON|$device"
    "data/aux|$device"
    "data/nul.txt|$device"
    "data/com1.log|$device"
    "data/lpt9|$device"
    "data/Prn .txt|$device"
    "aux/f.txt|$device"
  )
  local i=0 c name fragment app
  for c in "${cases[@]}"; do
    name="${c%|*}"
    fragment="${c##*|}"
    app="$work/names$i"
    i=$((i + 1))
    make_app "$app"
    mkdir -p "$(dirname "$app/$name")"
    echo "content" > "$app/$name"
    mkdir -p "$work/out$i"
    expect_refusal "a file named '$name'" "$fragment" "$work/out$i/Out.exe" "$app"
  done
  # A link to a folder above: the walk must stop, not run forever.
  make_app "$work/loop"
  ln -s .. "$work/loop/data/up"
  mkdir -p "$work/out-loop"
  expect_refusal "a folder link that loops" "cannot list the folder" "$work/out-loop/Out.exe" "$work/loop"
}

# mount_tmpfs DIR OPTIONS: false when this system doesn't let us.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "$2" tmpfs "$1" 2>/dev/null || return 1
  mounted+=("$1")
}

check_restricted() {
  if ! mount_tmpfs "$work/probe-mount" size=64k; then
    echo "skipped: can't mount a tmpfs here (needs root)"
    exit 77
  fi
  # A file without read rights stops only a packer that isn't root.
  chmod 755 "$work"
  mkdir -p "$work/other" "$work/out-other"
  chown "$other_uid" "$work/other" "$work/out-other"
  other_prefix="$work/other/prefix"
  if ! "${as_other[@]}" wineboot -i >/dev/null 2>&1; then
    echo "skipped: can't run Wine as user $other_uid here"
    exit 77
  fi
  make_app "$work/unreadable"
  echo "secret" > "$work/unreadable/data/secret.txt"
  chmod 000 "$work/unreadable/data/secret.txt"
  expect_refusal "a file the packer may not read" "cannot read '" "$work/out-other/Out.exe" \
    "$work/unreadable" "${as_other[@]}"
  grep -qF 'secret.txt' "$work/err.txt" || fail "the refusal doesn't name secret.txt: $(cat "$work/err.txt")"

  make_app "$work/app"
  # Big enough that the attached data can't be squeezed into a few blocks.
  head -c $((512 * 1024)) /dev/urandom > "$work/app/data/noise.bin"

  mount_tmpfs "$work/ro" ro,size=4m
  expect_refusal "an output on a read-only file system" "cannot write the launcher" "$work/ro/Out.exe" "$work/app"

  mount_tmpfs "$work/ro-old" size=4m
  echo "an earlier launcher" > "$work/ro-old/Out.exe"
  mount -o remount,ro "$work/ro-old"
  expect_refusal "an earlier output on a read-only file system" "cannot write the launcher" \
    "$work/ro-old/Out.exe" "$work/app"
  [ "$(cat "$work/ro-old/Out.exe")" = "an earlier launcher" ] || fail "the earlier output changed"

  # Too small for the stub itself, then room for the stub but not for its
  # attached data; the second one with an earlier output in place. The
  # system's own words for a full disk: Linux's when the wrapper runs the
  # packer built for Linux, Windows' (as Wine gives them) otherwise.
  local disk_full="(error 112)"
  [ -n "${ORMIX_ONEFILE_EXE:-}" ] || [ ! -x "$bin/ormix-onefile" ] || disk_full="No space left on device (error 28)"
  mount_tmpfs "$work/tiny" size=64k
  expect_refusal "an output on a full file system (the stub can't be copied)" "$disk_full" \
    "$work/tiny/Out.exe" "$work/app"
  local stub_kib=$(( $(stat -c %s "$bin/ormix-launcher.exe") / 1024 ))
  mount_tmpfs "$work/full" size=$((stub_kib + 64))k
  echo "an earlier launcher" > "$work/full/Out.exe"
  expect_refusal "an output on a full file system (the attached data doesn't fit)" \
    "$disk_full" "$work/full/Out.exe" "$work/app"
  [ "$(cat "$work/full/Out.exe")" = "an earlier launcher" ] || fail "the earlier output changed"
}

case "${1:-}" in
  names) check_names ;;
  restricted) check_restricted ;;
  *) echo "usage: packer_bad_input.sh names|restricted" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "packer bad input: all checks passed"
exit $((failures > 0))
