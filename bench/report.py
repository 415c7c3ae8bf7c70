#!/usr/bin/env python3
"""Turns one benchmark run (bench/run.sh) into the results file: medians,
minima and maxima per scenario, the launcher against the floors and the
targets, against the peer installer, the packer against the zstd tool, and
the machine's facts. Markdown on standard output."""
import argparse
import datetime
import os
import platform
import re
import statistics
import subprocess

MIB = 1024 * 1024
# The targets: a bound on a ratio or a figure (each row below says which).
WARM_TO_CRC = 1.15       # warm start / (process start + CRC of the tree by reads)
WARM_PEAK_MIB = 24.0     # warm start's peak working set: nothing is decoded
COLD_TO_WRITE = 0.70     # cold start / (decode + write the tree, one after the other)
COLD_TO_SLOWER = 1.25    # cold start / the slower of decoding alone and writing (copying) the tree alone
COLD_PEAK_MIB = 160.0    # cold start's peak working set: the window, the writer's ring, little else
MAIN_TO_WARM = 1.3       # start after the main program changed / warm start
CHANGED_GROUP = 1.2      # changed start <= warm + this x (decode + write of the group)
STAMP_TO_LIST = 1.5      # warm start with --reuse-check stamp / (process start + listing the tree's folders
                         # + starting the same child and waiting for it, as a launcher must)
SMALL_STAMP_S = 0.35     # the same for the 20,000 small files, in seconds
NODE_STAMP_TO_FLOOR = 1.2  # the Node.js application's stamp warm start / node.exe from an unpacked folder
INDEX_TO_COLD = 0.03     # what writing the index adds to a first start (listing + write), / the cold start
# The launcher's figures before decoding, writing and closing overlapped and
# before decoding stopped after a group's last file to write (the same
# bench, shipping scale, this machine, the week before): shown beside.
BEFORE = {"cold": 1.94, "warm": 0.38, "main-changed": 1.60, "update": 1.91}
ARCHIVE_TO_SOLID = 1.03  # attached data / the same archive as one solid stream
PACK_TO_ZSTD = 1.10      # packer time / zstd tool time, same level and threads

LABELS = {
    "nothing": "do-nothing exe alone (child start cost)",
    "cold": "launcher, cold (extraction directory removed)",
    "limit-write": "floor: decode + write the tree",
    "warm": "launcher, warm (every file matches)",
    "limit-read": "floor: decode to nowhere + CRC by 1 MiB reads",
    "limit-crc": "floor: process start + CRC of the tree by 1 MiB reads, no decoding",
    "limit-copy": "floor: copy the tree by 1 MiB reads and writes, nothing decoded",
    "limit-crcmem": "CRC-32 alone of the tree's bytes from memory, one thread (the writer's check of what it writes)",
    "main-changed": "launcher, the main program changed (the first record)",
    "middle": "launcher, a file in the middle of the first group changed ({middle})",
    "changed": "launcher, one large file changed ({largest})",
    "limit-group": "floor: decode + write the group holding that file",
    "update": "launcher, an update: a new build with every 10th file by name changed, over the old tree",
    "small-limit-write": "small files: floor: decode + write the tree",
    "small-cold": "small files: launcher, cold",
    "small-warm": "small files: launcher, warm",
    "small-limit-crc": "small files: floor: process start + CRC of the tree by reads",
    "node-floor": "Node.js application: floor: node.exe runs the script from an unpacked folder",
    "node-limit-write": "Node.js application: floor: decode + write the tree",
    "node-cold": "Node.js application: launcher, cold (`MyTool.exe --version`)",
    "node-warm": "Node.js application: launcher, warm (`MyTool.exe --version`)",
    "stamp-warm": "launcher packed --reuse-check stamp, warm (the index vouches for every file)",
    "limit-list": "floor: process start + list each folder of the tree once (size, times, file id)",
    "limit-index": "floor: the same + write a file of the index's size (temporary, flushed, renamed)",
    "limit-list-child": "floor: process start + list each folder once + start the tree's app.exe and wait, as a launcher must",
    "small-stamp-warm": "small files: launcher packed --reuse-check stamp, warm",
    "small-limit-list": "small files: floor: process start + list each folder once",
    "small-limit-index": "small files: floor: the same + write a file of the index's size",
    "small-limit-list-child": "small files: floor: process start + list each folder once + start app.exe and wait",
    "node-stamp-warm": "Node.js application: launcher packed --reuse-check stamp, warm (`MyTool.exe --version`)",
    "peer-cold": "peer installer, cold, overwriting always",
    "peer-warm": "peer installer, warm, overwriting always",
    "peer-cold-ifdiff": "peer installer, cold, overwriting if the time stamp differs",
    "peer-warm-ifdiff": "peer installer, warm, overwriting if the time stamp differs",
}


