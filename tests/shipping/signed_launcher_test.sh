#!/usr/bin/env bash
# A shipped launcher signed from Linux, as a CI job signs it: the console
# fixture packed (its version information taken over), signed by
# osslsigncode with a throwaway certificate made here by openssl. The
# signature verifies; the signed launcher still lists, verifies and runs,
# with the program's exit code; and one byte flipped inside resource 27
# (the attached data) breaks the signature.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"

cd "$work"
mkdir app
cp "$bin/ormix-shipped-app.exe" app/app.exe
spec="Z:${work//\//\\}\\unpacked"
make_certificate

run 0 "pack" "$packer" pack app --main app.exe -o MyApp.exe --extraction-spec "$spec" --level 1
run 0 "sign" osslsigncode sign -certs cert.pem -key key.pem -n "Shipped App" -in MyApp.exe -out signed.exe
run 0 "osslsigncode verify" osslsigncode verify -CAfile cert.pem signed.exe
has out.txt "Signature verification: ok" "the signature"
run 0 "list the signed launcher" "$packer" list signed.exe
has out.txt "version: file 3.1.4.15" "the version information"
run 0 "verify the signed launcher" "$packer" verify signed.exe
# WINEDEBUG keeps Wine's own notes out of the output.
WINEDEBUG=-all wine cmd /c 'signed.exe 42 & echo errorlevel=%ERRORLEVEL%' >run.txt 2>/dev/null
has run.txt "shipped app ran" "the signed launcher's program"
has run.txt "errorlevel=42" "the exit code through cmd"

# One byte in the middle of resource 27, found through the resource tree.
offset="$(python3 - signed.exe <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', d, 0x3C)[0]
count, optsize = struct.unpack_from('<H', d, pe + 6)[0], struct.unpack_from('<H', d, pe + 20)[0]
opt = pe + 24
rsrc_rva = struct.unpack_from('<I', d, opt + 112 + 2 * 8)[0]
sections = [struct.unpack_from('<8sIIII', d, opt + optsize + 40 * i) for i in range(count)]
def file_offset(rva):
    for _, vsize, va, rawsize, raw in sections:
        if va <= rva < va + max(vsize, rawsize):
            return rva - va + raw
base = file_offset(rsrc_rva)
def entry(directory, ident):
    named, ids = struct.unpack_from('<HH', d, base + directory + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from('<II', d, base + directory + 16 + 8 * i)
        if name == ident or ident is None:
            return target & 0x7FFFFFFF
types = entry(0, 10); names = entry(types, 27); data = entry(names, None)
rva, size = struct.unpack_from('<II', d, base + data)
print(file_offset(rva) + size // 2)
PY
)"
[ -n "$offset" ] || fail "resource 27 not found"
cp signed.exe flipped.exe
printf "$(printf '\\%03o' $(( $(od -An -tu1 -j "$offset" -N1 signed.exe) ^ 0xFF )))" |
  dd of=flipped.exe bs=1 seek="$offset" conv=notrunc status=none
cmp -s signed.exe flipped.exe && fail "the byte was not flipped"
run 1 "osslsigncode rejects the flipped launcher" osslsigncode verify -CAfile cert.pem flipped.exe

finish "signed launcher"
