#!/usr/bin/env python3
"""Many small strata: whole runs of one or two wlrci programs on matched pairs
and strata of three, with the saddlepoint's interval and the wall time.

    bench/many_strata.py WLRCI [OTHER_WLRCI] [ROUNDS]

Writes four CSVs (columns time, status, group, block; the file depends on
nothing but this script): 1,000 pairs and 2,000 strata of three (one control,
one treated and one of either), all events, and the same with about 30 %
censored (uniform censoring, so that the strata's score patterns change with
the shift). Times are exponential with a frailty a stratum, exp of a uniform
on (-1, 1), the treated ones 0.95 times as long. Each program runs
`--test lgr --strata block --threads 4 --format csv` on each; the figure is
the best of ROUNDS (default 3) rounds, the programs alternating. Prints per
file and program the saddlepoint's regular interval (time ratios), whether
each end was found, and the seconds.
"""
import csv
import io
import math
import os
import random
import subprocess
import sys
import tempfile
import time


def write(path, strata, size, censored):
    rng = random.Random(20261231 + size + (7 if censored else 0))
    with open(path, "w") as f:
        f.write("time,status,group,block\n")
        for k in range(strata):
            frailty = math.exp(rng.uniform(-1.0, 1.0))
            groups = [0, 1] if size == 2 else [0, 1, rng.randint(0, 1)]
            for g in groups:
                t = frailty * (0.95 if g else 1.0) * rng.expovariate(1.0)
                c = rng.uniform(0.0, 4.0) if censored else math.inf
                f.write(f"{min(t, c):.6f},{int(t <= c)},{g},{k}\n")


def run(program, path):
    start = time.perf_counter()
    out = subprocess.run([program, "--test", "lgr", "--strata", "block", "--threads", "4", "--format", "csv",
                          path], capture_output=True, text=True, check=True).stdout
    seconds = time.perf_counter() - start
    for row in csv.DictReader(io.StringIO(out)):
        if row["approximation"] == "saddlepoint" and row["interval"] == "regular":
            return seconds, row["from_time_ratio"], row["to_time_ratio"], row["from_end"], row["to_end"]
    return seconds, "", "", "", ""


def main():
    programs = [a for a in sys.argv[1:] if not a.isdigit()]
    rounds = int(next((a for a in sys.argv[1:] if a.isdigit()), "3"))
    cases = [("1,000 pairs", 1000, 2, False), ("2,000 triples", 2000, 3, False),
             ("1,000 pairs, censored", 1000, 2, True), ("2,000 triples, censored", 2000, 3, True)]
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'data':24} {'program':>8} {'from':>10} {'to':>10} {'ends':>28} {'seconds':>8}")
        for name, strata, size, censored in cases:
            path = os.path.join(folder, "data.csv")
            write(path, strata, size, censored)
            best = {}
            for _ in range(rounds):
                for i, program in enumerate(programs):
                    r = run(program, path)
                    if i not in best or r[0] < best[i][0]:
                        best[i] = r
            for i in range(len(programs)):
                seconds, low, high, from_end, to_end = best[i]
                low = f"{float(low):.5g}" if low else "n/a"
                high = f"{float(high):.5g}" if high else "n/a"
                print(f"{name:24} {i + 1:>8} {low:>10} {high:>10} {from_end + ' ' + to_end:>28} {seconds:8.2f}")


if __name__ == "__main__":
    main()
