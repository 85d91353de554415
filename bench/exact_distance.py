#!/usr/bin/env python3
"""How far the approximations are from the exact permutation distribution at
their own interval ends: many small simulated trials (n = 10 to 24, half
treated, exponential times with the treated at 0.6 times the hazard, uniform
censoring, about 30 % censored), all five tests with --exact and --curve; at
each regular end (a crossing) of the normal and the saddlepoint interval, the
distance |F_method - F_exact| at that grid shift. Prints the median and the
largest distance per test and method.

    bench/exact_distance.py [WLRCI] [TRIALS]
"""
import csv, io, os, random, statistics, subprocess, sys, tempfile

binary = sys.argv[1] if len(sys.argv) > 1 else "build/wlrci"
trials = int(sys.argv[2]) if len(sys.argv) > 2 else 200
rng = random.Random(20261222)
distance = {}
with tempfile.TemporaryDirectory() as folder:
    data, curve = os.path.join(folder, "trial.txt"), os.path.join(folder, "curve.csv")
    for trial in range(trials):
        n = rng.randint(10, 24)
        lines = []
        for i in range(n):
            treated = i % 2
            t = rng.expovariate(0.6 if treated else 1.0)
            c = rng.uniform(0, 3)
            lines.append(f"{min(t, c):.4f} {int(t <= c)} {treated}")
        open(data, "w").write("\n".join(lines) + "\n")
        out = subprocess.run([binary, "--exact", "--format", "csv", "--curve", curve, data],
                             capture_output=True, text=True)
        exact = {}
        for row in csv.DictReader(open(curve)):
            if row["exact_cdf"]:
                exact[(row["test"], float(row["shift"]))] = float(row["exact_cdf"])
        for row in csv.DictReader(io.StringIO(out.stdout)):
            if row["interval"] != "regular" or row["approximation"] == "exact":
                continue
            for side in ("from", "to"):
                if row[f"{side}_end"] != "crossing" or not row[f"{side}_cdf"]:
                    continue
                key = (row["test"], float(row[f"{side}_shift"]))  # both written with %.17g
                if key not in exact:
                    continue
                d = abs(float(row[f"{side}_cdf"]) - exact[key])
                distance.setdefault((row["test"], row["approximation"]), []).append(d)
print(f"{trials} trials, n = 10 to 24, regular interval ends")
print(f"{'test':5} {'method':12} {'ends':>5} {'median':>9} {'largest':>9}")
for (test, method), d in sorted(distance.items()):
    print(f"{test:5} {method:12} {len(d):5d} {statistics.median(d):9.5f} {max(d):9.5f}")
