#!/usr/bin/env bash
# Signatures, with a throwaway certificate made here by openssl: a stub
# signed with osslsigncode packs into a launcher that carries no certificate
# table (the packer warns that it must be signed again), verifies and runs;
# that launcher then signs, osslsigncode verifies the signature, and it still
# verifies and runs. list and verify say whether a launcher is signed. A
# launcher packed from the unsigned stub signs and verifies just the same.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"

cd "$work"
mkdir -p app/data
cp "$bin/ormix-probe.exe" app/app.exe
echo "some data" > app/data/notes.txt
spec="Z:${work//\//\\}\\unpacked"
make_certificate
sign() { osslsigncode sign -certs cert.pem -key key.pem -n "ormix-onefile test" -in "$1" -out "$2" >/dev/null; }

run 0 "signing the stub" sign "$bin/ormix-launcher.exe" signed-stub.exe
run 0 "osslsigncode verifies the signed stub" osslsigncode verify -CAfile cert.pem signed-stub.exe

run 0 "pack with the signed stub" \
  "$packer" pack app --main app.exe -o from-signed.exe --stub signed-stub.exe --extraction-spec "$spec" --level 1
has "$work/err.txt" "ormix-onefile: warning: the launcher stub 'signed-stub.exe' is signed" "the warning"
has "$work/err.txt" "sign the launcher again" "the warning"
run 1 "the output has no signature for osslsigncode" osslsigncode verify from-signed.exe
has "$work/all.txt" "No signature found" "the output's certificate table"
run 0 "verify the output" "$packer" verify from-signed.exe
has "$work/out.txt" "not signed" "verify on an unsigned launcher"
run 0 "list the output" "$packer" list from-signed.exe
has "$work/out.txt" "not signed" "list on an unsigned launcher"

run 0 "pack with the unsigned stub" \
  "$packer" pack app --main app.exe -o plain.exe --extraction-spec "$spec" --level 1
lacks "$work/err.txt" "warning" "packing with the unsigned stub"
cmp -s plain.exe from-signed.exe || fail "the launchers from the signed and the unsigned stub differ"

run 0 "signing the launcher" sign from-signed.exe signed.exe
run 0 "osslsigncode verifies the signed launcher" osslsigncode verify -CAfile cert.pem signed.exe
has "$work/all.txt" "Signature verification: ok" "osslsigncode verify"
run 0 "verify the signed launcher" "$packer" verify signed.exe
has "$work/out.txt" ", signed (a certificate table of" "verify on a signed launcher"
run 0 "list the signed launcher" "$packer" list signed.exe
has "$work/out.txt" ", signed (a certificate table of" "list on a signed launcher"

PROBE_EXIT=9 wine signed.exe >/dev/null 2>&1
status=$?
[ "$status" -eq 9 ] || fail "the signed launcher exited with $status, expected 9"
[ -f "$work/unpacked/data/notes.txt" ] || fail "the signed launcher did not unpack into $work/unpacked"

finish "signed stub"
