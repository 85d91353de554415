#!/usr/bin/env python3
"""How the command line's tests end over many small simulated trials.

    bench/trial_ends.py WLRCI_BINARY [TRIALS] [TREATED] [CONTROLS] [SEED]

Each trial: exponential survival times (hazard 1 in both groups), independent
exponential censoring with hazard 2/3 (about 40 % censored), times rounded to
three decimals. Every trial runs all five tests with --format csv; the script
counts per test code the tests that gave no interval at all, and per
approximation the interval sides (of the regular intervals) that are open,
not found (an empty end) or crossings.
"""
import collections
import csv
import io
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def trial_text(rng, treated, controls):
    lines = []
    for group, count in ((1, treated), (0, controls)):
        for _ in range(count):
            t, c = rng.expovariate(1.0), rng.expovariate(2.0 / 3.0)
            time, status = (t, 1) if t <= c else (c, 0)
            lines.append("%.3f %d %d" % (max(time, 0.001), status, group))
    return "\n".join(lines) + "\n"


def run_one(binary, folder, index, text):
    path = os.path.join(folder, "trial%05d.txt" % index)
    with open(path, "w") as f:
        f.write(text)
    done = subprocess.run([binary, "--format", "csv", "--threads", "1", path],
                          capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    binary = sys.argv[1]
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    treated = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    controls = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    rng = random.Random(seed)
    texts = [trial_text(rng, treated, controls) for _ in range(trials)]
    no_interval = collections.Counter()
    sides = collections.Counter()
    tests = collections.Counter()
    with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(os.cpu_count()) as pool:
        results = list(pool.map(lambda a: run_one(binary, folder, *a), enumerate(texts)))
    for status, out in results:
        rows = list(csv.DictReader(io.StringIO(out)))
        by_test = collections.defaultdict(list)
        for row in rows:
            by_test[row["test"]].append(row)
        for code, test_rows in by_test.items():
            tests[code] += 1
            ended = test_rows[0]["end"]
            regular = [r for r in test_rows if r["interval"] == "regular"]
            has_interval = False
            for r in regular:
                method = r["approximation"]
                ends = []
                for side in ("from", "to"):
                    kind = r.get(side + "_end")
                    if ended != "interval":
                        kind = "no interval"
                    elif not kind:  # an older output: an empty end is a missing crossing
                        kind = "crossing" if r[side + "_percent"] else "not found"
                    sides[(code, method, side, kind)] += 1
                    ends.append(kind)
                has_interval = has_interval or all(k in ("crossing", "open") for k in ends)
            if not has_interval:
                no_interval[code] += 1
    print("trials: %d (%d treated, %d controls), seed %d, binary %s" % (trials, treated, controls, seed, binary))
    print("%-5s %6s %12s" % ("test", "tests", "no interval"))
    for code in ("lgr", "gwl", "ghn", "twr", "flh"):
        print("%-5s %6d %12d" % (code, tests[code], no_interval[code]))
    print("\nregular interval sides: test approximation side -> counts")
    for code in ("lgr", "gwl", "ghn", "twr", "flh"):
        for method in ("normal", "saddlepoint", "exact"):
            for side in ("from", "to"):
                counts = {k: sides[(code, method, side, k)] for k in ("crossing", "open", "not found", "no interval")}
                if sum(counts.values()) == 0:
                    continue
                print("%-4s %-11s %-4s " % (code, method, side) +
                      "  ".join("%s %d" % (k, v) for k, v in counts.items()))
    print("\ntotal tests without any interval: %d of %d" % (sum(no_interval.values()), sum(tests.values())))


if __name__ == "__main__":
    main()
