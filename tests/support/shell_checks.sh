# What the shell tests share, sourced first thing:
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
# where the sources ($root), the build's programs ($bin) and the packer
# wrapper ($packer) are; a scratch folder ($work) removed on exit; checks
# that count failures rather than stop at the first; a throwaway signing
# certificate; a test's skip where a fetched application is missing; the
# closing line and exit status; and `wine`, which tells Wine's own failures
# to run a program from the program's.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${ORMIX_BUILD_DIR:-$root/build}/bin"
packer="$root/scripts/ormix-onefile"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# Every `wine` of a shell test goes through wine_start.sh, which runs again a
# program that Wine lost (saying so) and returns every other outcome as it
# came. Its notes go to the test's own standard error, opened anew by path,
# since the command's own may be a file that the test compares.
export ORMIX_WINE_NOTES="/proc/$$/fd/2"
wine() { bash "$root/tests/support/wine_start.sh" "$@"; }

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs a command with its output in $work/out.txt and $work/err.txt (both
# in $work/all.txt) and checks its exit status.
run() {  # expected status, description, command...
  local want="$1" what="$2"; shift 2
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  cat "$work/out.txt" "$work/err.txt" > "$work/all.txt"
  [ "$got" -eq "$want" ] || fail "$what: exit status $got, expected $want; $(cat "$work/all.txt")"
}

has() {  # file, text, description
  grep -qF -- "$2" "$1" || fail "$3: no '$2' in: $(cat "$1")"
}

lacks() {  # file, text, description
  ! grep -qF -- "$2" "$1" || fail "$3: unexpected '$2' in: $(cat "$1")"
}

# key.pem and cert.pem in the current folder: a self-signed code-signing
# certificate that lives two days, made for this run alone.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=ormix-onefile test signer" >/dev/null 2>&1 || fail "openssl could not make a certificate"
}

# Skips the test (status 77, saying why) unless the application a setup
# script fetched is in place: FOLDER.unavailable holds why the fetch failed,
# FOLDER/FILE must be there, and REASON says where it comes from.
need_fetched_app() {  # folder, file, reason when the file is missing
  if [ -f "$1.unavailable" ]; then
    echo "skipped: $(cat "$1.unavailable")"
    exit 77
  fi
  [ -f "$1/$2" ] || { echo "skipped: $3"; exit 77; }
}

finish() {  # the test's name
  [ "$failures" -eq 0 ] && echo "$1: all checks passed"
  exit $((failures > 0))
}
