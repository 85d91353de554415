#!/usr/bin/env bash
# Builds the benchmark and prints one row per data set and test: generated data
# (fixed seed) with n = 100, 1,000 and 10,000, and the flchain study (7,871 records).
# Usage: bench/run.sh [BUILD_DIR]    (threads: WLRCI_THREADS, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j --target wlrci_bench >/dev/null
bench="$build/wlrci_bench"
data="$build/bench-data"
mkdir -p "$data"
for n in 100 1000 10000; do
  "$bench" --generate "$n" 20261222 > "$data/gen$n.txt"
done
cp bench/data/flchain.txt "$data/flchain.txt"

echo "cores: $(nproc)"
printf '%-28s %6s %s %3s %9s %8s %8s %10s %8s\n' data n code thr "wall s" "peak MiB" points newton "ns/pt/obs"
for file in gen100 gen1000 gen10000 flchain; do
  for code in lgr gwl ghn twr flh; do
    "$bench" "$data/$file.txt" "$code" ${WLRCI_THREADS:-}
  done
done
echo "one thread:"
"$bench" "$data/gen1000.txt" lgr 1
"$bench" "$data/gen10000.txt" lgr 1
