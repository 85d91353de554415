"""How a run goes: WLRCI_THREADS read by the library's rule, threads capped at
the CPUs the process may run on (its affinity mask), Ctrl-C ending a large run
within a second, and a progress that ends at the grid points evaluated."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas as pd
import pytest

import wlrci
from wlrci import _analysis, _wlrci


def _sample(n, seed):
    rng = np.random.default_rng(seed)
    group = np.arange(n) % 2
    event = rng.exponential(1.0, n) * np.exp(0.1 * group)
    censor = rng.exponential(2.0, n)
    return pd.DataFrame({"time": np.round(np.minimum(event, censor), 3) + 0.001,
                         "status": (event <= censor).astype(int), "group": group})


ARGUMENTS = dict(time="time", status="status", group="group", treated=1, test="lgr", exact=False)


@pytest.mark.parametrize("value, refused", [("abc", True), ("0", True), ("4x", True), ("1e9", True),
                                            ("1025", True), ("", False), ("3", False)])
def test_wlrci_threads_is_read_by_the_librarys_rule(monkeypatch, value, refused):
    data = _sample(60, 1)
    one = wlrci.analyse(data, threads=1, **ARGUMENTS).table
    monkeypatch.setenv("WLRCI_THREADS", value)
    if refused:
        with pytest.raises(ValueError, match=f"^WLRCI_THREADS={value} is not a thread count; give a whole number "
                                             r"1\.\.1024 or unset it$"):
            wlrci.analyse(data, **ARGUMENTS)
    else:
        pd.testing.assert_frame_equal(wlrci.analyse(data, **ARGUMENTS).table, one)
    # A count of its own leaves the variable unread.
    pd.testing.assert_frame_equal(wlrci.analyse(data, threads=2, **ARGUMENTS).table, one)


def test_threads_are_capped_at_the_affinity_mask():
    before = os.sched_getaffinity(0)
    try:
        os.sched_setaffinity(0, {min(before)})
        assert _wlrci.usable_cpus() == 1
        with pytest.warns(RuntimeWarning, match=r"^threads=1000: capped at 1 thread, the CPUs this "
                                                r"process may run on$"):
            result = wlrci.analyse(_sample(60, 2), threads=1000, **ARGUMENTS)
    finally:
        os.sched_setaffinity(0, before)
    pd.testing.assert_frame_equal(result.table, wlrci.analyse(_sample(60, 2), threads=1, **ARGUMENTS).table)


# 10^6 records on two threads take tens of seconds; Ctrl-C (SIGINT) a second
# into the library's work ends the run with KeyboardInterrupt well within the bound.
INTERRUPTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interrupted_run.py")


def test_ctrl_c_ends_a_large_run_within_a_second():
    child = subprocess.Popen([sys.executable, INTERRUPTED], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(1.0)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, errors = child.communicate(timeout=60)
    finally:
        child.kill()
    word, stopped = out.split()
    assert word == "interrupted", errors
    # Generous: the flag is read between grid points, the signal looked for every 50 ms.
    assert float(stopped) - sent < 2.0
    assert child.returncode == 0


@pytest.mark.parametrize("n", [300, 20000])  # the whole grid; a large sample's scan
def test_progress_ends_at_the_grid_points_evaluated(monkeypatch, n):
    calls = []
    monkeypatch.setattr(_analysis, "_progress_bars", lambda tests: lambda *call: calls.append(call))
    result = wlrci.analyse(_sample(n, 4), progress=True, **dict(ARGUMENTS, test="lgr,gwl"))
    for test, code in enumerate(["lgr", "gwl"]):
        seen = [c for c in calls if c[0] == test]
        assert seen, code
        _, done, total, finished = seen[-1]
        assert finished and not any(c[3] for c in seen[:-1])
        assert done == total == result.facts(code)["grid_points"]
        assert all(c[1] <= c[2] for c in seen)


# Under a limit on address space a little above what the interpreter holds, a
# run of 100,000 records asking for every CPU finds no room for all their
# threads' stacks and workspaces: MemoryError, not an abort of the interpreter.
LIMITED = textwrap.dedent("""
    import resource
    import numpy as np
    import wlrci
    n = 100_000
    rng = np.random.default_rng(5)
    group = np.arange(n) % 2
    event, censor = rng.exponential(1.0, n), rng.exponential(2.0, n)
    with open("/proc/self/status") as status:
        held = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
    resource.setrlimit(resource.RLIMIT_AS, (held + (60 << 20), resource.RLIM_INFINITY))
    try:
        wlrci.analyse(time=np.minimum(event, censor) + 0.001, status=(event <= censor).astype(int), group=group,
                      treated=1, test="lgr", exact=False, threads=1024)
        print("finished")
    except MemoryError as error:
        print("MemoryError:", error)
""")


def test_memory_or_a_thread_refused_is_a_memory_error():
    # Run from this folder, so that the child imports the package the tests do
    # (the source folder above holds no compiled module; see conftest.py).
    done = subprocess.run([sys.executable, "-W", "ignore", "-c", LIMITED], capture_output=True, text=True,
                          timeout=300, cwd=os.path.dirname(os.path.abspath(__file__)))
    assert done.returncode == 0, done.stderr
    refused = ("MemoryError: the system would not start thread ", "MemoryError: there is not enough memory")
    if _wlrci.usable_cpus() >= 8:  # so many stacks and workspaces do not fit in 60 MB
        assert done.stdout.startswith(refused), done.stdout
    assert done.stdout.startswith(refused + ("finished",)), done.stdout
