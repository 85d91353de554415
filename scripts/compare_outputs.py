#!/usr/bin/env python3
"""Byte-for-byte comparison of two wlrci programs' outputs (a refactoring's check).

    scripts/compare_outputs.py OLD_WLRCI NEW_WLRCI [COUNT]

Runs both on every data file in examples/, tests/data/ and r/inst/tinytest/
and on COUNT random data sets (default 300; sizes 4 to 60, ties, censoring,
strata, --exact on small ones, --check on some), in the table, CSV and JSON
formats and with --curve, in a fresh temporary directory each; the elapsed
time in JSON is masked. Prints the number of runs compared and each difference;
exit status 1 if any.
"""
import os
import concurrent.futures
import random
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def run(program, args, data_text, data_name):
    with tempfile.TemporaryDirectory() as work:
        path = Path(work) / data_name
        path.write_text(data_text)
        outputs = {}
        for fmt in ("table", "csv", "json"):
            p = subprocess.run([program, "--threads", "2", "--format", fmt, *args, data_name], cwd=work,
                               capture_output=True, text=True)
            out = re.sub(r'"elapsed_seconds": [0-9.e+-]+', '"elapsed_seconds": 0', p.stdout)
            outputs[fmt] = (p.returncode, out, p.stderr)
        p = subprocess.run([program, "--threads", "2", "--curve", "curve.csv", *args, data_name], cwd=work,
                           capture_output=True, text=True)
        curve = (Path(work) / "curve.csv").read_text() if (Path(work) / "curve.csv").exists() else None
        outputs["curve"] = (p.returncode, curve, p.stderr)
        return outputs


def random_set(rng):
    n = rng.randint(4, 60)
    n1 = rng.randint(1, n - 1)
    group = [1] * n1 + [0] * (n - n1)
    rng.shuffle(group)
    ties = rng.random() < 0.4
    strata = rng.random() < 0.3
    rows = ["time,status,group,centre"]
    for g in group:
        t = rng.randint(1, 12) if ties else round(rng.expovariate(1.0 + 0.7 * g) * 100 + 0.01, 3)
        s = 1 if rng.random() < 0.75 else 0
        rows.append(f"{t},{s},{g},{rng.randint(1, 3)}")
    args = ["--test", ",".join(rng.sample(["lgr", "gwl", "ghn", "twr", "flh"], rng.randint(1, 5)))]
    if strata:
        args += ["--strata", "centre"]
    if n <= 20 and rng.random() < 0.5:
        args += ["--exact"]
    if rng.random() < 0.2:
        args += ["--check", "300", "--seed", str(rng.randint(1, 9))]
    return "\n".join(rows) + "\n", args


def main():
    old, new = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    cases = []
    for folder in ("examples", "tests/data", "r/inst/tinytest"):
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".txt", ".csv", ".tsv") and path.name not in ("answers", "result.txt", "cases.txt"):
                if "golden" in path.parts and path.name != "data.txt":
                    continue
                cases.append((path.read_text(errors="replace"), path.name, [], str(path.relative_to(ROOT))))
                cases.append((path.read_text(errors="replace"), path.name, ["--test", "lgr", "--exact", "--check",
                                                                               "500"], str(path.relative_to(ROOT)) + " exact"))
    rng = random.Random(19)
    for i in range(count):
        text, args = random_set(rng)
        cases.append((text, "data.csv", args, f"random {i} {' '.join(args)}"))
    differences = 0
    runs = 0

    def both(case):
        text, name, args, label = case
        return label, run(old, args, text, name), run(new, args, text, name)

    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        compared = list(pool.map(both, cases))
    for label, a, b in compared:
        for kind in a:
            runs += 1
            if a[kind] != b[kind]:
                differences += 1
                print(f"DIFFERENT {kind}: {label}")
    print(f"{len(cases)} data sets, {runs} outputs compared, {differences} different")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
