#!/usr/bin/env python3
"""Whole runs, stratified (--strata centre) against unstratified, on the same records.

    bench/strata_run.py WLRCI_BINARY [STRATA] [PER_STRATUM] [SEED] [ROUNDS]

Writes one CSV of STRATA centres (default 20) of PER_STRATUM records (default
50, half of each treated): exponential times with a hazard of its own for each
centre (exp of a normal deviate with standard deviation 0.5) and 0.7 times that
for the treated, uniform censoring on (0, 3), times to two decimals (many ties),
columns `centre, time, status, group`. The file depends on the arguments only.

Then it times whole runs of WLRCI_BINARY FILE --format csv, each test on its
own and all five together, with --strata centre and without, on every core and
on one thread (--threads 1). The stratified and the unstratified runs of a row
alternate, and each figure is the best of ROUNDS (default 9) rounds: the
machine is shared, and the fastest round is the one least disturbed.
"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import time


def centre_rows(rng, centre, count):
    hazard = pow(2.718281828459045, rng.gauss(0.0, 0.5))
    rows = []
    for i in range(count):
        group = 1 if i < count // 2 else 0
        t = rng.expovariate(hazard * (0.7 if group == 1 else 1.0))
        c = rng.uniform(0.0, 3.0)
        observed, status = (t, 1) if t <= c else (c, 0)
        rows.append("%d,%.2f,%d,%d" % (centre, max(observed, 0.01), status, group))
    return rows


def wall_seconds(command):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s: exit status %d\n%s" % (" ".join(command), done.returncode, done.stderr))
    return seconds


def main():
    binary = sys.argv[1]
    strata = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    per_stratum = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261222
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    rng = random.Random(seed)
    lines = ["centre,time,status,group"]
    for centre in range(1, strata + 1):
        lines += centre_rows(rng, centre, per_stratum)
    text = "\n".join(lines) + "\n"
    records = len(lines) - 1
    censored = sum(1 for line in lines[1:] if line.split(",")[2] == "0")

    print("%d strata of %d records (%d records, %.1f %% censored), seed %d, sha256 %s; %d cores; binary %s" %
          (strata, per_stratum, records, 100.0 * censored / records, seed,
           hashlib.sha256(text.encode()).hexdigest(), os.cpu_count(), binary))
    print("whole run, --format csv, best of %d rounds" % rounds)
    print("%-5s %-8s %14s %16s %7s" % ("test", "threads", "stratified s", "unstratified s", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "centres.csv")
        with open(path, "w") as f:
            f.write(text)
        for threads in ([], ["--threads", "1"]):
            for test in ("lgr", "gwl", "ghn", "twr", "flh", "all"):
                base = [binary, path, "--format", "csv", "--test", test] + threads
                stratified = unstratified = float("inf")
                for _ in range(rounds):
                    stratified = min(stratified, wall_seconds(base + ["--strata", "centre"]))
                    unstratified = min(unstratified, wall_seconds(base))
                print("%-5s %-8s %14.3f %16.3f %7.2f" % (test, threads[1] if threads else "all", stratified,
                                                         unstratified, stratified / unstratified))


if __name__ == "__main__":
    main()
