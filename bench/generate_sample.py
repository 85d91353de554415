#!/usr/bin/env python3
"""Writes a generated two-sample data set: N records, half treated (every second
record), exponential event times at rate 1 with the treated's e^SHIFT times
longer, censored by exponential times at rate 0.5 (about a third censored),
six significant digits; the seed is N, so a size always gives the same file.

    generate_sample.py N FILE SHIFT
"""
import math
import random
import sys

n, path, shift = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
r = random.Random(n)
with open(path, "w") as f:
    for i in range(n):
        g = i % 2
        t = r.expovariate(1.0) * math.exp(shift * g)
        c = r.expovariate(0.5)
        f.write(f"{min(t, c):.6g} {1 if t <= c else 0} {g}\n")
