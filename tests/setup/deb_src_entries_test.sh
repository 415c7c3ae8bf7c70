#!/usr/bin/env bash
# scripts/deb_src_entries.py against fixture apt folders: deb822 and one-line
# sources behind a mirror, several suites, options and an inline key kept,
# other releases, third-party and disabled entries left out, suites whose
# sources are already configured left out, set-up's own file not read, and
# the status when the release has no entry at all; and for the arm64 root,
# the release's own deb entries without their architectures (--binary) and
# its first mirror (--mirror).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
derive="$root/scripts/deb_src_entries.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT_FILE [OPTION]: runs the
# derivation on $work/NAME (managed file: ours.sources, release bookworm).
check() {
  local name="$1" want_status="$2" want="$3" got="$work/$1${4:-}"
  python3 "$derive" "$work/$name" --release bookworm --managed ours.sources ${4:+"$4"} >"$got.out" 2>"$got.err"
  local status=$?
  [ "$status" -eq "$want_status" ] || fail "$name ${4:-}: status $status, expected $want_status ($(cat "$got.err"))"
  diff -u "$want" "$got.out" >"$got.diff" || fail "$name ${4:-}: output differs:
$(cat "$got.diff")"
}

# A deb822 file behind a mirror: several suites, a comment, an inline key
# with its blank-line dot; another release, a third-party repository, a
# disabled stanza; set-up's own file, as an earlier run wrote it, is not read
# (else it would count as configured and be removed on the next run).
mkdir -p "$work/deb822/sources.list.d"
cat > "$work/deb822/sources.list.d/distro.sources" <<'SRC'
# the local mirror
Types: deb
URIs: http://mirror.example:3142/debian/
Suites: bookworm bookworm-updates bookworm-backports
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 bWlycm9yIGtleQ==
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://mirror.example:3142/debian-security
Suites: bookworm-security trixie-security
Components: main
Check-Valid-Until: no
Signed-By: /usr/share/keyrings/distro-archive-keyring.gpg

Types: deb
URIs: https://vendor.example/apt
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg

Enabled: no
Types: deb
URIs: http://old.example/debian
Suites: bookworm
Components: main
SRC
cat > "$work/deb822/sources.list.d/ours.sources" <<'SRC'
Types: deb-src
URIs: http://mirror.example:3142/debian http://mirror.example:3142/debian-security
Suites: bookworm bookworm-updates bookworm-backports bookworm-security
Components: main
SRC
echo "deb http://ignored.example/debian bookworm main" > "$work/deb822/sources.list.d/notes.txt"
cat > "$work/deb822.want" <<'SRC'
Types: deb-src
URIs: http://mirror.example:3142/debian/
Suites: bookworm bookworm-updates bookworm-backports
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 bWlycm9yIGtleQ==
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: http://mirror.example:3142/debian-security
Suites: bookworm-security
Components: main
Check-Valid-Until: no
Signed-By: /usr/share/keyrings/distro-archive-keyring.gpg
SRC
check deb822 0 "$work/deb822.want"

# One-line entries with options, split between sources.list and a .list
# part; bookworm-updates already has its deb-src line (with a trailing
# slash on the URI), so only the others are added.
mkdir -p "$work/oneline/sources.list.d"
cat > "$work/oneline/sources.list" <<'SRC'
# deb http://commented.example/debian bookworm main
deb [arch=amd64,i386 signed-by=/etc/apt/keyrings/mirror.gpg] http://10.0.0.5/debian bookworm main non-free-firmware
deb [signed-by=/etc/apt/keyrings/mirror.gpg] http://10.0.0.5/debian bookworm-updates main
deb-src http://10.0.0.5/debian/ bookworm-updates main
SRC
cat > "$work/oneline/sources.list.d/security.list" <<'SRC'
deb [trusted=yes] http://10.0.0.5/debian-security bookworm-security main # proxied
deb http://vendor.example/apt stable main
SRC
cat > "$work/oneline.want" <<'SRC'
Types: deb-src
URIs: http://10.0.0.5/debian
Suites: bookworm
Components: main non-free-firmware
Architectures: amd64 i386
Signed-By: /etc/apt/keyrings/mirror.gpg

Types: deb-src
URIs: http://10.0.0.5/debian-security
Suites: bookworm-security
Components: main
Trusted: yes
SRC
check oneline 0 "$work/oneline.want"

# The same sources as the arm64 root takes them: the release's deb entries
# with their options but not their architectures, other suites and
# repositories left out; and the first URI of the bare release's suite.
cat > "$work/oneline.binary" <<'SRC'
Types: deb
URIs: http://10.0.0.5/debian
Suites: bookworm
Components: main non-free-firmware
Signed-By: /etc/apt/keyrings/mirror.gpg

Types: deb
URIs: http://10.0.0.5/debian
Suites: bookworm-updates
Components: main
Signed-By: /etc/apt/keyrings/mirror.gpg

Types: deb
URIs: http://10.0.0.5/debian-security
Suites: bookworm-security
Components: main
Trusted: yes
SRC
check oneline 0 "$work/oneline.binary" --binary
echo "http://10.0.0.5/debian" > "$work/oneline.mirror"
check oneline 0 "$work/oneline.mirror" --mirror
echo "http://mirror.example:3142/debian/" > "$work/deb822.mirror"
check deb822 0 "$work/deb822.mirror" --mirror

# Every suite of the release already has its sources: nothing to add.
mkdir -p "$work/covered/sources.list.d"
cat > "$work/covered/sources.list.d/distro.sources" <<'SRC'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
SRC
: > "$work/covered.want"
check covered 0 "$work/covered.want"

# No entry of the release (only another release and a vendor): status 3.
mkdir -p "$work/none/sources.list.d"
echo "deb http://mirror.example/debian trixie main" > "$work/none/sources.list"
echo "deb http://vendor.example/apt bookworm-vendor-stable main" > "$work/none/sources.list.d/vendor.list"
check none 3 "$work/covered.want"
check none 3 "$work/covered.want" --mirror

[ "$failures" -eq 0 ] && echo "deb_src_entries: all checks passed"
exit $((failures > 0))
