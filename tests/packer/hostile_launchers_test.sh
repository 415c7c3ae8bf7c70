#!/usr/bin/env bash
# list, verify and extract on launchers from a stranger, with both builds
# of the packer (for Linux, and for Windows under Wine): names that Windows
# would resolve to somewhere else, or to a device, fail verify and make
# extract write nothing, a file outside the folder included, and so do
# names that Windows takes for one file or for a file and a folder; on Linux a
# symbolic link found below the folder is not followed; and control
# characters, bidirectional controls and zero-width characters in names,
# the extraction spec and the version strings are shown escaped, never
# sent to the terminal. The launchers with names that
# `pack` refuses are made by ormix-test-hostile-launcher (the format's own
# writer and the image writer).
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
native="$bin/ormix-onefile"
windows="$bin/ormix-onefile.exe"
maker="$bin/ormix-test-hostile-launcher"
stub="$bin/ormix-launcher.exe"
for p in "$native" "$maker"; do
  [ -x "$p" ] || { echo "FAIL: $p is not built (scripts/build.sh builds it)" >&2; exit 1; }
done
cd "$work"

# packer BUILD ARGS...: one of the two builds, with output as a pipe gets it.
packer() {
  local build="$1"; shift
  if [ "$build" = linux ]; then
    "$native" "$@"
  else
    wine "$windows" "$@" | tr -d '\r'
    return "${PIPESTATUS[0]}"
  fi
}

# What a folder holds: names, kinds, sizes, times and link targets.
snapshot() { find "$1" -printf '%P %y %s %T@ %l\n' | sort; }

# Any C0 control but the line end, DEL, a C1 control (UTF-8 C2 80-9F), a
# bidirectional control or a zero-width character (in UTF-8: U+200B-U+200F,
# U+202A-U+202E, U+2060-U+2064, U+2066-U+2069, U+061C, U+180E, U+FEFF).
raw_controls() {
  LC_ALL=C grep -naP '[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\x8b-\x8f\xaa-\xae]|\xe2\x81[\xa0-\xa4\xa6-\xa9]|\xd8\x9c|\xe1\xa0\x8e|\xef\xbb\xbf' "$1"
}

dropped="a part of the name ends in a dot or a space, which Windows drops"
device="a part of the name is a device name on Windows"
bad_char="the name holds a character that Windows file names cannot hold"
# record name | what verify and extract say
cases=(
  '...\evil.txt|'"$dropped"
  'a\....\evil.txt|'"$dropped"
  '.. \evil.txt|'"$dropped"
  '.\evil.txt|'"$dropped"
  '..\evil.txt|the name has a '"'..'"' component'
  'a.|'"$dropped"
  'a |'"$dropped"
  'CON|'"$device"
  'sub\nul.txt|'"$device"
  'COM1.log|'"$device"
  'lpt²|'"$device"
  'Aux .txt|'"$device"
  'x:y|the name starts with a drive'
  'sub\a:stream|'"$bad_char"
  $'esc\e]0;TITLE\a.txt|'"$bad_char"
)
i=0
for c in "${cases[@]}"; do
  name="${c%|*}"
  says="${c##*|}"
  i=$((i + 1))
  mkdir -p "case$i/x"
  # The first record is fine: extract must not write it either.
  "$maker" "$stub" "case$i/l.exe" app.exe "$name" || { fail "could not make the launcher for '$name'"; continue; }
  for build in linux windows; do
    what="$build, a record named '$name'"
    rm -rf "case$i/x"
    mkdir -p "case$i/x"
    echo untouched > "case$i/x/evil.txt"
    before="$(snapshot "case$i")"
    run 1 "$what: verify" packer "$build" verify "case$i/l.exe"
    has "$work/err.txt" "record 2 (" "$what: verify"
    has "$work/err.txt" "$says" "$what: verify"
    run 1 "$what: extract" packer "$build" extract "case$i/l.exe" "case$i/x/dest"
    has "$work/err.txt" "$says" "$what: extract"
    [ "$(snapshot "case$i")" = "$before" ] || fail "$what: extract changed the disk: $(snapshot "case$i")"
    ! raw_controls "$work/all.txt" >/dev/null || fail "$what: raw control characters in: $(cat -v "$work/all.txt")"
  done
done
has "$work/err.txt" 'record 2 (esc<U+001B>]0;TITLE<U+0007>.txt)' "the name with controls, in verify's label"

