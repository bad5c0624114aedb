#!/usr/bin/env python3
"""Prints bench/run's table from its results folder.

Usage: table.py FOLDER [HEADING [PREVIOUS]]

rows.tsv holds one row per pair: pair, job, ours, peer label, peer, our count, peer count, our
max RSS in KiB, target (the largest acceptable ours/peer ratio, or "-" for none) and a note, and
the one-minute load average when the row was taken. "ours" and "peer" name a file ID.times in the
same folder (one time in seconds per line), or are "kib:N" for a memory figure, or "ms:N" for a
fixed limit in milliseconds, or "-" when that side was not measured.

Each row's ratio is also written to FOLDER/ratios.tsv (pair, job, peer label, ratio); PREVIOUS,
such a file of an earlier run, gives the column "before". Exits 1 when a pair's counts disagree.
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
    path = os.path.join(folder, ref + ".times")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        times = [float(line) for line in f if line.strip()]
    if not times:
        return None
    return statistics.median(times) * 1000, "ms", len(times)


def shown(v):
    return f"{v[0]:9.1f} {v[1]:<3}" if v else f"{'-':>13}"


def read_previous(path):
    ratios = {}
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) == 4:
                    ratios[tuple(fields[:3])] = fields[3]
    return ratios


def main():
    folder = sys.argv[1]
    head = sys.argv[2] if len(sys.argv) > 2 else ""
    previous = read_previous(sys.argv[3] if len(sys.argv) > 3 else "")
    rows = []
    with open(os.path.join(folder, "rows.tsv")) as f:
        for line in f:
            if line.strip():
                fields = line.rstrip("\n").split("\t")
                fields += [""] * (11 - len(fields))
                rows.append(fields[:11])
    if head:
        print(head)
    print(f"{'':2} {'job':<36} {'ours':>13} {'peer':<34} {'peer':>13} {'ours/peer':>9} {'before':>6} "
          f"{'target':>7} {'':4} {'load':>5} {'count ours / peer':<22} {'our max RSS':>11}")
    disagree = False
    samples = set()
    ratios = []
    for pair, job, ours, label, peer, our_count, peer_count, rss, target, note, load in rows:
        o, p = value(folder, ours), value(folder, peer)
        for v in (o, p):
            if v and v[1] == "ms" and v[2]:
                samples.add(v[2])
        target_text = f"≤{float(target):.2f}" if target not in ("", "-") else "-"
        verdict = ""
        ratio_text = f"{'-':>9}"
        if o and p:
            ratio = o[0] / p[0]
            ratio_text = f"{ratio:9.2f}"
            ratios.append((pair, job, label, f"{ratio:.2f}"))
            if target not in ("", "-"):
                verdict = "ok" if ratio <= float(target) else "MISS"
        before = previous.get((pair, job, label), "-")
        counts = ""
        if our_count or peer_count:
            agree = our_count == peer_count
            disagree |= not agree
            counts = f"{our_count} / {peer_count}" + ("" if agree else "  DIFFER")
        rss_text = f"{int(rss) / 1024:8.1f} MiB" if rss else ""
        print(f"{pair:<2} {job:<36} {shown(o)} {label:<34} {shown(p)} {ratio_text} {before:>6} {target_text:>7} "
              f"{verdict:<4} {load:>5} {counts:<22} {rss_text:>11}")
        if note:
            print(f"{'':3}{note}")
    with open(os.path.join(folder, "ratios.tsv"), "w") as f:
        for r in ratios:
            f.write("\t".join(r) + "\n")
    if samples:
        print(f"(medians of {', '.join(str(n) for n in sorted(samples))} timed runs per command; "
              "load: the one-minute load average as the row was taken; before: the ratio of the previous whole run)")
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
