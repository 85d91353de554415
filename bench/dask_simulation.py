#!/usr/bin/env python3
"""A simulation study of many small trials run three ways, timed side by side
on this machine, and the tables compared:

  1. the command line: wlrci --by sim --format csv (its data sets side by side,
     one thread each);
  2. wlrci.analyse_by over a pandas DataFrame (threads, the GIL released);
  3. wlrci.analyse_by over a Dask DataFrame on a dask.distributed LocalCluster
     of worker processes (one thread each), the sets analysed where their
     partitions are.

Each trial: n records, half treated; control times exponential with mean 1,
treated times the control law times the time ratio R (an accelerated failure
time model, log times shifted by -log R), no censoring, so that relabelled
records are exchangeable at the true shift and every method's interval is
valid. Beside the times it reports how often each method's interval holds the
true R, with its standard error sqrt(p (1 - p) / sets).

Usage: bench/dask_simulation.py [--sets 10000] [--n 40] [--ratio 1.5]
       [--workers 6] [--partitions 24] [--binary build/wlrci]
(run with the Python that has wlrci, dask and distributed installed)."""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import pandas as pd

import wlrci

REPOSITORY = Path(__file__).resolve().parents[1]


def trials(sets, n, ratio, seed):
    rng = np.random.default_rng(seed)
    arm = np.tile(np.repeat([0, 1], n // 2), sets)
    # Rounded to 6 significant digits as the CSV holds them, so every face reads the same times.
    times = rng.exponential(1.0, size=sets * n) * np.where(arm == 1, ratio, 1.0)
    times = np.array([float(f"{t:.6g}") for t in times])
    return pd.DataFrame({"sim": np.repeat(np.arange(1, sets + 1), n), "time": times,
                         "status": np.ones(sets * n, dtype=int), "arm": arm})


def csv_of(table):
    return table.to_csv(index=False, float_format="%.17g", lineterminator="\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sets", type=int, default=10000)
    parser.add_argument("--n", type=int, default=40)
    parser.add_argument("--ratio", type=float, default=1.5)
    parser.add_argument("--workers", type=int, default=6)
    parser.add_argument("--partitions", type=int, default=24)
    parser.add_argument("--seed", type=int, default=2027)
    parser.add_argument("--binary", default=str(REPOSITORY / "build" / "wlrci"))
    args = parser.parse_args()

    import dask.dataframe as dd
    import distributed

    frame = trials(args.sets, args.n, args.ratio, args.seed)
    arguments = dict(time="time", status="status", group="arm", treated=1, test="lgr", exact=False)
    print(f"{args.sets} trials of {args.n} records, time ratio {args.ratio}, no censoring; lgr, normal and "
          f"saddlepoint, precise intervals; {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as folder:
        data = Path(folder) / "trials.csv"
        frame.to_csv(data, index=False)
        start = time.perf_counter()
        done = subprocess.run([args.binary, "--by", "sim", "--group", "arm", "--treated", "1", "--test", "lgr",
                               "--exact", "never", "--format", "csv", str(data)], capture_output=True, text=True)
        command_line = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("wlrci --by failed: " + done.stderr[-2000:])

    start = time.perf_counter()
    by_pandas = wlrci.analyse_by(frame, "sim", intervals="all", **arguments)
    pandas_seconds = time.perf_counter() - start

    dask_runs = []
    with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        # Partitions cut in the file's order (sets split between two partitions
        # are first brought together by a shuffle), and cut between sets.
        for name, spread in (("file order, shuffled", dd.from_pandas(frame, npartitions=args.partitions, sort=False)),
                             ("cut between sets", dd.from_pandas(frame.set_index("sim", drop=False).rename_axis(None),
                                                                 npartitions=args.partitions, sort=True))):
            spread = spread.persist()
            distributed.wait(spread)
            start = time.perf_counter()
            by_dask = wlrci.analyse_by(spread, "sim", intervals="all", **arguments)
            dask_runs.append((name, time.perf_counter() - start, csv_of(by_dask.reset_index(drop=True)) == done.stdout))

    same_cli = csv_of(by_pandas) == done.stdout
    print(f"wlrci --by (one process, sets side by side)       {command_line:8.2f} s")
    print(f"analyse_by, pandas (4 threads)                   {pandas_seconds:8.2f} s   table = --by's: {same_cli}")
    for name, seconds, same in dask_runs:
        print(f"analyse_by, Dask, {args.workers} worker processes, {name:20s} {seconds:8.2f} s   table = --by's: {same}")
    same_dask = all(same for _, _, same in dask_runs)
    precise = by_pandas[by_pandas["interval"] == "precise"]
    for method, rows in precise.groupby("approximation"):
        held = ((rows["from_time_ratio"] < args.ratio) & (args.ratio < rows["to_time_ratio"])).to_numpy()
        p = held.mean()
        print(f"  {method:12s} coverage of R = {args.ratio}: {p:.4f} (standard error {math.sqrt(p * (1 - p) / len(held)):.4f})")
    if not (same_cli and same_dask):
        sys.exit("the tables differ")


if __name__ == "__main__":
    main()
