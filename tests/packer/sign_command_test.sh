#!/usr/bin/env bash
# The sign command receives paths, never runs them: for outputs whose
# folders and names hold what /bin/sh or cmd.exe would read as commands,
# quoting or variables, the tool gets the exact path of the launcher to
# sign (in the packer's private folder beside the output) and nothing else
# runs, also when a placeholder stands inside a longer word, quoted or not;
# both packers, the Linux one through /bin/sh, the Windows one under Wine
# through cmd.exe. A failing command's output is shown, its command line
# not when it may hold a secret (every shape of one, and a command refused
# for want of {in}); a failed or interrupted signing leaves nothing behind.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
native="$bin/ormix-onefile"
windows="$bin/ormix-onefile.exe"
[ -x "$native" ] || { echo "FAIL: $native is not built (scripts/build.sh builds it)" >&2; exit 1; }

cd "$work"
mkdir -p app
cp "$bin/ormix-probe.exe" app/app.exe
pack_opts=(--main app.exe --level 1 --threads 0 -q --extraction-spec '{TEMP}\signed-names')

# Only the launchers are left in `out`: no private folder, no temporary file.
only_launchers() {  # description, expected file names...
  local what="$1"; shift
  local got; got="$(cd out && find . -mindepth 1 -printf '%P\n' | sort)"
  local want; want="$(printf '%s\n' "$@" | sort)"
  [ "$got" = "$want" ] || fail "$what: left in the output folder: $got"
}

# Each packer with a folder and a name that would run a command; the tool
# records the path it got.
check_names() {  # packer description, folder, sign command, names...
  local who="$1" folder="$2" command="$3"; shift 3
  rm -rf out && mkdir -p "out/$folder"
  local name got digits
  for name in "$@"; do
    rm -f got.txt
    run 0 "$who, '$name'" "${packer_cmd[@]}" pack app "${pack_opts[@]}" -o "out/$folder/$name" \
      --sign-command "$command"
    got="$(tr -d '\r' < got.txt 2>/dev/null | sed 's/ *$//')"
    # out/FOLDER/ormix-sign.<32 hex digits>/launcher.exe; from cmd's echo
    # in double quotes, with a backslash before the file name.
    digits="${got#\"}"
    digits="${digits#"out/$folder/ormix-sign."}"
    digits="${digits%\"}"
    digits="${digits%launcher.exe}"
    [[ "$digits" =~ ^[0-9a-f]{32}[/\\]$ ]] || fail "$who, '$name': the tool got '$got'"
    [ -f "out/$folder/$name" ] || fail "$who, '$name': no launcher"
  done
  [ ! -e pwned ] && [ ! -e out/pwned ] && [ ! -e "out/$folder/pwned" ] || fail "$who: a name ran a command"
  local expected=("$folder") n
  for n in "$@"; do expected+=("$folder/$n"); done
  only_launchers "$who" "${expected[@]}"
}

packer_cmd=("$native")
check_names "Linux packer" 'in $(touch pwned) "q" `touch pwned` %OS% ^!' \
  'printf "%s\n" {in} > got.txt && cp "{in}" {out}' \
  'My App $(touch pwned) $HOME.exe' 'quote " in it.exe' 'back`touch pwned`tick.exe' \
  '%OS% caret^ bang! semi; amp & pipe |.exe' "single ' quote.exe"
# Windows names hold no '"' or '|'.
packer_cmd=(wine "$windows")
check_names "Windows packer" 'in $(echo x) `echo x` ^! & (p);' \
  'echo {in}> got.txt & copy /b {in} {out} > NUL' \
  'My App $(echo x) %OS% %PATH%.exe' 'caret^ bang! amp & semi;.exe' 'back`echo x`tick (paren).exe'

