#!/usr/bin/env python3
"""Derives the deb-src entries set-up needs from the machine's own apt sources.

    deb_src_entries.py APT_DIR [--release CODENAME] [--managed FILE_NAME] [--binary | --mirror]

Set-up builds zstd for mingw from Debian's source package, so apt must know
where the distribution's sources are. Rather than naming a host, this takes
every enabled `deb` entry of APT_DIR (the one-line `sources.list` and
`sources.list.d/*.list` forms and the deb822 `sources.list.d/*.sources`
form) whose suite is one of the release's own (CODENAME and its -updates,
-security, -backports and -proposed-updates suites) and prints the matching
`deb-src` entries in deb822 form on standard output: the same URIs,
components, keyring and other options, so it works wherever apt works,
behind a mirror or a caching proxy too. Third-party repositories (other
suites, even ones named after the release) are left out: they seldom
publish sources, and the packages set-up builds come from the release.

Suites that already have a `deb-src` entry for the same URI are left out,
so nothing is configured twice. The file set-up writes, FILE_NAME in
sources.list.d, is not read: its own entries would count as configured, and
set-up would drop the file on one run and write it again on the next; a
changed mirror must also replace what it holds.

The arm64 root the ARM64 tests run in needs the same sources for another
architecture: --binary prints the release's `deb` entries themselves (the
same fields, Architectures left out so that apt inside the root takes its
own), and --mirror the first URI of the release's own suite, which
debootstrap takes.

Exit status: 0 with the entries (possibly none: everything is already
configured), 3 when APT_DIR holds no `deb` entry of the release at all,
2 on wrong usage. CODENAME defaults to VERSION_CODENAME of /etc/os-release.
"""
import argparse
import os
import re
import sys

# The suites a release publishes under its code name.
RELEASE_SUITE_SUFFIXES = ("", "-updates", "-security", "-backports", "-proposed-updates")

# One-line options and their deb822 field names (sources.list(5)).
ONE_LINE_OPTIONS = {
    "arch": "Architectures",
    "lang": "Languages",
    "target": "Targets",
    "pdiffs": "PDiffs",
    "by-hash": "By-Hash",
    "allow-insecure": "Allow-Insecure",
    "allow-weak": "Allow-Weak",
    "allow-downgrade-to-insecure": "Allow-Downgrade-To-Insecure",
    "trusted": "Trusted",
    "signed-by": "Signed-By",
    "check-valid-until": "Check-Valid-Until",
    "valid-until-min": "Valid-Until-Min",
    "valid-until-max": "Valid-Until-Max",
    "check-date": "Check-Date",
    "date-max-future": "Date-Max-Future",
    "inrelease-path": "InRelease-Path",
    "snapshot": "Snapshot",
}


class Entry:
    """One source entry: its types, URIs, suites, components and the other
    fields in their configured order (values kept verbatim, continuation
    lines included, so an inline Signed-By key survives)."""

    def __init__(self, types, uris, suites, components, options):
        self.types, self.uris, self.suites = types, uris, suites
        self.components, self.options = components, options


