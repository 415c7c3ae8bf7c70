#!/usr/bin/env python3
"""Arranges a folder of real PE files into the benchmark's application tree.

    make_tree.py SOURCE_DIR MAIN_EXE OUT_DIR [MAX_FILES]

OUT_DIR gets MAIN_EXE as app.exe, 34 of the source files at the top and the
rest spread over 40 directories up to four levels deep, the shape of a
shipped application. The arrangement depends only on the sorted file names,
so every machine with the same source gets the same tree. Files are hard
links where the file system allows it, copies otherwise. MAX_FILES (for
quick trials of the benchmark) takes that many source files, spread evenly
over the sorted names so that small and large ones stay, with the same
share of them at the top.
"""
import os
import shutil
import sys

TOP_FILES = 34  # besides app.exe
DIRECTORIES = [
    # depth 1
    "bin", "lib", "plugins", "resources", "share", "modules", "drivers", "tools",
    # depth 2
    "lib\\core", "lib\\net", "lib\\media", "plugins\\codecs", "plugins\\filters",
    "plugins\\ui", "resources\\themes", "resources\\locale", "share\\fonts",
    "share\\data", "modules\\python", "modules\\script", "drivers\\audio",
    "tools\\admin",
    # depth 3
    "lib\\core\\io", "lib\\media\\video", "lib\\media\\audio",
    "plugins\\codecs\\image", "plugins\\codecs\\text", "plugins\\ui\\shell",
    "resources\\themes\\default", "resources\\locale\\en", "share\\data\\schemas",
    "modules\\python\\ext", "modules\\script\\engines", "drivers\\audio\\legacy",
    # depth 4
    "lib\\core\\io\\compat", "lib\\media\\video\\accel",
    "plugins\\codecs\\image\\raw", "resources\\themes\\default\\icons",
    "resources\\locale\\en\\help", "modules\\python\\ext\\native",
]


def place(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def main():
    source_dir, main_exe, out_dir = sys.argv[1:4]
    names = sorted(n for n in os.listdir(source_dir)
                   if os.path.isfile(os.path.join(source_dir, n)))
    top_files = TOP_FILES
    if len(sys.argv) > 4 and 0 < int(sys.argv[4]) < len(names):
        wanted = int(sys.argv[4])
        top_files = max(1, TOP_FILES * wanted // len(names))
        names = [names[i * len(names) // wanted] for i in range(wanted)]
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    for d in DIRECTORIES:
        os.makedirs(os.path.join(out_dir, *d.split("\\")), exist_ok=True)
    shutil.copyfile(main_exe, os.path.join(out_dir, "app.exe"))
    # Every (len / top_files)-th file goes to the top, the others to the
    # directories in turn.
    stride = max(1, len(names) // top_files)
    top = set(names[i * stride] for i in range(min(top_files, len(names))))
    rest = [n for n in names if n not in top]
    for n in top:
        place(os.path.join(source_dir, n), os.path.join(out_dir, n))
    for i, n in enumerate(rest):
        d = DIRECTORIES[i % len(DIRECTORIES)]
        place(os.path.join(source_dir, n), os.path.join(out_dir, *d.split("\\"), n))
    total = sum(os.path.getsize(os.path.join(r, f))
                for r, _, fs in os.walk(out_dir) for f in fs)
    print(f"tree: {len(names) + 1} files, {total} bytes, {len(DIRECTORIES)} directories")


if __name__ == "__main__":
    main()
