#!/usr/bin/env python3
"""Many small data sets in one run (--by) against one process per data set.

    bench/by_replicate.py WLRCI_BINARY [REPLICATES] [PER_GROUP] [SEED]

Writes one CSV of REPLICATES data sets (default 1,000), each PER_GROUP treated
and PER_GROUP control records (default 10 + 10): exponential times (hazard 1 in
both groups), independent exponential censoring with hazard 2/3 (about 40 %
censored), times rounded to three decimals, a column `replicate`. The file
depends on the arguments only. Then it times, with every test (--test all) and
--format csv:

- one run: WLRCI_BINARY --by replicate FILE (the data sets spread over every
  core, one thread each), and the same with --threads 1 (one after another);
- one process per data set, as many at a time as there are cores, each with
  --threads 1 on a file of its own (written before the clock starts);
- one process per data set, one after another, each with the default threads.

Each figure is the best of three runs. The file's SHA-256 is printed, to show
that it is the same from run to run. The rows of the one run, less its first
column, must equal the separate runs' rows, data set by data set.
"""
import csv
import hashlib
import io
import os
import random
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

columns = ("replicate", "time", "status", "group")


def replicate_rows(rng, index, per_group):
    rows = []
    for group in (1, 0):
        for _ in range(per_group):
            t, c = rng.expovariate(1.0), rng.expovariate(2.0 / 3.0)
            observed, status = (t, 1) if t <= c else (c, 0)
            rows.append((index, "%.3f" % max(observed, 0.001), status, group))
    return rows


def write_csv(path, rows, with_replicate=True):
    with open(path, "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(columns if with_replicate else columns[1:])
        for row in rows:
            out.writerow(row if with_replicate else row[1:])


def best_of(runs, work):
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return min(times), result


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s: exit status %d\n%s" % (" ".join(command), done.returncode, done.stderr))
    return done.stdout


def main():
    binary = sys.argv[1]
    replicates = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    per_group = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261222
    rng = random.Random(seed)
    sets = [replicate_rows(rng, i + 1, per_group) for i in range(replicates)]
    records = sum(len(rows) for rows in sets)
    censored = sum(1 for rows in sets for row in rows if row[2] == 0)
    cores = os.cpu_count()
    common = ["--test", "all", "--format", "csv"]

    with tempfile.TemporaryDirectory() as folder:
        whole = os.path.join(folder, "replicates.csv")
        write_csv(whole, [row for rows in sets for row in rows])
        paths = []
        for i, rows in enumerate(sets):
            paths.append(os.path.join(folder, "replicate%05d.csv" % (i + 1)))
            write_csv(paths[-1], rows, with_replicate=False)

        with open(whole, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        by_seconds, by_output = best_of(3, lambda: run([binary, "--by", "replicate", whole] + common))
        by_one_seconds, by_one_output = best_of(3, lambda: run([binary, "--by", "replicate", whole, "--threads", "1"] + common))

        def separate(threads, pool_size):
            command = lambda path: run([binary, path] + common + threads)
            with ThreadPoolExecutor(pool_size) as pool:
                return list(pool.map(command, paths))

        pool_seconds, pool_outputs = best_of(3, lambda: separate(["--threads", "1"], cores))
        serial_seconds, serial_outputs = best_of(3, lambda: separate([], 1))

    if by_one_output != by_output:
        sys.exit("the --by run on one thread differs from the run on every core")
    by_rows = list(csv.reader(io.StringIO(by_output)))
    header, body = by_rows[0], by_rows[1:]
    if header[0] != "replicate":
        sys.exit("the --by output does not begin with the replicate column")
    per_set = {}
    for row in body:
        per_set.setdefault(row[0], []).append(row[1:])
    for outputs in (pool_outputs, serial_outputs):
        for i, text in enumerate(outputs):
            rows = list(csv.reader(io.StringIO(text)))
            if rows[0] != header[1:] or rows[1:] != per_set.get(str(i + 1)):
                sys.exit("replicate %d: the separate run differs from the --by run" % (i + 1))

    print("%d data sets of %d records (%d treated), %.1f %% censored, seed %d; %d cores; binary %s" %
          (replicates, 2 * per_group, per_group, 100.0 * censored / records, seed, cores, binary))
    print("file: %d records, sha256 %s" % (records, digest))
    print("%-52s %8s %12s" % ("run (--test all --format csv, best of 3)", "wall s", "ms/data set"))
    for name, seconds in (("one process: --by replicate, every core", by_seconds),
                          ("one process: --by replicate, --threads 1", by_one_seconds),
                          ("separate processes, %d at a time, --threads 1" % cores, pool_seconds),
                          ("separate processes, one at a time", serial_seconds)):
        print("%-52s %8.3f %12.3f" % (name, seconds, 1000.0 * seconds / replicates))
    print("output rows: %d, the same in every run" % len(body))


if __name__ == "__main__":
    main()
