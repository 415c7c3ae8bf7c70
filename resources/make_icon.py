#!/usr/bin/env python3
"""Draws the launcher's icon: a blue rounded square carrying a white ring
with a box inside it (an application packed into one file), as an .ico with
six 32-bpp PNG images of 16, 24, 32, 48, 64 and 128 pixels, smallest first.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128)
SAMPLES = 4  # supersampling per axis, for smooth edges


def coverage(size, inside):
    """Fraction of each pixel for which inside(x, y) holds, x and y in 0..1."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hit = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    hit += inside(x, y)
            row.append(hit / (SAMPLES * SAMPLES))
        rows.append(row)
    return rows


def rounded_square(x, y, margin=0.04, radius=0.2):
    lo, hi = margin + radius, 1 - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and margin <= x <= 1 - margin and margin <= y <= 1 - margin


def ring(x, y):
    d2 = (x - 0.5) ** 2 + (y - 0.5) ** 2
    return 0.27 ** 2 <= d2 <= 0.36 ** 2


def box(x, y):
    return abs(x - 0.5) <= 0.12 and abs(y - 0.5) <= 0.12


def draw(size):
    back = coverage(size, rounded_square)
    mark = coverage(size, lambda x, y: ring(x, y) or box(x, y))
    pixels = bytearray()
    for y in range(size):
        pixels.append(0)  # PNG filter: none
        for x in range(size):
            a = back[y][x]
            m = mark[y][x]
            # blue body, white mark blended over it
            r = round(0x1E * (1 - m) + 0xFF * m)
            g = round(0x66 * (1 - m) + 0xFF * m)
            b = round(0xC8 * (1 - m) + 0xFF * m)
            pixels += bytes((r, g, b, round(255 * a)))
    return pixels


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(draw(size)), 9)) + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(ico([(s, png(s)) for s in SIZES]))


if __name__ == "__main__":
    main()