def fields(text):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", text)}


def read_raw(path):
    runs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\r\n").split("\t")
            if len(parts) < 5:
                continue
            _, name, seconds, peak, code = parts[:5]
            extra = fields(parts[5]) if len(parts) > 5 else {}
            runs.setdefault(name, []).append(
                {"s": float(seconds), "peak": int(peak), "code": int(code), "extra": extra})
    return runs


def tool_output(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.strip().splitlines()[0]
    except (OSError, IndexError):
        return "?"


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "?"


def main():
    ap = argparse.ArgumentParser()
    for opt in ("raw", "pack", "zstd", "tree", "threads", "level", "largest", "load-before", "load-after"):
        ap.add_argument("--" + opt, required=True)
    ap.add_argument("--peer", help="the peer's build figures (absent: no peer in this run)")
    ap.add_argument("--trial", default="", help="what makes this a trial run, if it is one")
    ap.add_argument("--cpus", default="", help="the processors the Windows programs ran on, if pinned")
    ap.add_argument("--middle", default="?")
    ap.add_argument("--update", help="what the update changed")
    ap.add_argument("--small-tree", help="the second payload's figures")
    ap.add_argument("--node-tree", help="the third payload's figures (absent: left out of this run)")
    ap.add_argument("--node-version", help="what the third payload's --version printed")
    ap.add_argument("--packer", default="the Windows build under Wine",
                    help="which build of the packer packed: its Linux build, or the Windows one under Wine")
    a = ap.parse_args()
    runs = read_raw(a.raw)
    pack = fields(open(a.pack).read())
    ztext = open(a.zstd).read().split()
    zstd_bytes, zstd_wall = int(ztext[0]), float(fields(open(a.zstd).read())["zstd_wall"])
    tree = open(a.tree).read().strip()
    peer = fields(open(a.peer).read()) if a.peer else None

    def med(name, key="s"):
        """Median, min and max of a scenario's wall time, or of a figure the
        program printed (its runs that failed to print it left out; NaN when
        none printed it, which the targets then count as not met)."""
        if key == "s":
            vals = [r["s"] for r in runs[name]]
        else:
            vals = [float(r["extra"][key]) for r in runs[name] if key in r["extra"]] or [float("nan")]
        return statistics.median(vals), min(vals), max(vals)

    def peak(name):
        return max(r["peak"] for r in runs[name]) / MIB

    out = []
    p = out.append
    p(f"# Benchmark results, {datetime.date.today().isoformat()}")
    p("")
    p("Produced by `bash bench/run.sh` (medians of %d runs, min and max beside them; "
      "all Windows programs run under Wine)." % len(runs["warm"]))
    if a.trial:
        p("")
        p(f"**A trial run, not at shipping scale: {a.trial}.**")
    p("")
    p("## Machine")
    p("")
    pinned = f"; the Windows programs and Wine's server pinned to processors {a.cpus} (taskset)" if a.cpus else ""
    p(f"- CPU: {cpu_model()}, {os.cpu_count()} cores{pinned}")
    p(f"- load average (1, 5, 15 min): {a.load_before} before, {a.load_after} after")
    p(f"- {tool_output('wine', '--version')}; {tool_output('x86_64-w64-mingw32-g++-posix', '--version')}")
    p(f"- zstd tool: {tool_output('zstd', '--version')}")
    p("")
    p("## Payload and packing")
    p("")
    content = int(pack["content"])
    attached = int(pack["attached"])
    p(f"- {tree}; {pack['records']} records, {content:,} content bytes, "
      f"archive {int(pack['archive']):,} bytes")
    wlog = pack.get("window_log", "27")
    p(f"- attached data {attached:,} bytes (level {a.level}, window {2 ** int(wlog) / MIB:g} MiB, "
      f"threads {a.threads}, the packer's other defaults), launcher {int(pack['launcher_bytes']):,} bytes; "
      f"the zstd tool made {zstd_bytes:,} bytes of the same archive as one solid stream")
    pack_wall = float(pack["pack_wall"])
    p(f"- packer (`scripts/ormix-onefile pack`, {a.packer}): {pack_wall:.1f} s from start to end "
      f"({content / MIB / pack_wall:.2f} MiB/s of content)")
    p(f"- zstd tool (`zstd -{a.level} --zstd=wlog={wlog} {'--single-thread' if a.threads == '0' else '-T' + a.threads}`, "
      f"native, on the decoded archive): {zstd_wall:.1f} s ({content / MIB / zstd_wall:.2f} MiB/s)")
    if peer:
        peer_bytes, peer_build = int(peer["peer_bytes"]), float(peer["peer_build"])
        p(f"- peer installer (`makensis` {peer['makensis']}, `bench/peer.nsi`: silent, 64-bit, solid LZMA, "
          f"both overwrite modes in one installer; native): {peer_bytes:,} bytes, built in {peer_build:.1f} s "
          f"({content / MIB / peer_build:.2f} MiB/s)")
    p("")
    p("## Starts")
    p("")
    p("| scenario | median s | min s | max s | peak working set MiB (max) |")
    p("|---|---|---|---|---|")
    for name, label in LABELS.items():
        if name not in runs:
            continue
        m, lo, hi = med(name)
        before = f" (before: {BEFORE[name]:.2f})" if name in BEFORE and not a.trial else ""
        p(f"| {label.format(largest=a.largest, middle=a.middle)}{before} | {m:.3f} | {lo:.3f} | {hi:.3f} | "
          f"{peak(name):.1f} |")
    d, _, _ = med("limit-read", "decode")
    c, _, _ = med("limit-read", "crc")
    g, _, _ = med("limit-group", "group")
    group_extra = runs["limit-group"][0]["extra"]
    p("")
    p(f"Inside the floors (medians): decoding {d:.3f} s and CRC of the tree by reads {c:.3f} s "
      f"in the decode-to-nowhere floor; decoding and writing the group of {a.largest} {g:.3f} s "
      f"({group_extra.get('files', '?')} files, {group_extra.get('frames', '?')} data frames, "
      f"{int(group_extra.get('compressed', 0)):,} compressed bytes; an archive without record tables "
      f"is one group).")
    if "limit-crcmem" in runs:
        cm, _, _ = med("limit-crcmem", "crcmem")
        p(f"The writer's check of every file it writes costs a CRC-32 of the contents as they go by: "
          f"{cm:.3f} s for the tree's bytes on one thread, timed inside the program "
          f"({cm / med('cold')[0] * 100:.0f} % of a cold start, on the writer's side of the overlap).")
    bad = {n: [r["code"] for r in rs if r["code"] != 0] for n, rs in runs.items()}
    bad = {n: c for n, c in bad.items() if c}
    if bad:
        p("")
        p(f"**Runs that failed (exit codes): {bad}**")

    warm, cold, changed = med("warm")[0], med("cold")[0], med("changed")[0]
    changed_bound = warm + CHANGED_GROUP * g
    copy, _, _ = med("limit-copy", "copy")
    slower = max(d, copy)
    main_changed = med("main-changed")[0]
    rows = [
        ("warm start / (process start + CRC of the tree by reads)", warm / med("limit-crc")[0],
         f"≤ {WARM_TO_CRC:.2f}"),
        ("warm start's peak working set, MiB", peak("warm"), f"≤ {WARM_PEAK_MIB:.0f}"),
        ("cold start / (decode + write the tree, one after the other)", cold / med("limit-write")[0],
         f"≤ {COLD_TO_WRITE:.2f}"),
        (f"cold start / the slower of decoding alone ({d:.3f} s) and copying the tree ({copy:.3f} s)",
         cold / slower, f"≤ {COLD_TO_SLOWER:.2f}"),
        ("cold start's peak working set, MiB", peak("cold"), f"≤ {COLD_PEAK_MIB:.0f}"),
        (f"main program changed / warm start = {main_changed:.3f} / {warm:.3f} s", main_changed / warm,
         f"≤ {MAIN_TO_WARM:.2f}"),
        (f"changed start / (warm + {CHANGED_GROUP} × decode + write of the group) = "
         f"{changed:.3f} s / ({warm:.3f} + {CHANGED_GROUP} × {g:.3f} s)", changed / changed_bound, "≤ 1.00"),
        (f"attached data / the zstd tool's solid stream = {attached:,} / {zstd_bytes:,} bytes",
         attached / zstd_bytes, f"≤ {ARCHIVE_TO_SOLID:.2f}"),
        ("packer time / zstd tool time, same level and threads", pack_wall / zstd_wall, f"≤ {PACK_TO_ZSTD:.2f}"),
    ]
    p("")
    p("## Against the targets")
    p("")
    p("| measure | value | target | met |")
    p("|---|---|---|---|")
    for what, value, target in rows:
        bound = float(target.split()[-1])
        p(f"| {what} | {value:.2f} | {target} | {'yes' if value <= bound else 'no'} |")
    p("")
    p(f"Beside them: warm start / (decode to nowhere + CRC by reads) {warm / med('limit-read')[0]:.2f}; "
      f"peak working set after one file changed {peak('changed'):.1f} MiB. The archive's solid "
      "reference is the zstd tool's stream of the same archive bytes at the same level and window; "
      "the packer's own `--solid` output is measured separately.")

    p("")
    upd = med("update")[0]
    p(f"An update ({open(a.update).read().strip() if a.update and os.path.exists(a.update) else 'every 10th file changed'}): "
      f"{upd:.3f} s, {upd / warm:.2f} × a warm start, {upd / cold:.2f} × a cold start"
      + (f"; before: {BEFORE['update']:.2f} s" if not a.trial else "") + ". "
      f"A file in the middle of the first group changed: {med('middle')[0]:.3f} s; "
      f"one large file changed: {changed:.3f} s (its group's decode + write {g:.3f} s).")
    if "small-cold" in runs:
        small_tree = open(a.small_tree).read().strip() if a.small_tree and os.path.exists(a.small_tree) else "?"
        sc, sw = med("small-cold")[0], med("small-warm")[0]
        sfw, sfc = med("small-limit-write")[0], med("small-limit-crc")[0]
        count = re.search(r"(\d+) files", small_tree)
        n = int(count.group(1)) if count else 0
        p("")
        p("## Many small files")
        p("")
        p(f"{small_tree}. The cost per file rules here rather than the bytes.")
        p("")
        p("| measure | launcher s | floor s | launcher / floor | launcher's extra per file, µs |")
        p("|---|---|---|---|---|")
        for what, ours, floor in (("cold start / (decode + write the tree)", sc, sfw),
                                  ("warm start / (process start + CRC of the tree by reads)", sw, sfc)):
            extra = (ours - floor) / n * 1e6 if n else float("nan")
            p(f"| {what} | {ours:.3f} | {floor:.3f} | {ours / floor:.2f} | {extra:.1f} |")
        p("")
        p(f"Per file: the cold start {sc / n * 1e6 if n else float('nan'):.0f} µs, its floor "
          f"{sfw / n * 1e6 if n else float('nan'):.0f} µs; the warm start {sw / n * 1e6 if n else float('nan'):.0f} µs, "
          f"its floor {sfc / n * 1e6 if n else float('nan'):.0f} µs. Peak working sets: cold "
          f"{peak('small-cold'):.1f} MiB, warm {peak('small-warm'):.1f} MiB.")

    if a.node_tree and "node-cold" in runs:
        node_tree = open(a.node_tree).read().strip()
        nc, nw = med("node-cold")[0], med("node-warm")[0]
        nf, nfw = med("node-floor")[0], med("node-limit-write")[0]
        count = re.search(r"(\d+) files", node_tree)
        n = int(count.group(1)) if count else 0
        per_file = lambda s: s / n * 1e6 if n else float("nan")
        versions = ", ".join(open(a.node_version).read().split("\n")[:6]).strip(", ") if a.node_version else "?"
        p("")
        p("## A Node.js application")
        p("")
        p(f"{node_tree}; packed with `--main node.exe --main-arg '{{EXTRACTION_DIR}}\\app\\main.js'` and "
          f"started as its user starts it, `MyTool.exe --version` ({versions}). The floor is node.exe "
          "running the same script with the same argument straight from an unpacked folder: what the "
          "application costs with no launcher at all.")
        p("")
        p("| measure | launcher s | floor s | launcher / floor | launcher's extra per file, µs |")
        p("|---|---|---|---|---|")
        for what, ours, floor in (("warm start / node.exe from an unpacked folder", nw, nf),
                                  ("cold start / node.exe from an unpacked folder", nc, nf),
                                  ("cold start / (node.exe from an unpacked folder + decode + write the tree)",
                                   nc, nf + nfw)):
            p(f"| {what} | {ours:.3f} | {floor:.3f} | {ours / floor:.2f} | {per_file(ours - floor):.1f} |")
        p("")
        p(f"Per file: the warm start {per_file(nw):.0f} µs, the cold start {per_file(nc):.0f} µs, "
          f"decoding and writing the tree alone {per_file(nfw):.0f} µs. Peak working sets: cold "
          f"{peak('node-cold'):.1f} MiB, warm {peak('node-warm'):.1f} MiB (the launcher's own; node.exe "
          "is a process of its own).")

    if "stamp-warm" in runs:
        nothing = med("nothing")[0]
        p("")
        p("## Reuse check by stamps")
        p("")
        p("Warm starts of launchers packed with `--reuse-check stamp` (the same trees, packed at level 3: a "
          "warm start decodes nothing), against a process that starts, lists each folder of the tree once "
          "the same way, then starts the tree's app.exe as the launcher does and waits for it (a launcher must "
          "start its child, which costs about a process start: a floor without it can't be matched). Writing the index costs a first start about a listing of the tree and one small "
          "file written, flushed and renamed: the floor that does both, less a process start, against the "
          "cold start (which writes the index in either mode).")
        p("")
        p("| measure | value | target | met |")
        p("|---|---|---|---|")
        rows = []
        for prefix, tree_name, cold_name, crc_name, warm_name in (("", "the 695-file tree", "cold", "limit-crc", "warm"),
                                                                   ("small-", "the small files", "small-cold",
                                                                    "small-limit-crc", "small-warm")):
            if prefix + "stamp-warm" not in runs:
                continue
            sw, ll = med(prefix + "stamp-warm")[0], med(prefix + "limit-list")[0]
            if prefix + "limit-list-child" in runs:
                lc = med(prefix + "limit-list-child")[0]
                rows.append((f"{tree_name}: stamp warm start / floor that lists and starts the same child = "
                             f"{sw:.3f} / {lc:.3f} s (listing alone {ll:.3f} s)", sw / lc, f"≤ {STAMP_TO_LIST:.2f}"))
            else:
                rows.append((f"{tree_name}: stamp warm start / listing floor = {sw:.3f} / {ll:.3f} s", sw / ll,
                             f"≤ {STAMP_TO_LIST:.2f}"))
            if prefix == "small-":
                rows.append((f"{tree_name}: stamp warm start, s (content: {med(warm_name)[0]:.3f} s)", sw,
                             f"≤ {SMALL_STAMP_S:.2f}"))
            cost = med(prefix + "limit-index")[0] - nothing
            cold_s = med(cold_name)[0]
            rows.append((f"{tree_name}: writing the index ≈ listing + write = {cost:.3f} s, / cold start {cold_s:.3f} s",
                         cost / cold_s, f"≤ {INDEX_TO_COLD:.2f}"))
        if "node-stamp-warm" in runs:
            ns, nf = med("node-stamp-warm")[0], med("node-floor")[0]
            rows.append((f"the Node.js application: stamp warm start / node.exe from an unpacked folder = "
                         f"{ns:.3f} / {nf:.3f} s (content: {med('node-warm')[0]:.3f} s)", ns / nf,
                         f"≤ {NODE_STAMP_TO_FLOOR:.2f}"))
        for what, value, target in rows:
            bound = float(target.split()[-1])
            p(f"| {what} | {value:.2f} | {target} | {'yes' if value <= bound else 'no'} |")
        p("")
        p(f"Peak working sets of the stamp warm starts: {peak('stamp-warm'):.1f} MiB"
          + (f", small files {peak('small-stamp-warm'):.1f} MiB" if "small-stamp-warm" in runs else "") + ".")

    if peer:
        p("")
        p("## Against the peer installer")
        p("")
        p("Ratios below 1 mean the launcher is faster or smaller. The peer overwriting if the time "
          "stamp differs checks no contents; the launcher checks every byte.")
        p("")
        p("| measure | launcher | peer | launcher / peer |")
        p("|---|---|---|---|")
        pairs = [
            ("cold start, s (peer overwriting always)", "cold", "peer-cold"),
            ("cold start, s (peer overwriting if the time stamp differs)", "cold", "peer-cold-ifdiff"),
            ("warm start, s (peer overwriting always)", "warm", "peer-warm"),
            ("warm start, s (peer overwriting if the time stamp differs)", "warm", "peer-warm-ifdiff"),
        ]
        for what, ours, theirs in pairs:
            o, t = med(ours)[0], med(theirs)[0]
            p(f"| {what} | {o:.3f} | {t:.3f} | {o / t:.2f} |")
        for what, ours, theirs in (("cold peak working set, MiB", "cold", "peer-cold"),
                                   ("warm peak working set, MiB (time stamps)", "warm", "peer-warm-ifdiff")):
            o, t = peak(ours), peak(theirs)
            p(f"| {what} | {o:.1f} | {t:.1f} | {o / t:.2f} |")
        size = int(pack["launcher_bytes"])
        p(f"| exe size, bytes | {size:,} | {peer_bytes:,} | {size / peer_bytes:.2f} |")
        p(f"| build time, s (packer: {a.packer}; makensis native) | {pack_wall:.1f} | {peer_build:.1f} | "
          f"{pack_wall / peer_build:.2f} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