# Names that Windows takes for one, by pack's rules: verify fails naming
# both records, extract writes nothing (no merged pair, no first file).
# first name | second name | what verify and extract say
collisions=(
  'a.txt|a.txt|record 2 (a.txt) and record 3 (a.txt) have the same name'
  'X.txt|x.txt|record 2 (X.txt) and record 3 (x.txt) differ only in case: on Windows they are one file'
  'É.txt|é.txt|record 2 (É.txt) and record 3 (é.txt) differ only in case'
  'D\1|d\2|record 2 (D\1) and record 3 (d\2) spell one folder two ways ('"'D', 'd'"')'
  'a|A\b|record 2 (a) is a file where record 3 (A\b) needs the folder '"'A'"
  'a\b|A|record 2 (a\b) needs the folder '"'a'"' where record 3 (A) is a file'
)
for c in "${collisions[@]}"; do
  IFS='|' read -r first second says <<<"$c"
  rm -rf pair && mkdir pair
  "$maker" "$stub" pair.exe app.exe "$first" "$second" || { fail "could not make the launcher for '$c'"; continue; }
  for build in linux windows; do
    run 1 "$build, '$first' and '$second': verify" packer "$build" verify pair.exe
    has "$work/err.txt" "$says" "$build, '$first' and '$second': verify"
    run 1 "$build, '$first' and '$second': extract" packer "$build" extract pair.exe pair/dest
    has "$work/err.txt" "$says" "$build, '$first' and '$second': extract"
    [ -z "$(ls -A pair)" ] || fail "$build, '$first' and '$second': extract wrote $(find pair)"
  done
done

# Links below the folder, to a folder and to a file outside it: the names
# are fine, so verify passes, but extract writes nothing.
"$maker" "$stub" links.exe app.exe 'sub\f.txt' 'link.txt' || fail "could not make links.exe"
mkdir -p links/dest links/outside
echo untouched > links/outside.txt
ln -s ../outside links/dest/sub
ln -s ../outside.txt links/dest/link.txt
run 0 "linux, links: verify" packer linux verify links.exe
# link | record | what the link leads to
for c in "sub|2 (sub\\f.txt)|a folder outside" "link.txt|3 (link.txt)|a file outside"; do
  IFS='|' read -r link record what <<<"$c"
  before="$(snapshot links)"
  run 1 "linux, a link to $what: extract" packer linux extract links.exe links/dest
  has "$work/err.txt" "record $record: '$work/links/dest/$link' is a symbolic link, which extract does not follow" \
    "linux, a link to $what"
  [ "$(snapshot links)" = "$before" ] || fail "linux, a link to $what: extract changed the disk: $(snapshot links)"
  rm "links/dest/$link"
done

# Control characters in what list shows: names (which list does not
# check), the extraction spec and a version string.
"$maker" "$stub" controls.exe app.exe $'esc\e]0;TITLE\a.txt' $'csi\xc2\x9b31m.txt' $'del\x7f.txt' $'nl\nfake.txt' \
  $'invoice\u202etxt.exe' $'zero\u200bwidth.txt' $'\u2066iso\u2069 \u200e\u200f\u061c.txt' $'\ufeffbom\u2060.txt' \
  || fail "could not make controls.exe"
mkdir -p app
cp "$bin/ormix-probe.exe" app/app.exe
run 0 "packing with controls in the spec and the product name" "$native" pack app --main app.exe -o spec.exe \
  --level 1 -q --extraction-spec $'{TEMP}\\t\e]0;TITLE\a' --product-name $'p\e]0;TITLE\a\xc2\x9b'
for build in linux windows; do
  run 0 "$build: list of controls.exe" packer "$build" list controls.exe
  for shown in 'esc<U+001B>]0;TITLE<U+0007>.txt' 'csi<U+009B>31m.txt' 'del<U+007F>.txt' 'nl<U+000A>fake.txt' \
    'invoice<U+202E>txt.exe' 'zero<U+200B>width.txt' '<U+2066>iso<U+2069> <U+200E><U+200F><U+061C>.txt' \
    '<U+FEFF>bom<U+2060>.txt'; do
    has "$work/out.txt" "  $shown" "$build: list of controls.exe"
  done
  ! raw_controls "$work/all.txt" >/dev/null || fail "$build: list shows raw controls: $(cat -v "$work/all.txt")"
  run 0 "$build: list of spec.exe" packer "$build" list spec.exe
  has "$work/out.txt" 'extraction spec: {TEMP}\t<U+001B>]0;TITLE<U+0007>' "$build: list of spec.exe"
  has "$work/out.txt" 'ProductName: p<U+001B>]0;TITLE<U+0007><U+009B>' "$build: list of spec.exe"
  ! raw_controls "$work/all.txt" >/dev/null || fail "$build: list shows raw controls: $(cat -v "$work/all.txt")"
done

finish "hostile launchers"
