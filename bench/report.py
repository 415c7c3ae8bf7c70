#!/usr/bin/env python3
"""Turns one benchmark run (bench/run.sh) into the results file: medians,
minima and maxima per scenario, the ratios to the limits and the targets,
the packer against the zstd tool, and the machine's facts. Markdown on
standard output."""
import argparse
import datetime
import os
import platform
import re
import statistics
import subprocess

MIB = 1024 * 1024
TARGETS = {  # name: (what, bound)
    "warm": ("warm start / (decode to nowhere + CRC of the tree by reads)", 1.10),
    "cold": ("cold start / (decode + write)", 1.20),
    "memory": ("launcher peak working set, MiB", 144.0),
    "pack": ("packer time / zstd tool time, same level and threads", 1.10),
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
    a = ap.parse_args()
    runs = read_raw(a.raw)
    pack = fields(open(a.pack).read())
    ztext = open(a.zstd).read().split()
    zstd_bytes, zstd_wall = int(ztext[0]), float(fields(open(a.zstd).read())["zstd_wall"])
    tree = open(a.tree).read().strip()

    def med(name, key="s"):
        vals = [float(r["extra"][key]) if key in r["extra"] else r[key] for r in runs[name]]
        return statistics.median(vals), min(vals), max(vals)

    out = []
    p = out.append
    p(f"# Benchmark results, {datetime.date.today().isoformat()}")
    p("")
    p("Produced by `bash bench/run.sh` (medians of %d runs, min and max beside them; "
      "all Windows programs run under Wine)." % len(runs["warm"]))
    p("")
    p("## Machine")
    p("")
    p(f"- CPU: {cpu_model()}, {os.cpu_count()} cores")
    p(f"- load average (1, 5, 15 min): {a.load_before} before, {a.load_after} after")
    p(f"- {tool_output('wine', '--version')}; {tool_output('x86_64-w64-mingw32-g++-posix', '--version')}")
    p(f"- zstd tool: {tool_output('zstd', '--version')}")
    p("")
    p("## Payload and packing")
    p("")
    content = int(pack["content"])
    p(f"- {tree}; {pack['records']} records, {content:,} content bytes, "
      f"archive {int(pack['archive']):,} bytes")
    wlog = pack.get("window_log", "27")
    p(f"- attached data {int(pack['attached']):,} bytes (level {a.level}, window {2 ** int(wlog) / MIB:g} MiB, "
      f"threads {a.threads}); the zstd tool made {zstd_bytes:,} bytes of the same archive")
    pack_wall = float(pack["pack_wall"])
    p(f"- packer (`scripts/ormix-onefile pack`, under Wine): {pack_wall:.1f} s from start to end "
      f"({content / MIB / pack_wall:.2f} MiB/s of content)")
    p(f"- zstd tool (`zstd -{a.level} --zstd=wlog={wlog} {'--single-thread' if a.threads == '0' else '-T' + a.threads}`, "
      f"native, on the decoded archive): {zstd_wall:.1f} s ({content / MIB / zstd_wall:.2f} MiB/s)")
    p("")
    p("## Starts")
    p("")
    p("| scenario | median s | min s | max s | peak working set MiB (max) |")
    p("|---|---|---|---|---|")
    labels = {
        "nothing": "do-nothing exe alone (child start cost)",
        "cold": "launcher, cold (extraction directory removed)",
        "limit-write": "limit: decode + write the tree",
        "warm": "launcher, warm (every file matches)",
        "limit-read": "limit: decode to nowhere + CRC by 1 MiB reads",
        "changed": f"launcher, one large file changed ({a.largest})",
    }
    for name in ("nothing", "cold", "limit-write", "warm", "limit-read", "changed"):
        m, lo, hi = med(name)
        peak = max(r["peak"] for r in runs[name]) / MIB
        p(f"| {labels[name]} | {m:.3f} | {lo:.3f} | {hi:.3f} | {peak:.1f} |")
    d, _, _ = med("limit-read", "decode")
    c, _, _ = med("limit-read", "crc")
    p("")
    p(f"Inside the read limit: decoding {d:.3f} s, CRC of the tree by reads {c:.3f} s (medians).")
    bad = {n: [r["code"] for r in rs if r["code"] != 0] for n, rs in runs.items()}
    bad = {n: c for n, c in bad.items() if c}
    if bad:
        p("")
        p(f"**Runs that failed (exit codes): {bad}**")
    p("")
    p("## Against the targets")
    p("")
    warm = med("warm")[0] / med("limit-read")[0]
    cold = med("cold")[0] / med("limit-write")[0]
    memory = max(r["peak"] for n in ("cold", "warm", "changed") for r in runs[n]) / MIB
    packr = pack_wall / zstd_wall
    p("| measure | value | target | met |")
    p("|---|---|---|---|")
    for key, value in (("warm", warm), ("cold", cold), ("memory", memory), ("pack", packr)):
        what, bound = TARGETS[key]
        p(f"| {what} | {value:.2f} | ≤ {bound:.2f} | {'yes' if value <= bound else 'no'} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
