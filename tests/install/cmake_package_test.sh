#!/usr/bin/env bash
# `cmake --install` of both build trees into one scratch prefix gives the
# documented layout, and its CMake package serves a small project of its own
# (tests/install/consumer: a program, its DLL, a data folder) built with
# mingw: ormix_add_onefile packs after the targets are built, the launcher
# runs under Wine, and the build packs again exactly when an input changes
# (a data file, a file added to or removed from the folder, the DLL's
# source), not when nothing did. A pack the packer refuses fails the build with its message.
# Options and file names that look like CMake code, generator expressions or
# lists reach the packer as written.
# Built for ARM64, the same project gets the ARM64 stub.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
build="$(dirname "$bin")"
prefix="$work/prefix"

run 0 "installing the Linux tree" cmake --install "$build/native" --prefix "$prefix"
run 0 "installing the Windows tree" cmake --install "$build" --prefix "$prefix"
for f in bin/ormix-onefile bin/ormix-onefile.exe bin/ormix-launcher.exe bin/ormix-launcher-arm64.exe \
         lib/cmake/ormix-onefile/ormix-onefile-config.cmake \
         lib/cmake/ormix-onefile/ormix-onefile-config-version.cmake \
         share/doc/ormix-onefile/README.md share/doc/ormix-onefile/LICENSE share/doc/ormix-onefile/NOTICES.txt \
         share/doc/ormix-onefile/docs/launcher.md share/doc/ormix-onefile/docs/progress-window.png; do
  [ -f "$prefix/$f" ] || fail "the prefix lacks $f"
done
for stub in ormix-launcher.exe ormix-launcher-arm64.exe; do
  cmp -s "$prefix/bin/$stub" "$bin/$stub" || fail "the installed $stub differs from the built one"
done

cp -r "$root/tests/install/consumer" "$work/consumer"
cd "$work"
unpacked="Z:${work//\//\\}\\unpacked"
launcher="$work/cbuild/dist/App.exe"
extra=""  # more FILES for the consumer
configure() {  # packer options...
  local IFS=';'
  run 0 "configuring the consumer ($*)" cmake -S consumer -B cbuild \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -Dormix-onefile_DIR="$prefix/lib/cmake/ormix-onefile" "-DCONSUMER_PACK_OPTIONS=$*" \
    "-DCONSUMER_EXTRA_FILES=$extra"
}
failed_build() {  # what, the line the build must print
  run 1 "$1" bash -c 'cmake --build cbuild > build.txt 2>&1; exit $(($? != 0))'
  has build.txt "$2" "$1"
}
stamp() { stat -c %y "$launcher" 2>/dev/null; }
# Builds, then runs the launcher and checks the line the program prints.
build_and_run() {  # what changed, expected line
  run 0 "building after $1" cmake --build cbuild
  wine "$launcher" > run.txt 2>&1
  local status=$?
  [ "$status" -eq 42 ] || fail "after $1: the launcher exited with $status, expected 42: $(cat run.txt)"
  tr -d '\r' < run.txt | grep -qxF "$2" || fail "after $1: expected '$2', the program printed: $(cat run.txt)"
}

configure --level 3 --extraction-spec "$unpacked"
build_and_run "the first build" "greeting one / note one"
[ -f unpacked/app.exe ] && [ -f unpacked/libgreeting.dll ] && [ -f unpacked/data/note.txt ] \
  || fail "the launcher did not unpack the program, its DLL and its data folder: $(cd unpacked && find . -type f)"
"$prefix/bin/ormix-onefile" list "$launcher" > list.txt
has list.txt 'machine: x64 (machine type 0x8664)' "the x64 build's launcher"

before="$(stamp)"
run 0 "building with nothing changed" cmake --build cbuild
[ "$(stamp)" = "$before" ] || fail "a build with nothing changed packed again"

printf 'note two' > consumer/data/note.txt
build_and_run "a data file changed" "greeting one / note two"
[ "$(stamp)" != "$before" ] || fail "a changed data file was not packed again"

