#!/usr/bin/env bash
# Runs `wine PROGRAM ARGS...` for a test, telling a process that Wine failed
# to bring up from one that ran and failed:
#
#   wine_start.sh [--prints-first] [--wine COMMAND... --] PROGRAM [ARG]...
#
# --wine names the Wine to run instead of `wine`, with its own words (the
# ARM64 tree's is `scripts/wine-arm64 wine64`, the arm64 Wine in its root).
#
# On a busy machine Wine now and then loses a process before its code runs
# (it could not map the address ranges it needs: status 1, and nothing said
# while Wine's messages are off) or while it runs, when the process loses its
# connection to Wine's server.
# Such a run is Wine's failure, not the program's, and is run again, at
# most twice, each retry noted on standard error (the test's output), or
# appended to the file $ORMIX_WINE_NOTES when set (a shell test's own
# standard error, where the command's may be a file the test compares). Every other outcome, a failure included, is the
# program's and returned at once with its exit status and output.
#
# What counts as Wine's failure:
# - Wine's client library said so on standard error ("wine client error:");
# - Wine said it could not set the process up ("wine: failed to ..." on its
#   virtual memory channel). With the tests' WINEDEBUG=-all that channel's
#   errors are let through for the check, and kept off the program's
#   standard error;
# - with --prints-first (a program that writes to standard output before
#   anything else it does, as every googletest program does): it ended
#   without a byte on standard output, so its code never ran.
# A run that Wine lost every time never passes, whatever status Wine gave it
# (0 seen).
#
# ctest runs the googletest programs through this script with --prints-first
# (their emulator); the shell tests call it through the `wine` function of
# shell_checks.sh.
set -uo pipefail

# At most this many runs after the first.
retries=2
prints_first=0
if [ "${1:-}" = "--prints-first" ]; then
  prints_first=1
  shift
fi
wine_command=(wine)
if [ "${1:-}" = "--wine" ]; then
  shift
  wine_command=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do wine_command+=("$1"); shift; done
  shift || true
  [ ${#wine_command[@]} -gt 0 ] || wine_command=(wine)
fi
[ $# -gt 0 ] || { echo "usage: wine_start.sh [--prints-first] [--wine COMMAND... --] PROGRAM [ARG]..." >&2; exit 64; }

note() {
  if [ -n "${ORMIX_WINE_NOTES:-}" ]; then echo "$1" >> "$ORMIX_WINE_NOTES"; else echo "$1" >&2; fi
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Wine's messages of its own set-up, when the caller has all of Wine's off.
own_errors='^([0-9a-f]+:)?err:virtual:'
if [ "${WINEDEBUG:-}" = "-all" ]; then
  export WINEDEBUG="-all,err+virtual"
  hide() { grep -Ev --line-buffered "$own_errors"; }
else
  hide() { cat; }
fi

run_once() {
  if [ "$prints_first" -eq 1 ]; then
    # Both streams pass through as they come (ctest reads them until the
    # last process holding them ends, as it would without this script), and
    # a copy of each is kept.
    local out err out_copy err_copy status
    exec {out}> >(tee "$scratch/out")
    out_copy=$!
    exec {err}> >(tee "$scratch/err" | hide >&2)
    err_copy=$!
    "${wine_command[@]}" "$@" >&"$out" 2>&"$err" {out}>&- {err}>&-
    status=$?
    exec {out}>&- {err}>&-
    wait "$out_copy" "$err_copy"
    return "$status"
  fi
  # Standard error through a file, copied once the program ended: a pipe
  # would be held open by whatever Wine starts in the background (its
  # services, when the test starts a Wine server of its own).
  "${wine_command[@]}" "$@" 2>"$scratch/err"
  local status=$?
  hide < "$scratch/err" >&2
  return "$status"
}

for ((attempt = 0; ; attempt++)); do
  : > "$scratch/out"
  run_once "$@"
  status=$?
  why=""
  if grep -q "^wine client error:" "$scratch/err"; then
    why="the process lost its connection to Wine's server"
  elif grep -Eq "${own_errors}.*wine: failed to" "$scratch/err"; then
    why="Wine could not set the process up ($(grep -Eo 'wine: failed to.*' "$scratch/err" | head -n1))"
  elif [ "$prints_first" -eq 1 ] && [ ! -s "$scratch/out" ]; then
    why="the program ended with status $status before it printed anything"
  fi
  if [ -z "$why" ] || [ "$attempt" -ge "$retries" ]; then
    if [ -n "$why" ] && [ "$status" -eq 0 ]; then
      note "wine_start: $why, again after $retries retries: failing"
      exit 1
    fi
    exit "$status"
  fi
  note "[wine retry $((attempt + 1)) of $retries] $why: $*"
  sleep 0.2
done
