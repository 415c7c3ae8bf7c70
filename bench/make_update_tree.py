#!/usr/bin/env python3
"""Turns a copy of the benchmark's tree into its update: every 10th file by
name changed (one byte in the middle inverted), the rest left as they are.

    make_update_tree.py TREE NAMES

NAMES lists the tree's files, one relative name a line, in name order. The
tree's files may be hard links to the system's own: each changed file is
written anew, never changed in place. Prints how many files changed.
"""
import os
import sys


def main():
    root, names_file = sys.argv[1], sys.argv[2]
    names = [n for n in open(names_file).read().splitlines() if n]
    changed = 0
    for i, name in enumerate(names):
        if i % 10 != 9:
            continue
        path = os.path.join(root, name)
        data = bytearray(open(path, "rb").read())
        if data:
            data[len(data) // 2] ^= 0xFF
        os.unlink(path)
        open(path, "wb").write(data)
        changed += 1
    print(f"update: {changed} of {len(names)} files changed")


main()
