#!/usr/bin/env python3
"""Ratios beside every figure of bench_oggdemux's JSON output.

demux: throughput in MB/s and packets/s, and the ratio to the floor's.
open and seek: time, bytes, reads, seeks; the ratio of each peer to the
plug-in, and for opening the ratio to the floor's.
Usage: bench/ratios.py times.json
"""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
rows = {}
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    name = r.get("run_name", r["name"])
    cat, who, file = name.split("/")
    rows[(cat, who, file)] = r

files = []
for (_, _, f) in rows:
    if f not in files:
        files.append(f)

for f in files:
    print(f"== {f}")
    floor = rows.get(("demux", "floor", f))
    print(f"  {'demux':30} {'MB/s':>9} {'x floor':>8} {'Mpkt/s':>8} {'time ms':>9}")
    for (cat, who, ff), r in rows.items():
        if cat != "demux" or ff != f:
            continue
        mbs = r["bytes_per_second"] / 1e6
        ratio = r["bytes_per_second"] / floor["bytes_per_second"] if floor else float("nan")
        pps = r.get("items_per_second", 0) / 1e6
        print(f"  {who:30} {mbs:9.1f} {ratio:8.3f} {pps:8.3f} {r['real_time'] / 1000:9.3f}")
    for cat, base_name in (("open", "plugin"), ("seek", "plugin")):
        base = rows.get((cat, base_name, f))
        ofloor = rows.get((cat, "floor", f))
        head = "x floor"
        print(f"  {cat:30} {'time us':>9} {'x plugin':>8} {head:>8} {'bytes':>10} {'reads':>7} {'seeks':>6}")
        for (c, who, ff), r in rows.items():
            if c != cat or ff != f:
                continue
            t = r["real_time"]
            xp = t / base["real_time"] if base else float("nan")
            xf = f"{t / ofloor['real_time']:8.1f}" if ofloor else " " * 8
            print(f"  {who:30} {t:9.2f} {xp:8.2f} {xf} {r.get('bytes_read', 0):10.0f}"
                  f" {r.get('reads', 0):7.1f} {r.get('seeks', 0):6.2f}")
    print()
