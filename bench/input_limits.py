#!/usr/bin/env python3
"""Peak memory and time of whole runs on inputs that once grew without bound.

    bench/input_limits.py WLRCI_BINARY [THREADS]

Writes, in a temporary folder, the inputs below (each depends on nothing but
this script) and runs WLRCI_BINARY on each with --threads THREADS (default
12), printing the exit status, the wall time and the peak resident memory
of the child (os.wait4's ru_maxrss):

- exact_unbalanced_strata: --exact --strata over strata of 26, 6 and 6
  records (C(26, 13) = 10,400,600 sums in one half of the count);
- many_small_strata: --strata over 5,000 strata of 2 records;
- many_data_sets: --by over 100,000 data sets of 2 records, as a table and
  (many_data_sets_csv, many_data_sets_json) as CSV and JSON;
- wide_row: a table whose second row is 60 MiB of commas;
- wide_header: a header of 60 MiB of commas;
- comment_lines: 16 MiB of '#' lines before four records of bare numbers.
"""
import os
import random
import subprocess
import sys
import tempfile
import time


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def inputs(folder):
    rng = random.Random(5)
    rows = ["time,status,group,centre"]
    for centre, size in (("a", 26), ("b", 6), ("c", 6)):
        rows += [f"{rng.uniform(1, 100):.3f},{int(rng.random() < 0.8)},{i % 2},{centre}" for i in range(size)]
    write(os.path.join(folder, "unbalanced.csv"), "\n".join(rows) + "\n")
    rows = ["time,status,group,centre"]
    for c in range(5000):
        rows += [f"{rng.uniform(1, 100):.3f},1,1,{c}", f"{rng.uniform(1, 100):.3f},1,0,{c}"]
    write(os.path.join(folder, "strata.csv"), "\n".join(rows) + "\n")
    rows = ["set,time,status,group"]
    for s in range(100000):
        rows += [f"{s},{rng.uniform(1, 100):.3f},1,1", f"{s},{rng.uniform(1, 100):.3f},0,0"]
    write(os.path.join(folder, "sets.csv"), "\n".join(rows) + "\n")
    write(os.path.join(folder, "wide_row.csv"), "time,status,group\n" + "," * (60 << 20) + "\n")
    write(os.path.join(folder, "wide_header.csv"), "," * (60 << 20) + "x\n1,1,1\n")
    write(os.path.join(folder, "comments.txt"), "#\n" * (8 << 20) + "1 1 1\n2 1 0\n3 0 1\n4 1 0\n")


def measure(binary, folder, arguments):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen([binary] + arguments, cwd=folder, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    return os.waitstatus_to_exitcode(status), seconds, usage.ru_maxrss / 1024.0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inputs":
        inputs(sys.argv[2])
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    threads = sys.argv[2] if len(sys.argv) > 2 else "12"
    runs = [
        ("exact_unbalanced_strata", ["--test", "lgr", "--exact", "--strata", "centre", "unbalanced.csv"]),
        ("many_small_strata", ["--test", "lgr", "--strata", "centre", "strata.csv"]),
        ("many_data_sets", ["--test", "lgr", "--by", "set", "sets.csv"]),
        ("many_data_sets_csv", ["--test", "lgr", "--by", "set", "--format", "csv", "sets.csv"]),
        ("many_data_sets_json", ["--test", "lgr", "--by", "set", "--format", "json", "sets.csv"]),
        ("wide_row", ["--test", "lgr", "wide_row.csv"]),
        ("wide_header", ["--test", "lgr", "wide_header.csv"]),
        ("comment_lines", ["--test", "lgr", "comments.txt"]),
    ]
    with tempfile.TemporaryDirectory() as folder:
        # Written by a process of its own: a child's peak counts the memory of
        # the process it was forked from, which then stays small.
        subprocess.run([sys.executable, os.path.abspath(__file__), "--inputs", folder], check=True)
        print("| run | threads | status | seconds | peak MiB |")
        print("|---|---|---|---|---|")
        for name, arguments in runs:
            status, seconds, peak = measure(binary, folder, ["--threads", threads] + arguments)
            print(f"| {name} | {threads} | {status} | {seconds:.2f} | {peak:.0f} |", flush=True)


if __name__ == "__main__":
    main()