def parse_one_line(text):
    entries = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.match(r"^(deb|deb-src)\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        kind, opts, uri, suite, comps = m.groups()
        options = []
        for opt in (opts or "").split():
            key, _, value = opt.partition("=")
            key = key.rstrip("+-")  # arch+=..., arch-=... keep their values
            if key.lower() in ONE_LINE_OPTIONS:
                options.append((ONE_LINE_OPTIONS[key.lower()], " " + value.replace(",", " ")))
        entries.append(Entry([kind], [uri], [suite], comps.split(), options))
    return entries


def parse_deb822(text):
    entries = []
    for paragraph in re.split(r"\n[ \t]*\n", text):
        fields = []  # (name, value with its continuation lines)
        for line in paragraph.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and fields:
                fields[-1] = (fields[-1][0], fields[-1][1] + "\n" + line)
            elif ":" in line:
                name, value = line.split(":", 1)
                fields.append((name.strip(), value))
        if not fields:
            continue
        by_name = {n.lower(): v for n, v in fields}
        if by_name.get("enabled", "yes").strip().lower() == "no":
            continue
        words = lambda n: by_name.get(n, "").split()
        options = [(n, v) for n, v in fields
                   if n.lower() not in ("types", "uris", "suites", "components", "enabled")]
        entries.append(Entry(words("types"), words("uris"), words("suites"), words("components"), options))
    return entries


def read_sources(apt_dir, managed):
    entries = []
    main_list = os.path.join(apt_dir, "sources.list")
    if os.path.isfile(main_list):
        entries += parse_one_line(open(main_list, encoding="utf-8").read())
    parts = os.path.join(apt_dir, "sources.list.d")
    names = sorted(os.listdir(parts)) if os.path.isdir(parts) else []
    for name in names:
        path = os.path.join(parts, name)
        if name == managed or not os.path.isfile(path):
            continue
        text = open(path, encoding="utf-8").read()
        if name.endswith(".list"):
            entries += parse_one_line(text)
        elif name.endswith(".sources"):
            entries += parse_deb822(text)
    return entries


def release_codename():
    try:
        for line in open("/etc/os-release", encoding="utf-8"):
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return ""


def derive(entries, release):
    """The deb822 text of the deb-src entries still missing, and whether any
    deb entry of the release was found."""
    key = lambda uri, suite: (uri.rstrip("/"), suite)
    have_src = {key(u, s) for e in entries if "deb-src" in e.types for u in e.uris for s in e.suites}
    stanzas = []
    found = False
    for e in entries:
        if "deb" not in e.types or not e.uris:
            continue
        ours = [s for s in e.suites if s in {release + x for x in RELEASE_SUITE_SUFFIXES}]
        found = found or bool(ours)
        missing = [s for s in ours if any(key(u, s) not in have_src for u in e.uris)]
        if not missing:
            continue
        lines = ["Types: deb-src", "URIs: " + " ".join(e.uris), "Suites: " + " ".join(missing)]
        if e.components:
            lines.append("Components: " + " ".join(e.components))
        lines += [f"{n}:{v}" for n, v in e.options]
        stanzas.append("\n".join(lines))
    return "\n\n".join(stanzas), found


def binary(entries, release):
    """The deb822 text of the release's deb entries (as configured, for
    another architecture's root), and its first URI of the bare suite."""
    stanzas, mirror = [], ""
    for e in entries:
        if "deb" not in e.types or not e.uris:
            continue
        ours = [s for s in e.suites if s in {release + x for x in RELEASE_SUITE_SUFFIXES}]
        if not ours:
            continue
        if release in ours and not mirror:
            mirror = e.uris[0]
        lines = ["Types: deb", "URIs: " + " ".join(e.uris), "Suites: " + " ".join(ours)]
        if e.components:
            lines.append("Components: " + " ".join(e.components))
        lines += [f"{n}:{v}" for n, v in e.options if n.lower() != "architectures"]
        stanzas.append("\n".join(lines))
    return "\n\n".join(stanzas), mirror


def main():
    ap = argparse.ArgumentParser(description="deb-src entries from the configured apt sources")
    ap.add_argument("apt_dir")
    ap.add_argument("--release", default=None)
    ap.add_argument("--managed", default="")
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--binary", action="store_true")
    mode.add_argument("--mirror", action="store_true")
    a = ap.parse_args()
    release = a.release if a.release is not None else release_codename()
    if not release:
        print("deb_src_entries: no release code name (give --release)", file=sys.stderr)
        return 2
    entries = read_sources(a.apt_dir, a.managed)
    if a.binary or a.mirror:
        text, mirror = binary(entries, release)
        if not mirror:
            print(f"deb_src_entries: no deb entry for {release} in {a.apt_dir}", file=sys.stderr)
            return 3
        print(mirror if a.mirror else text)
        return 0
    text, found = derive(entries, release)
    if not found:
        print(f"deb_src_entries: no deb entry for {release} in {a.apt_dir}", file=sys.stderr)
        return 3
    if text:
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
