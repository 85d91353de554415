#!/usr/bin/env python3
"""The stratified saddlepoint and normal approximations against random
relabellings within strata (--check) at the regular intervals' ends, on
simulated three-centre trials of 30 to 60 records (exponential times, the
treated at 0.6 times the control hazard, centres with their own baseline
hazard, about 30 % censored). Prints, per method, the largest and the mean
distance to the relabelling estimate, in absolute terms and in standard errors.

    bench/strata_check.py [WLRCI] [TRIALS] [RELABELLINGS]
"""
import csv, io, math, random, subprocess, sys, tempfile, os

binary = sys.argv[1] if len(sys.argv) > 1 else "build/wlrci"
trials = int(sys.argv[2]) if len(sys.argv) > 2 else 30
draws = sys.argv[3] if len(sys.argv) > 3 else "100000"
rng = random.Random(20261222)
stats = {}
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "trial.csv")
    for trial in range(trials):
        n = rng.randint(30, 60)
        rows = ["time,status,group,centre"]
        for i in range(n):
            centre = i % 3
            treated = rng.random() < 0.5
            rate = (0.6 if treated else 1.0) * (0.5, 1.0, 2.0)[centre]
            t = rng.expovariate(rate)
            c = rng.uniform(0, 3)
            rows.append(f"{min(t, c):.4f},{int(t <= c)},{int(treated)},{centre}")
        open(path, "w").write("\n".join(rows) + "\n")
        out = subprocess.run([binary, "--strata", "centre", "--check", draws, "--seed", str(trial + 1),
                              "--format", "csv", path], capture_output=True, text=True)
        for row in csv.DictReader(io.StringIO(out.stdout)):
            if row["interval"] != "regular":
                continue
            for side in ("from", "to"):
                if row[f"{side}_end"] != "crossing" or not row[f"{side}_check"] or not row[f"{side}_cdf"]:
                    continue
                d = abs(float(row[f"{side}_cdf"]) - float(row[f"{side}_check"]))
                se = float(row[f"{side}_check_se"])
                s = stats.setdefault(row["approximation"], [])
                s.append((d, d / se if se > 0 else math.inf))
print(f"{trials} trials, {draws} relabellings at each end, all five tests")
print(f"{'method':12} {'ends':>5} {'max |d|':>9} {'mean |d|':>9} {'max d/se':>9} {'over 4 se':>9}")
for method, s in stats.items():
    print(f"{method:12} {len(s):5d} {max(d for d, _ in s):9.5f} {sum(d for d, _ in s) / len(s):9.5f} "
          f"{max(z for _, z in s):9.2f} {sum(z > 4 for _, z in s):9d}")
