#!/usr/bin/env python3
"""Peak memory of one run over many data sets (--by) with their grids kept.

    bench/by_memory.py WLRCI_BINARY [OTHER_BINARY ...] [--sets N] [--per-set M]

Writes one CSV of N data sets (default 400), each of M records (default 60,
half treated): exponential times (treated times 1.5 times the control's),
70 % events, the column `g` naming the data set; the file depends on N and M
alone. Then, for each binary and for the table and CSV formats, it runs
`BINARY --by g --test lgr,gwl --exact never --plot p.svg --curve c.csv` in a
fresh folder and prints the run's peak resident memory (the kernel's maxrss of
that process) and its wall time. Every run of a format must write the same
standard output (elapsed times aside, lines folded or not) and the same files.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time


def write_sets(path, sets, per_set):
    rng = random.Random(7)
    with open(path, "w") as out:
        out.write("time,status,group,g\n")
        for g in range(sets):
            for i in range(per_set):
                scale = 1.5 if i % 2 else 1.0
                out.write(f"{rng.expovariate(1.0) * scale:.4f},{int(rng.random() < 0.7)},{i % 2},G{g:03d}\n")


def measured(binary, folder, arguments):
    start = time.monotonic()
    with open(os.path.join(folder, "out.txt"), "w") as out:
        child = subprocess.Popen([binary, *arguments], cwd=folder, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss, time.monotonic() - start


def contents(folder):
    # A digest a file, so that this process stays small: a child's peak counts
    # the memory of the process it was started from.
    files = {}
    for name in sorted(os.listdir(folder)):
        digest = hashlib.sha256()
        with open(os.path.join(folder, name), "rb") as f:
            if name == "out.txt":
                digest.update(re.sub(rb"\n  (?=[^ \n])", b" ", f.read()))
            else:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
        files[name] = digest.hexdigest()
    shutil.rmtree(folder)
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--sets", type=int, default=400)
    parser.add_argument("--per-set", type=int, default=60)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "sets.csv")
        write_sets(data, args.sets, args.per_set)
        print(f"{args.sets} data sets of {args.per_set} records, --plot and --curve")
        for fmt in ("table", "csv"):
            seen = None
            for k, binary in enumerate(args.binaries):
                folder = os.path.join(work, f"{fmt}-{k}")
                os.mkdir(folder)
                arguments = ["--by", "g", "--test", "lgr,gwl", "--exact", "never", "--format", fmt,
                             "--plot", "p.svg", "--curve", "c.csv", data]
                status, peak_kb, seconds = measured(os.path.abspath(binary), folder, arguments)
                print(f"{fmt:5}  {binary}: status {status}, peak {peak_kb / 1024:.0f} MB, {seconds:.1f} s")
                files = contents(folder)
                if seen is not None and files != seen:
                    sys.exit(f"{binary} wrote other outputs than {args.binaries[0]} ({fmt})")
                seen = files


if __name__ == "__main__":
    main()