# A placeholder inside a longer word, quoted every way a command may quote
# it: the tool gets that word whole, with the exact path in it, whatever the
# output's folder holds (blanks, a glob, '&').
check_word() {  # packer description, folder, what the tool prints before the path, sign command
  local who="$1" folder="$2" prefix="$3" command="$4" got rest
  rm -rf out && mkdir -p "out/$folder"
  rm -f got.txt
  run 0 "$who: $command" "${packer_cmd[@]}" pack app "${pack_opts[@]}" -o "out/$folder/w.exe" \
    --sign-command "$command"
  got="$(tr -d '\r' < got.txt 2>/dev/null | sed 's/ *$//')"
  rest="${got#"${prefix}out/$folder/ormix-sign."}"
  [[ "$rest" =~ ^[0-9a-f]{32}[/\\]launcher\.exe\"?$ ]] || fail "$who, $command: the tool got '$got'"
}
packer_cmd=("$native")
for command in 'printf "%s\n" --in={in} > got.txt' 'printf "%s\n" "--in={in}" > got.txt' \
  "printf '%s\n' '--in={in}' > got.txt" 'printf "%s\n" "$(printf %s "--in={in}")" > got.txt'; do
  check_word "Linux packer" 'a  b* [c]' '--in=' "$command"
done
packer_cmd=(wine "$windows")
check_word "Windows packer" 'R&D  x' '"/in:' 'echo "/in:{in}"> got.txt'
check_word "Windows packer" 'R&D  x' '/in:"' 'echo /in:{in}> got.txt'

# Every shape of a secret: a failing command's output is shown, its line
# never; and a command refused for want of {in} is not shown either.
secrets=(
  'SIGN_PASS=hunter2 false {in}'
  'false --pin hunter2 {in}'
  'false -kvs hunter2 {in}'
  'false --token=hunter2 {in}'
  'false "pkcs11:token=t;pin-value=hunter2" {in}'
  'false -PW hunter2 {in}'
  'false {in};-pass hunter2; false'
)
rm -rf out && mkdir out
for command in "${secrets[@]}"; do
  run 1 "a secret: $command" "$native" pack app "${pack_opts[@]}" -o out/s.exe --sign-command "$command"
  has "$work/err.txt" "the sign command failed (exit status 1) (its command line is not shown" "$command"
  lacks "$work/all.txt" "hunter2" "a failing command's secret: $command"
done
for packer_cmd in "$native" "wine $windows"; do
  # shellcheck disable=SC2086  # "wine PACKER" is two words
  run 2 "no {in}, with a password ($packer_cmd)" $packer_cmd pack app "${pack_opts[@]}" -o out/s.exe \
    --sign-command 'osslsigncode sign -pkcs12 c.pfx -pass hunter2 -in x -out y'
  has "$work/err.txt" "this one has no {in} (its command line is not shown" "no {in} ($packer_cmd)"
  lacks "$work/all.txt" "hunter2" "a refused command's password ($packer_cmd)"
done

# A failing tool: its output shown, its command line not when it holds a
# password option, and nothing left behind.
rm -rf out && mkdir out
run 1 "a failing tool with a password" "$native" pack app "${pack_opts[@]}" -o out/fails.exe \
  --sign-command 'echo no certificate here; exit 3; tool -pass hunter2 {in}'
has "$work/err.txt" "no certificate here" "a failing tool's output"
has "$work/err.txt" "the sign command failed (exit status 3) (its command line is not shown" "the failure"
lacks "$work/all.txt" "hunter2" "a failing tool's command line"
run 1 "a failing tool on Windows" wine "$windows" pack app "${pack_opts[@]}" -o out/fails.exe \
  --sign-command 'echo no certificate here & signtool sign /p hunter2 {in} 2>NUL & exit /b 3'
has "$work/err.txt" "no certificate here" "a failing tool's output on Windows"
lacks "$work/all.txt" "hunter2" "a failing tool's command line on Windows"
run 1 "a failing tool without a password" "$native" pack app "${pack_opts[@]}" -o out/fails.exe \
  --sign-command 'exit 4 # {in}'
has "$work/err.txt" "the sign command failed (exit status 4): exit 4 # {in}" "a failure's command line"
only_launchers "failing tools"

# Ctrl+C while the tool runs: the packer removes what it made and ends as
# an interrupted program does.
# (Job control on: a background job of a script would ignore SIGINT.)
set -m
"$native" pack app "${pack_opts[@]}" -o out/interrupted.exe --sign-command 'sleep 5 # {in}' &
packer_pid=$!
set +m
for _ in $(seq 1 100); do
  compgen -G "out/ormix-sign.*/launcher.exe" >/dev/null && break
  sleep 0.1
done
compgen -G "out/ormix-sign.*/launcher.exe" >/dev/null || fail "the signing never started"
kill -INT "$packer_pid"
wait "$packer_pid"
status=$?
[ "$status" -eq 130 ] || fail "the interrupted packer exited with $status, expected 130"
only_launchers "an interrupted signing"

finish "sign command"
