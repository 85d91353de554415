#!/usr/bin/env python3
"""Peak memory and output size of the runs that once grew without bound.

    bench/output_memory.py WLRCI_BINARY [OTHER_BINARY ...] [--sets N] [--gib G]

For each binary, in a fresh folder each, the kernel's maxrss of the process
(os.wait4) and the wall time of:

- `--by g` over N data sets (default 100,000) of 2 records each (one treated
  event, one control event), all tests, with the table and with CSV output;
- the same with `--format csv --curve c.csv` over 10 data sets of 20 records,
  and the size of c.csv;
- G GiB (default 1) of bare numbers ("1 1 1" records, one to a line), which is
  more than the largest data read and must be refused.

The data depend on the arguments alone (a fixed seed).
"""
import argparse
import os
import random
import shutil
import subprocess
import tempfile
import time


def write_pairs(path, sets):
    with open(path, "w") as out:
        out.write("g,time,status,group\n")
        for g in range(sets):
            out.write(f"{g},1,1,1\n{g},2,1,0\n")


def write_small_sets(path, sets, per_set):
    rng = random.Random(11)
    with open(path, "w") as out:
        out.write("g,time,status,group\n")
        for g in range(sets):
            for i in range(per_set):
                out.write(f"{g},{rng.expovariate(1.0) * (1.5 if i % 2 else 1.0):.4f},{int(rng.random() < 0.7)},{i % 2}\n")


def write_bare(path, gib):
    line = b"1 1 1\n"
    block = line * ((1 << 20) // len(line))
    with open(path, "wb") as out:
        for _ in range(int(gib * 1024) + 1):
            out.write(block)


def measured(binary, folder, arguments):
    start = time.monotonic()
    with open(os.path.join(folder, "out.txt"), "w") as out:
        child = subprocess.Popen([binary, *arguments], cwd=folder, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--sets", type=int, default=100000)
    parser.add_argument("--gib", type=float, default=1.0)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        pairs = os.path.join(work, "pairs.csv")
        small = os.path.join(work, "small.csv")
        bare = os.path.join(work, "bare.txt")
        write_pairs(pairs, args.sets)
        write_small_sets(small, 10, 20)
        write_bare(bare, args.gib)
        runs = [
            (f"{args.sets} sets of 2, table", ["--by", "g", pairs], None),
            (f"{args.sets} sets of 2, csv", ["--by", "g", "--format", "csv", pairs], None),
            ("10 sets of 20, --curve", ["--by", "g", "--format", "csv", "--curve", "c.csv", small], "c.csv"),
            (f"{os.path.getsize(bare) / (1 << 30):.2f} GiB of bare numbers", [bare], None),
        ]
        for label, arguments, output in runs:
            for k, binary in enumerate(args.binaries):
                folder = os.path.join(work, f"run-{k}")
                os.mkdir(folder)
                status, peak, seconds = measured(os.path.abspath(binary), folder, arguments)
                size = ""
                if output and os.path.exists(os.path.join(folder, output)):
                    size = f", {output} {os.path.getsize(os.path.join(folder, output)) / 1e6:.2f} MB"
                print(f"{label:32} {binary}: status {status}, peak {peak:.0f} MiB, {seconds:.1f} s{size}", flush=True)
                shutil.rmtree(folder)


if __name__ == "__main__":
    main()
