"""The library's contract in Python's words: the whole-number options take the
ranges of the library's option table (as the command line does, with 0 for
Python's defaults), and each refusal's reason decides the exception's type."""
import pandas as pd
import pytest

import wlrci

DATA = pd.DataFrame({"time": [5.0, 8.0, 3.0, 9.0, 4.0, 7.0], "status": [1, 0, 1, 1, 1, 1],
                     "group": [0, 1, 1, 0, 1, 0]})


def fit(data=DATA, **options):
    return wlrci.analyse(data, time="time", status="status", group="group", treated=1, test="lgr",
                         exact=False, **options)


@pytest.mark.parametrize("name, value, message", [
    ("check", 2**70, "check=1180591620717411303424: give a number of relabellings in 1..1000000000 (or 0: none)"),
    ("check", 2.5, "check=2.5: give a number of relabellings in 1..1000000000 (or 0: none)"),
    ("threads", 10**9, "threads=1000000000: give a thread count in 1..1024 (or 0: every usable CPU)"),
    ("seed", 2**64, "seed=18446744073709551616: give a seed in 0..18446744073709551615"),
    ("seed", -1, "seed=-1: give a seed in 0..18446744073709551615"),
])
def test_whole_number_options_take_the_tables_ranges(name, value, message):
    options = {"check": 10} if name == "seed" else {}
    options[name] = value
    with pytest.raises(ValueError) as refused:
        fit(**options)
    assert str(refused.value) == message


def test_the_largest_seed_is_taken():
    assert fit(check=10, seed=2**64 - 1, threads=1) is not None


def test_a_refusal_carries_the_librarys_reason():
    bad = DATA.copy()
    bad.loc[2, "time"] = -1.0
    with pytest.raises(wlrci.InputError) as refused:
        fit(bad)
    assert refused.value.reason == "bad_time"
    assert isinstance(refused.value, ValueError)


@pytest.mark.parametrize("data, strata", [
    (DATA.assign(group=1), None),  # no control record
    (DATA.assign(pair=range(6)), "pair"),  # no stratum with both groups (the library's check)
])
def test_one_group_is_its_own_reason(data, strata):
    with pytest.raises(wlrci.InputError) as refused:
        fit(data, strata=strata)
    assert refused.value.reason == "one_group"


def test_memory_that_cannot_be_had_is_memory_error():
    # 200,000 records analysed in a child whose address space is held to what it
    # uses already and 40 MB more (the preparation fits in it, the run does
    # not): the library's out_of_memory, as MemoryError.
    code = """
import resource, numpy as np, wlrci
n = 200_000
time = 1.0 + (np.arange(n) * 7919) % 100003
status = (np.arange(n) % 3 != 0).astype(float)
group = (np.arange(n) % 2).astype(float)
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (40 << 20), used + (40 << 20)))
try:
    wlrci.analyse(time=time, status=status, group=group, treated=1, test="lgr", exact=False, threads=1)
except MemoryError:
    raise SystemExit(0)
raise SystemExit(1)
"""
    import os
    import subprocess
    import sys
    # Run from this folder, so that the child imports the package the tests do
    # (the source folder above holds no compiled module; see conftest.py).
    here = os.path.dirname(os.path.abspath(__file__))
    assert subprocess.run([sys.executable, "-c", code], timeout=300, cwd=here).returncode == 0
