#!/usr/bin/env bash
# wine_start.sh against a stand-in `wine` that plays each way a run can end:
# a run Wine lost is run again (at most twice, each retry noted) and the
# next outcome returned; a program's own failure is returned at once, output
# and status as they came; a run Wine lost every time never passes.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The stand-in plays the outcomes listed in $work/plan, one line a run:
# "lost" (Wine's client error on standard error, status 0), "unmapped"
# (Wine's own set-up failed: its message, status 1), "silent N" (nothing
# printed, status N), "ran N" (output on both streams, status N). It notes
# the WINEDEBUG it got.
mkdir "$work/path"
cat > "$work/path/wine" <<'EOF'
#!/usr/bin/env bash
read -r outcome status < <(sed -n 1p "$PLAN")
sed -i 1d "$PLAN"
echo "$*" >> "$PLAN.runs"
echo "$WINEDEBUG" >> "$PLAN.debug"
case "$outcome" in
  lost) echo "wine client error:3c: write: Bad file descriptor" >&2; exit 0 ;;
  unmapped) echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2; exit 1 ;;
  silent) exit "$status" ;;
  ran) echo "out of the program"; echo "err of the program" >&2; exit "$status" ;;
esac
EOF
chmod +x "$work/path/wine"

# name | plan (runs separated by ",") | options | expected status | runs | notes
cases=(
  "lost once, then ran|lost,ran 7||7|2|1"
  "lost three times never passes|lost,lost,lost||1|3|3"
  "Wine could not set it up, then ran|unmapped,ran 4||4|2|1"
  "googletest Wine could not set up, then ran|unmapped,ran 0|--prints-first|0|2|1"
  "a real failure|ran 3,ran 0||3|1|0"
  "a real failure with nothing printed|silent 5,ran 0||5|1|0"
  "googletest never started, then ran|silent 1,ran 0|--prints-first|0|2|1"
  "googletest silent with status 0 never passes|silent 0,silent 0,silent 0|--prints-first|1|3|3"
  "googletest failing after printing|ran 1,ran 0|--prints-first|1|1|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name plan options want_status want_runs want_notes <<< "$c"
  tr ',' '\n' <<< "$plan" > "$work/plan"
  rm -f "$work/plan.runs" "$work/plan.debug" "$work/notes"
  # shellcheck disable=SC2086  # the options are words
  PATH="$work/path:$PATH" PLAN="$work/plan" ORMIX_WINE_NOTES="$work/notes" WINEDEBUG=-all \
    bash "$here/wine_start.sh" $options prog.exe "an arg" >"$work/out" 2>"$work/err"
  status=$?
  runs=$(wc -l < "$work/plan.runs")
  notes=$(cat "$work/notes" 2>/dev/null | wc -l)
  [ "$status" -eq "$want_status" ] || fail "$name: status $status, expected $want_status"
  [ "$runs" -eq "$want_runs" ] || fail "$name: $runs runs, expected $want_runs"
  [ "$notes" -eq "$want_notes" ] || fail "$name: $notes notes, expected $want_notes: $(cat "$work/notes")"
  grep -qx "prog.exe an arg" "$work/plan.runs" || fail "$name: the arguments did not reach wine: $(cat "$work/plan.runs")"
  # Wine's set-up errors are let through for the check, and only for it.
  [ "$(sort -u "$work/plan.debug")" = "-all,err+virtual" ] || fail "$name: wine got WINEDEBUG $(sort -u "$work/plan.debug")"
  ! grep -q "err:virtual" "$work/err" || fail "$name: Wine's own message reached the program's standard error"
  # The outcome returned is the last run's, its output with it.
  if [[ "$(tr ',' '\n' <<< "$plan" | sed -n "${runs}p")" == ran* ]]; then
    grep -qx "out of the program" "$work/out" || fail "$name: the program's output is lost: $(cat "$work/out")"
    grep -qx "err of the program" "$work/err" || fail "$name: the program's errors are lost: $(cat "$work/err")"
  fi
done
# A caller's own WINEDEBUG is left as it is, Wine's messages with it.
printf 'unmapped\nran 0\n' > "$work/plan"
rm -f "$work/plan.debug"
PATH="$work/path:$PATH" PLAN="$work/plan" ORMIX_WINE_NOTES="$work/notes" WINEDEBUG=err+all \
  bash "$here/wine_start.sh" prog.exe >/dev/null 2>"$work/err"
[ "$(sort -u "$work/plan.debug")" = "err+all" ] || fail "a caller's WINEDEBUG was changed: $(cat "$work/plan.debug")"
grep -q "err:virtual" "$work/err" || fail "Wine's message was kept from a caller who asked for it"
# Without a notes file the notes go to standard error.
printf 'lost\nran 0\n' > "$work/plan"
PATH="$work/path:$PATH" PLAN="$work/plan" bash "$here/wine_start.sh" prog.exe >/dev/null 2>"$work/err"
grep -q "^\[wine retry 1 of 2\] the process lost its connection to Wine's server: prog.exe" "$work/err" \
  || fail "no retry note on standard error: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "wine start: all checks passed"
exit $((failures > 0))
