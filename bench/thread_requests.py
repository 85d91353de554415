"""Peak memory by thread request, and the time from Ctrl-C to the end of a run.

Generated data (fixed seed; half treated; exponential times, the treated's
1.105 times longer; exponential censoring at half the event rate), n = 100,000:
the command line's lgr with --threads 1, 6, 200 and 1024, each with its wall
time and its peak resident memory (a request above the CPUs the process may
run on is capped at them, so 200 and 1024 take what those CPUs take). Then n =
1,000,000 in Python (all five tests, two threads): SIGINT sent at several
moments of the library's work (it says it computes from its progress, handed
over from within the call), each with the time until KeyboardInterrupt is
raised and until the process has ended; the mean and its standard error.

Usage: python3 bench/thread_requests.py BUILD_DIR [PYTHON]  (PYTHON: an
interpreter with the wlrci package installed; its part is left out without it)
"""
import math
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def generate(n, path):
    r = random.Random(n)
    with open(path, "w") as f:
        for i in range(n):
            g = i % 2
            t = r.expovariate(1.0) * (math.exp(0.1) if g else 1.0)
            c = r.expovariate(0.5)
            f.write(f"{min(t, c):.6g} {1 if t <= c else 0} {g}\n")


def peak_run(arguments):
    """Exit status, wall time and peak resident memory (MiB) of one run."""
    start = time.monotonic()
    child = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, time.monotonic() - start, usage.ru_maxrss / 1024


# The interrupted run is the Python tests' own.
CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "tests", "interrupted_run.py")


def main():
    build = sys.argv[1]
    program = os.path.join(build, "wlrci")
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "n100000.txt")
        generate(100000, data)
        print(f"usable CPUs: {len(os.sched_getaffinity(0))}")
        print(f"{'--threads':>10} {'wall s':>8} {'peak MiB':>9}")
        for threads in (1, 6, 200, 1024):
            status, wall, peak = peak_run([program, "--test", "lgr", "--threads", str(threads), data])
            print(f"{threads:>10} {wall:>8.2f} {peak:>9.0f}  exit {status}")
    if len(sys.argv) < 3:
        return
    python = sys.argv[2]
    raised, ended = [], []
    for delay in (0.2, 0.5, 1.0, 2.0, 3.0, 5.0, 8.0, 12.0):
        child = subprocess.Popen([python, CHILD], stdout=subprocess.PIPE, text=True)
        assert child.stdout.readline() == "ready\n"
        time.sleep(delay)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate()
        gone = time.monotonic() - sent
        word, *stamp = out.split()
        if word != "interrupted":
            print(f"SIGINT {delay:4.1f} s in: the run had finished")
            continue
        raised.append(float(stamp[0]) - sent)
        ended.append(gone)
        print(f"SIGINT {delay:4.1f} s in: KeyboardInterrupt after {raised[-1]:.3f} s, process ended after {gone:.3f} s")
    if len(raised) > 1:
        for name, values in (("KeyboardInterrupt", raised), ("process ended", ended)):
            se = statistics.stdev(values) / math.sqrt(len(values))
            print(f"{name}: mean {statistics.mean(values):.3f} s (se {se:.3f}), largest {max(values):.3f} s")


if __name__ == "__main__":
    main()
