#!/usr/bin/env bash
# Small hostile images and icon files (hostile_images.py) that made the
# packer copy gigabytes: resources that share one long name, an icon group
# of 65,535 entries or of 200 naming one 1 MiB icon, an .ico whose images
# share their bytes. Given as the main program, the stub, the icon or
# a launcher to list, verify or extract, each is refused (a main program's
# resources are not taken over) with one message, the Linux packer within
# 1 GiB of address space, the Windows packer under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
native="$bin/ormix-onefile"
windows="$bin/ormix-onefile.exe"
[ -x "$native" ] || { echo "FAIL: $native is not built (scripts/build.sh builds it)" >&2; exit 1; }

cd "$work"
python3 "$root/tests/packer/hostile_images.py" . || fail "could not write the hostile files"
mkdir -p app
cp "$bin/ormix-probe.exe" app/app.exe
for bomb in names icons twice; do
  mkdir -p "main-$bomb"
  cp "$bomb.exe" "main-$bomb/app.exe"
done
quick=(--level 1 --window-log 20 --threads 0 -q --extraction-spec '{TEMP}\hostile')

# expected status | the one line expected | arguments
cases=(
  "0|cannot be read (the resource tree's names come to more than 1 Mi UTF-16 units)|pack main-names --main app.exe -o out.exe"
  "1|the resource tree's names come to more than 1 Mi UTF-16 units|pack app --main app.exe --stub namestub.exe -o out.exe"
  "0|cannot be taken (its icon group names 65535 icons, more than 256)|pack main-icons --main app.exe -o out.exe"
  "0|cannot be taken (its icon group names icon 1 twice)|pack main-twice --main app.exe -o out.exe"
  "1|two of the icon file's images share bytes|pack app --main app.exe --icon overlap.ico -o out.exe"
  "1|the resource tree's names come to more than 1 Mi UTF-16 units|list names.exe"
  "1|the resource tree's names come to more than 1 Mi UTF-16 units|verify names.exe"
  "1|the resource tree's names come to more than 1 Mi UTF-16 units|extract names.exe unpacked"
)
# One line of the packer's (Wine adds lines of its own).
one_message() {  # description, text
  has "$work/err.txt" "$2" "$1"
  [ "$(grep -c '^ormix-onefile:' "$work/err.txt")" -eq 1 ] || fail "$1: not one message: $(cat "$work/err.txt")"
}
for c in "${cases[@]}"; do
  IFS='|' read -r want text args <<< "$c"
  read -r -a argv <<< "$args"
  extra=()
  [ "${argv[0]}" = pack ] && extra=("${quick[@]}")
  rm -f out.exe
  run "$want" "Linux packer: $args" bash -c 'ulimit -v 1048576 && exec "$@"' - "$native" "${argv[@]}" "${extra[@]}"
  one_message "Linux packer: $args" "$text"
  run "$want" "Windows packer: $args" wine "$windows" "${argv[@]}" "${extra[@]}"
  tr -d '\r' < "$work/err.txt" > "$work/err-unix.txt" && mv "$work/err-unix.txt" "$work/err.txt"
  one_message "Windows packer: $args" "$text"
done

finish "hostile inputs"
