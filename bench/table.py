#!/usr/bin/env python3
"""Prints bench/run's table from its results folder.

rows.tsv holds one row per pair: pair, job, ours, peer label, peer, our count, peer count, our
max RSS in KiB, target (the largest acceptable ours/peer ratio) and a note. "ours" and "peer" name
a file ID.times in the same folder (one time in seconds per line), or are "kib:N" for a memory
figure, or "ms:N" for a fixed limit in milliseconds, or "-" when that side was not measured. Exits 1 when a pair's counts disagree.
"""
import os, statistics, sys


def value(folder, ref):
    """(median, unit, samples) of a reference, or None."""
    if ref == "-":
        return None
    if ref.startswith("kib:"):
        return float(ref[4:]) / 1024, "MiB", 1
    if ref.startswith("ms:"):
        return float(ref[3:]), "ms", 0
    with open(os.path.join(folder, ref + ".times")) as f:
        times = [float(line) for line in f if line.strip()]
    return statistics.median(times) * 1000, "ms", len(times)


def shown(v):
    return f"{v[0]:9.1f} {v[1]:<3}" if v else f"{'-':>13}"


def main():
    folder = sys.argv[1]
    head = sys.argv[2] if len(sys.argv) > 2 else ""
    rows = []
    with open(os.path.join(folder, "rows.tsv")) as f:
        for line in f:
            if line.strip():
                rows.append(line.rstrip("\n").split("\t"))
    if head:
        print(head)
    print(f"{'':2} {'job':<34} {'ours':>13} {'peer':<34} {'peer':>13} {'ours/peer':>9} {'target':>7} "
          f"{'':4} {'count ours / peer':<22} {'our max RSS':>11}")
    disagree = False
    samples = set()
    for pair, job, ours, label, peer, our_count, peer_count, rss, target, note in rows:
        o, p = value(folder, ours), value(folder, peer)
        for v in (o, p):
            if v and v[1] == "ms" and v[2]:
                samples.add(v[2])
        if o and p:
            ratio = o[0] / p[0]
            verdict = "ok" if ratio <= float(target) else "MISS"
            ratio_text, target_text = f"{ratio:9.2f}", f"≤{float(target):.2f}"
        else:
            ratio_text, target_text, verdict = f"{'-':>9}", f"≤{float(target):.2f}", ""
        counts = ""
        if our_count or peer_count:
            agree = our_count == peer_count
            disagree |= not agree
            counts = f"{our_count} / {peer_count}" + ("" if agree else "  DIFFER")
        rss_text = f"{int(rss) / 1024:8.1f} MiB" if rss else ""
        print(f"{pair:<2} {job:<34} {shown(o)} {label:<34} {shown(p)} {ratio_text} {target_text:>7} "
              f"{verdict:<4} {counts:<22} {rss_text:>11}")
        if note:
            print(f"{'':3}{note}")
    if samples:
        print(f"(medians of {', '.join(str(n) for n in sorted(samples))} timed runs per command)")
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
