#!/usr/bin/env bash
# The README's table of pack's options and the packer's own --help list the
# same options: both are read by hand, and an option missing from either
# leaves a user without it.
source "$(dirname "${BASH_SOURCE[0]}")/../support/shell_checks.sh"
native="$bin/ormix-onefile"
[ -x "$native" ] || { echo "FAIL: $native is not built (scripts/build.sh builds it)" >&2; exit 1; }

"$native" --help > "$work/help.txt" || fail "--help: exit status $?"
python3 - "$work/help.txt" "$root/README.md" > "$work/diff.txt" <<'PY' || fail "$(cat "$work/diff.txt")"
import re, sys
NAME = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")

def help_names(text):
    # pack's options: from the paragraph that introduces them to the next
    # blank line; an option's names stand before its help, which begins
    # after a run of spaces or on the lines below (indented further).
    lines = text.split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("pack puts every file"))
    names = set()
    for line in lines[start:]:
        if not line:
            break
        if line.startswith("  -"):
            names.update(NAME.findall(re.split(r"\s{2,}", line.strip())[0]))
    return names

def readme_names(text):
    lines = text.split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("Options of `pack`"))
    names = set()
    for line in lines[start + 3:]:  # past the heading line, the blank line and the table's head
        if not line.startswith("|"):
            if names:
                break
            continue
        first_cell = line.split(" | ")[0]
        for quoted in re.findall(r"`([^`]*)`", first_cell):
            names.update(NAME.findall(quoted.split(" ")[0]))
    return names

shown = help_names(open(sys.argv[1], encoding="utf-8").read())
listed = readme_names(open(sys.argv[2], encoding="utf-8").read())
if len(shown) < 20:
    print(f"--help: found only {sorted(shown)}")
    sys.exit(1)
if shown != listed:
    print(f"only in --help: {sorted(shown - listed)}; only in the README's table: {sorted(listed - shown)}")
    sys.exit(1)
PY
finish PackerOptions.TheReadmeTableListsWhatHelpLists