before="$(stamp)"
printf 'more' > consumer/data/extra.txt
run 0 "building after a file was added" cmake --build cbuild
[ "$(stamp)" != "$before" ] || fail "a file added to the folder was not packed"
"$prefix/bin/ormix-onefile" list "$launcher" > list.txt
has list.txt 'data\extra.txt' "the file added to the folder"
rm consumer/data/extra.txt
run 0 "building after a file was removed" cmake --build cbuild
"$prefix/bin/ormix-onefile" list "$launcher" > list.txt
lacks list.txt 'extra.txt' "the file removed from the folder"

sed -i 's/greeting one/greeting two/' consumer/greeting.cpp
build_and_run "the DLL's source changed" "greeting two / note two"

# Two inputs of one name fail the build rather than one hiding the other;
# a value the packer refuses fails it with the packer's own line.
mkdir other && printf 'x' > other/libgreeting.dll
extra="$work/other/libgreeting.dll"
configure --level 3 --extraction-spec "$unpacked"
failed_build "two inputs of one name" "two inputs give the same file"
extra=""
configure --level 3 --extraction-spec "{NOPE}"
failed_build "a refused pack" "ormix-onefile: error:"

# Options and data file names that the pack script could read as CMake
# code, a generator expression or a list reach the packer as written: no
# code runs, each file is packed under its own name.
mkdir -p consumer/odd consumer/bad
printf 'a' > 'consumer/odd/${BAR} $(x) ]==]x.txt'
printf 'b' > 'consumer/bad/$<FOO>.txt'
configure --level 3 --extraction-spec "$unpacked"
run 0 "configuring with odd values" cmake cbuild -DCONSUMER_HOSTILE=odd
run 0 "building with odd values" cmake --build cbuild
[ -z "$(find "$work" -name INJECTED_BY_OPTION)" ] || fail "an option's text ran as CMake code"
"$prefix/bin/ormix-onefile" list cbuild/dist/Hostile.exe > list.txt
for line in '${BAR} $(x) ]==]x.txt' \
  'ProductName: x]==]<U+000A>file(WRITE ${CMAKE_CURRENT_LIST_DIR}/INJECTED_BY_OPTION)<U+000A>#' \
  'FileDescription: $<1:a>$<FOO>' 'CompanyName: semi;colon [bracket' \
  'LegalCopyright: <U+000A>ends in a backslash\'; do
  has list.txt "$line" "the launcher's listing"
done
# A name no Windows file can hold reaches the packer too, which refuses it.
run 0 "configuring with a data file named \$<FOO>.txt" cmake cbuild -DCONSUMER_HOSTILE=bad
failed_build 'a data file named $<FOO>.txt' "the file '\$<FOO>.txt' cannot be packed"
# The same project built for ARM64 (the project's own ARM64 toolchain) gets
# the ARM64 stub, and a changed ARM64 stub packs again.
run 0 "configuring the consumer for ARM64" cmake -S consumer -B cbuild-arm64 \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-aarch64.cmake" \
  -DORMIX_ARM64_TOOLCHAIN="${ORMIX_DEPS_DIR:-$root/.deps}/arm64-toolchain" \
  -Dormix-onefile_DIR="$prefix/lib/cmake/ormix-onefile" "-DCONSUMER_PACK_OPTIONS=--level;1"
run 0 "building the consumer for ARM64" cmake --build cbuild-arm64
"$prefix/bin/ormix-onefile" list cbuild-arm64/dist/App.exe > list.txt
has list.txt 'machine: ARM64 (machine type 0xaa64)' "the ARM64 build's launcher"
before="$(stat -c %y cbuild-arm64/dist/App.exe)"
sleep 1
touch "$prefix/bin/ormix-launcher-arm64.exe"
run 0 "building after the ARM64 stub changed" cmake --build cbuild-arm64
[ "$(stat -c %y cbuild-arm64/dist/App.exe)" != "$before" ] || fail "a changed ARM64 stub was not packed again"

finish "cmake package"
