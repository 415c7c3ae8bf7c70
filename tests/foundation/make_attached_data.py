#!/usr/bin/env python3
"""Writes attached data at build time, for the launcher variant that links
it as resource 27 (ONEFILE_ATTACHED_DATA / ATTACHED_DATA). It is a writer
of its own, apart from the packer: "VOQ", then the archive compressed by the
zstd command-line tool into one frame, no trailer.

Usage: make_attached_data.py OUTPUT NAME=FILE...
The first pair becomes the first record (the program the launcher runs);
NAME uses backslashes. Besides the given files it adds "data\\empty.txt"
(an empty file) and "data\\notes.txt".
"""
import struct
import subprocess
import sys
import zlib


def record(name, contents):
    crc = zlib.crc32(contents) & 0xFFFFFFFF
    return (name.encode("utf-16-le") + b"\0\0" + struct.pack("<Q", len(contents)) +
            struct.pack("<I", crc or 1) + contents)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    archive = b""
    for pair in sys.argv[2:]:
        name, path = pair.split("=", 1)
        with open(path, "rb") as f:
            archive += record(name, f.read())
    archive += record("data\\empty.txt", b"")
    archive += record("data\\notes.txt", "Written at build time. \u00e9\u20ac\n".encode("utf-8") * 50)
    archive += b"\0\0"
    frame = subprocess.run(["zstd", "-q", "-c", "-3", "--no-check"], input=archive,
                           stdout=subprocess.PIPE, check=True).stdout
    with open(sys.argv[1], "wb") as f:
        f.write(b"VOQ" + frame)


if __name__ == "__main__":
    main()
