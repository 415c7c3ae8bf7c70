#!/usr/bin/env bash
# Small hostile images and icon files (hostile_images.py) that made the
# packer copy gigabytes: resources that share one long name, an icon group
# of 65,535 entries or of 200 naming one 1 MiB icon, an .ico whose images
# share their bytes; and files past the --splash, --icon and --stub budgets
# or that never end (a sparse file of 1.5 GB, /dev/zero, a FIFO). Given as
# the main program, the stub, the icon, the splash or a launcher to list,
# verify or extract, each is refused at once (a main program's resources
# are not taken over) with one message, the Linux packer within 1 GiB of
# address space, the Windows packer under Wine. A FIFO in the application
# folder or where extract would write is refused by its name.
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
# Files that are no input's size: a sparse one of 1.5 GB (4 KB on disk), a
# FIFO nobody writes to, and /dev/zero, which never ends.
truncate -s 1500M sparse.bin
mkfifo fifo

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
  "1|the splash image 'sparse.bin' is larger than 16.0 MiB (16777216 bytes), the most taken|pack app --main app.exe --splash sparse.bin -o out.exe"
  "1|cannot read the splash image '/dev/zero': it is a character device, not a regular file|pack app --main app.exe --splash /dev/zero -o out.exe"
  "1|cannot read the splash image 'fifo': it is a pipe, not a regular file|pack app --main app.exe --splash fifo -o out.exe"
  "1|the icon 'sparse.bin' is larger than 16.0 MiB|pack app --main app.exe --icon sparse.bin -o out.exe"
  "1|cannot read the icon '/dev/zero': it is a character device, not a regular file|pack app --main app.exe --icon /dev/zero -o out.exe"
  "1|cannot read the icon 'fifo': it is a pipe, not a regular file|pack app --main app.exe --icon fifo -o out.exe"
  "1|the launcher stub 'sparse.bin' is larger than 64.0 MiB (67108864 bytes), the most taken (--stub)|pack app --main app.exe --stub sparse.bin -o out.exe"
  "1|cannot read the launcher stub '/dev/zero': it is a character device, not a regular file (--stub)|pack app --main app.exe --stub /dev/zero -o out.exe"
  "1|cannot read the launcher stub 'fifo': it is a pipe, not a regular file (--stub)|pack app --main app.exe --stub fifo -o out.exe"
  "1|it is a pipe, not a regular file|list fifo"
  "1|it is a character device, not a regular file|verify /dev/zero"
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
  # (A refusal is at once: the timeout stands for a hang. Wine itself can't
  # start within 1 GiB of address space.)
  run "$want" "Linux packer: $args" timeout 60 bash -c 'ulimit -v 1048576 && exec "$@"' - "$native" "${argv[@]}" \
    "${extra[@]}"
  one_message "Linux packer: $args" "$text"
  run "$want" "Windows packer: $args" timeout 60 wine "$windows" "${argv[@]}" "${extra[@]}"
  tr -d '\r' < "$work/err.txt" > "$work/err-unix.txt" && mv "$work/err-unix.txt" "$work/err.txt"
  one_message "Windows packer: $args" "$text"
done

# A FIFO in the application folder is refused by its name, and one where
# extract would write a file is refused before anything is written.
mkdir -p piped/d
cp "$bin/ormix-probe.exe" piped/app.exe
mkfifo piped/d/fifo
for who in "Linux packer|$native" "Windows packer|wine $windows"; do
  IFS='|' read -r name cmd <<< "$who"
  # shellcheck disable=SC2086  # "wine PACKER" is two words
  run 1 "$name: a FIFO in the folder" timeout 60 $cmd pack piped --main app.exe -o out.exe "${quick[@]}"
  has "$work/err.txt" "'d\fifo'" "$name: the FIFO's name"
  has "$work/err.txt" "it is a pipe, not a regular file" "$name: what the FIFO is"
done
rm -f piped/d/fifo && printf 'x' > piped/d/fifo
"$native" pack piped --main app.exe -o piped.exe "${quick[@]}" || fail "could not pack piped.exe"
for who in "Linux packer|$native" "Windows packer|wine $windows"; do
  IFS='|' read -r name cmd <<< "$who"
  rm -rf target && mkdir -p target/d && mkfifo target/d/fifo
  # shellcheck disable=SC2086
  run 1 "$name: a FIFO at an extract target" timeout 60 $cmd extract piped.exe target
  has "$work/err.txt" "fifo' is a pipe, not a regular file, which extract does not write to" "$name: extract"
  [ ! -e target/app.exe ] || fail "$name: extract wrote a file before it refused the FIFO"
done

finish "hostile inputs"
