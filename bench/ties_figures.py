#!/usr/bin/env python3
"""Figures of tied-time handling and tails, for one or two builds of wlrci.

    bench/ties_figures.py BUILD/wlrci [OTHER/wlrci]

For each program: the lgr normal p-value of survival's aml with its rows in
three seeded shuffles; the relative distance of the lgr and flh normal
p-values from survdiff's (rho 0 and 1) on aml, lung, colon (Lev+5FU against
observation) and the remission trial; the smallest p-value printed at n =
10,000 (treated times 1.7 times the controls'); and the type I error at the
5 % level of the normal and the exact lgr p-values in 5 vs 5 and 8 vs 30
samples under no effect (seeded, exponential times, a third censored; then the
same with times on a grid of 0.25, many ties). A
program without --exact auto|always|never takes the flag --exact. Needs R with
survival for the data and survdiff's values.
"""
import csv
import io
import math
import os
import random
import subprocess
import sys
import tempfile


def run(program, args, cwd):
    out = subprocess.run([program] + args, cwd=cwd, capture_output=True, text=True)
    return out.stdout


def exact_args(program):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    return ["--exact", "always"] if "--exact WHEN" in help_text else ["--exact"]


def normal_p(program, args, cwd):
    rows = list(csv.DictReader(io.StringIO(run(program, args + ["--format", "csv"], cwd))))
    return {(r["test"], r["approximation"]): float(r["p_value"]) for r in rows if r["p_value"]}


def write_r_data(folder):
    script = """
library(survival)
a <- aml; write.csv(data.frame(time = a$time, status = a$status, group = as.integer(a$x == "Maintained")),
                    "aml.csv", row.names = FALSE)
l <- lung; write.csv(data.frame(time = l$time, status = as.integer(l$status == 2), group = as.integer(l$sex == 2)),
                     "lung.csv", row.names = FALSE)
c <- colon[colon$etype == 2 & colon$rx != "Lev", ]
write.csv(data.frame(time = c$time, status = c$status, group = as.integer(c$rx == "Lev+5FU")), "colon.csv",
          row.names = FALSE)
r <- read.table(commandArgs(TRUE)[1]); names(r) <- c("time", "status", "group")
write.csv(r, "remission.csv", row.names = FALSE)
for (f in c("aml", "lung", "colon", "remission")) {
  d <- read.csv(paste0(f, ".csv"))
  for (rho in 0:1) cat(f, rho, format(pchisq(survdiff(Surv(time, status) ~ group, d, rho = rho)$chisq, 1,
                                             lower.tail = FALSE), digits = 17), "\\n")
}
"""
    remission = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "remission", "data.txt")
    out = subprocess.run(["Rscript", "-e", script, os.path.abspath(remission)], cwd=folder, capture_output=True,
                         text=True, check=True).stdout
    reference = {}
    for line in out.split("\n"):
        if line.strip():
            name, rho, p = line.split()
            reference[(name, int(rho))] = float(p)
    return reference


def shuffles(folder):
    rows = list(csv.reader(open(os.path.join(folder, "aml.csv"))))
    header, body = rows[0], rows[1:]
    names = []
    for seed in (1, 2, 3):
        shuffled = body[:]
        random.Random(seed).shuffle(shuffled)
        name = "aml-shuffle-%d.csv" % seed
        with open(os.path.join(folder, name), "w", newline="") as f:
            csv.writer(f).writerows([header] + shuffled)
        names.append(name)
    return names


def far_tail_data(folder):
    rng = random.Random(5)
    lines = []
    for i in range(10000):
        treated = i < 5000
        t = rng.expovariate(1.0) * (1.7 if treated else 1.0)
        lines.append("%.17g %d %d" % (t, 1 if rng.random() < 0.8 else 0, 1 if treated else 0))
    with open(os.path.join(folder, "far.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def null_trials(folder, n1, n0, trials, seed, step=0.0):
    rng = random.Random(seed)
    name = "null-%d-%d%s.csv" % (n1, n0, "-tied" if step else "")
    with open(os.path.join(folder, name), "w") as f:
        f.write("trial,time,status,group\n")
        for k in range(trials):
            for i in range(n1 + n0):
                t, c = rng.expovariate(1.0), rng.uniform(0.0, 2.5)
                if step:  # times on a grid of step: many ties
                    t, c = math.ceil(t / step) * step, math.ceil(c / step) * step
                f.write("%d,%.6f,%d,%d\n" % (k, min(t, c), 1 if t <= c else 0, 1 if i < n1 else 0))
    return name


def type_one_error(program, folder, name):
    out = run(program, ["--by", "trial", "--test", "lgr", "--format", "csv"] + exact_args(program) + [name], folder)
    rejected, counted = {}, {}
    for r in csv.DictReader(io.StringIO(out)):
        if r["interval"] != "regular" or not r["p_value"]:
            continue
        m = r["approximation"]
        counted[m] = counted.get(m, 0) + 1
        rejected[m] = rejected.get(m, 0) + (float(r["p_value"]) <= 0.05)
    return {m: (rejected[m] / counted[m], counted[m]) for m in counted}


def main():
    programs = [os.path.abspath(p) for p in sys.argv[1:]]
    if not programs:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as folder:
        reference = write_r_data(folder)
        names = shuffles(folder)
        far_tail_data(folder)
        designs = [(5, 5, "", null_trials(folder, 5, 5, 2000, 11)), (8, 30, "", null_trials(folder, 8, 30, 2000, 12)),
                   (5, 5, " tied", null_trials(folder, 5, 5, 2000, 13, 0.25)),
                   (8, 30, " tied", null_trials(folder, 8, 30, 2000, 14, 0.25))]
        for program in programs:
            print("==", program)
            shuffled = [normal_p(program, ["--test", "lgr", name], folder)[("lgr", "normal")] for name in names]
            print("aml lgr normal p, three shuffles: %s (survdiff %.4g)" %
                  (", ".join("%.4g" % x for x in shuffled), reference[("aml", 0)]))
            for data in ("aml", "lung", "colon", "remission"):
                got = normal_p(program, ["--test", "lgr,flh", data + ".csv"], folder)
                lgr = abs(got[("lgr", "normal")] / reference[(data, 0)] - 1.0)
                flh = abs(got[("flh", "normal")] / reference[(data, 1)] - 1.0)
                print("%-9s relative distance from survdiff: lgr %.2g, flh (rho 1) %.2g" % (data, lgr, flh))
            far = run(program, ["--test", "lgr", "far.txt"], folder)
            print("n = 10,000:", [line for line in far.split("\n") if "p-value" in line][0])
            for n1, n0, tied, name in designs:
                rates = type_one_error(program, folder, name)
                print("%d vs %d%s, 5 %% level: %s" % (n1, n0, tied, ", ".join(
                    "%s %.4f (se %.4f, %d trials)" % (m, r, math.sqrt(r * (1 - r) / c), c)
                    for m, (r, c) in sorted(rates.items()))))


if __name__ == "__main__":
    main()
