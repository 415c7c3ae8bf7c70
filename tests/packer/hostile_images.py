#!/usr/bin/env python3
# Small files that cost a reader without budgets gigabytes of memory, for
# the hostile-input tests:
#   hostile_images.py FOLDER
# writes into FOLDER
#   names.exe    a 64-bit image of about 133 KB whose resource tree is 16
#                types x 16 names x 16 languages, every one of them named
#                by the same string of 65,535 UTF-16 units (4,096 resources
#                whose keys, copied each, come to 1.5 GiB);
#   namestub.exe the same with an extraction-spec slot, as a stub has;
#   icons.exe    an image whose icon group has 65,535 entries, each naming
#                its one icon of 1 MiB (64 GiB when each entry is copied);
#   twice.exe    the same with a group of 200 entries (within the count of
#                icons a group may have, 200 MiB when each is copied);
#   overlap.ico  an icon file of 8 entries that all describe the same
#                1 MiB image (within the bytes an icon may take, but every
#                image is taken once).
import struct
import sys

FILE_ALIGNMENT = 0x200
SECTION_ALIGNMENT = 0x1000
RSRC_RVA = 0x1000
IS_STRING = 0x80000000
IS_DIRECTORY = 0x80000000
ICON_BYTES = 1 << 20


def align(n, to):
    return (n + to - 1) // to * to


def image_with_resources(rsrc):
    """A PE32+ console image with one section, .rsrc, holding `rsrc`."""
    raw = align(len(rsrc), FILE_ALIGNMENT)
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    coff = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 240, 0x22)
    opt = bytearray(240)
    struct.pack_into("<H", opt, 0, 0x20B)
    struct.pack_into("<II", opt, 32, SECTION_ALIGNMENT, FILE_ALIGNMENT)
    struct.pack_into("<II", opt, 56, RSRC_RVA + align(len(rsrc), SECTION_ALIGNMENT), FILE_ALIGNMENT)
    struct.pack_into("<H", opt, 68, 3)  # console
    struct.pack_into("<I", opt, 108, 16)  # data directories
    struct.pack_into("<II", opt, 112 + 2 * 8, RSRC_RVA, len(rsrc))
    section = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), RSRC_RVA, raw, FILE_ALIGNMENT, 0, 0, 0, 0,
                          0x40000040)
    headers = bytes(dos) + b"PE\0\0" + coff + bytes(opt) + section
    return headers.ljust(FILE_ALIGNMENT, b"\0") + rsrc.ljust(raw, b"\0")


def directory(entries):
    """A resource directory: entries are (name field, target field)."""
    named = sum(1 for name, _ in entries if name & IS_STRING)
    out = struct.pack("<IIHHHH", 0, 0, 0, 0, named, len(entries) - named)
    return out + b"".join(struct.pack("<II", name, target) for name, target in entries)


# The extraction-spec slot a stub carries: its marker, then 4,096 UTF-16
# units.
SPEC_SLOT = b"#ormix-spec-slot" + b"\0" * 8192


def name_bomb(tail=b""):
    # Root at 0, names at 144, languages at 288: each 16 entries of 8 bytes.
    string_at = 288 + 144 + 16 + 8
    key = IS_STRING | string_at
    tree = directory([(key, IS_DIRECTORY | 144)] * 16)
    tree += directory([(key, IS_DIRECTORY | 288)] * 16)
    tree += directory([(key, 432)] * 16)
    tree += struct.pack("<IIII", RSRC_RVA + 448, 4, 0, 0) + b"data" + b"\0" * 4
    assert len(tree) == string_at
    tree += struct.pack("<H", 0xFFFF) + "N".encode("utf-16-le") * 0xFFFF
    return image_with_resources(tree + tail)


def icon_group_bomb(entries):
    # RT_ICON 1 and RT_GROUP_ICON 1, each language 0: the directories, the
    # two data entries, the group, then the icon.
    bitmap = struct.pack("<I", 40) + b"\0" * (ICON_BYTES - 4)
    group = struct.pack("<HHH", 0, 1, entries)
    group += struct.pack("<BBBBHHIH", 0, 0, 0, 0, 1, 32, ICON_BYTES, 1) * entries
    root = 0
    names = [root + 16 + 2 * 8, root + 16 + 2 * 8 + 24]
    languages = [names[1] + 24, names[1] + 48]
    data = languages[1] + 24
    tree = directory([(3, IS_DIRECTORY | names[0]), (14, IS_DIRECTORY | names[1])])
    tree += directory([(1, IS_DIRECTORY | languages[0])]) + directory([(1, IS_DIRECTORY | languages[1])])
    tree += directory([(0, data)]) + directory([(0, data + 16)])
    group_at = data + 32
    icon_at = align(group_at + len(group), 8)
    tree += struct.pack("<IIII", RSRC_RVA + icon_at, len(bitmap), 0, 0)
    tree += struct.pack("<IIII", RSRC_RVA + group_at, len(group), 0, 0)
    assert len(tree) == group_at
    tree += group
    tree = tree.ljust(icon_at, b"\0") + bitmap
    return image_with_resources(tree)


def overlapping_icon_file(entries):
    bitmap = struct.pack("<I", 40) + b"\0" * (ICON_BYTES - 4)
    at = 6 + 16 * entries
    out = struct.pack("<HHH", 0, 1, entries)
    out += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(bitmap), at) * entries
    return out + bitmap


def main():
    folder = sys.argv[1]
    files = {
        "names.exe": name_bomb(),
        "namestub.exe": name_bomb(SPEC_SLOT),
        "icons.exe": icon_group_bomb(0xFFFF),
        "twice.exe": icon_group_bomb(200),
        "overlap.ico": overlapping_icon_file(8),
    }
    for name, data in files.items():
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)


main()
