#!/usr/bin/env bash
# Formats the project's own C and C++ sources with .clang-format, or with
# --check only says which of them differ from it (exit status 1), as
# scripts/test.sh does. clang-format 14 is the one used (scripts/setup.sh
# installs it): another version lays some lines out otherwise. The files are
# the repository's own (git ls-files), so .deps/, the build trees and
# anything fetched are never touched.
#   bash scripts/format.sh [--check]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool=clang-format-14
command -v "$tool" >/dev/null || { echo "format: $tool is missing: run bash scripts/setup.sh" >&2; exit 1; }
cd "$ROOT"
mapfile -t files < <(git ls-files -- '*.h' '*.c' '*.cpp')
if [ "${1:-}" != --check ]; then
  "$tool" -i -- "${files[@]}"
  exit 0
fi
# One run over every file; it names each file that differs in its warnings.
status=0
report="$("$tool" --dry-run --Werror -- "${files[@]}" 2>&1)" || status=$?
[ "$status" -eq 0 ] && exit 0
differ="$(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -z "$differ" ]; then
  printf '%s\n' "$report" >&2
  echo "format: $tool failed (status $status)" >&2
  exit 1
fi
echo "format: $(printf '%s\n' "$differ" | wc -l) file(s) differ from .clang-format (bash scripts/format.sh rewrites them):" >&2
printf '%s\n' "$differ" | sed 's/^/  /' >&2
exit 1
