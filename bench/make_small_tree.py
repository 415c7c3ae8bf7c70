#!/usr/bin/env python3
"""Makes the benchmark's second payload: many small files, as an
application in an interpreted language ships them (its modules, compiled
modules, data), where the cost of each file rather than of its bytes rules.

    make_small_tree.py MAIN_EXE OUT_DIR [FILES]

OUT_DIR gets MAIN_EXE as app.exe and FILES (default 20000) files averaging
about 8 KB, spread over 400 folders two levels deep, with text-like
contents (lines drawn from a fixed vocabulary) that compress as source code
does. Everything comes from a fixed seed: every machine gets the same tree.
"""
import os
import random
import shutil
import sys

FOLDERS = 400
MEAN_BYTES = 8192
WORDS = ("def class return import from self None True False if else elif for in while try except "
         "with as lambda yield pass break continue value result name index count items data "
         "config path buffer reader writer module package init load save parse format").split()


def main():
    main_exe, out_dir = sys.argv[1:3]
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    rng = random.Random(20261215)
    lines = [" " * (4 * rng.randrange(4)) + " ".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 12))) + "\n"
             for _ in range(5000)]
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    shutil.copyfile(main_exe, os.path.join(out_dir, "app.exe"))
    folders = [os.path.join(f"pkg{i // 20:02d}", f"mod{i % 20:02d}") for i in range(FOLDERS)]
    total = os.path.getsize(main_exe)
    for i in range(files):
        folder = os.path.join(out_dir, folders[i % FOLDERS])
        os.makedirs(folder, exist_ok=True)
        size = min(int(rng.expovariate(1 / MEAN_BYTES)) + 1, 40 * MEAN_BYTES)
        text = []
        got = 0
        while got < size:
            line = lines[rng.randrange(len(lines))]
            text.append(line)
            got += len(line)
        data = "".join(text)[:size].encode()
        with open(os.path.join(folder, f"file{i:05d}.py"), "wb") as f:
            f.write(data)
        total += len(data)
    print(f"small tree: {files + 1} files, {total} bytes, {FOLDERS} folders")


if __name__ == "__main__":
    main()
