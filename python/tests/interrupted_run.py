"""A large run to be interrupted: 10^6 records, every test, two threads.

    python interrupted_run.py

Prints "ready" once the library computes (its progress comes from within the
call), then "interrupted T" (T the monotonic clock) on KeyboardInterrupt, or
"finished". Used by test_running.py's Ctrl-C test and by
bench/thread_requests.py, which time the end of the run after a SIGINT.
"""
import time

import numpy as np

import wlrci
from wlrci import _analysis


def main():
    n = 1_000_000
    rng = np.random.default_rng(3)
    group = np.arange(n) % 2
    event, censor = rng.exponential(1.0, n), rng.exponential(2.0, n)
    said = []

    def ready(*call):
        if not said:
            said.append(print("ready", flush=True))

    _analysis._progress_bars = lambda tests: ready
    try:
        wlrci.analyse(time=np.minimum(event, censor) + 0.001, status=(event <= censor).astype(int), group=group,
                      treated=1, test="all", exact=False, threads=2, progress=True)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)


if __name__ == "__main__":
    main()
