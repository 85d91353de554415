#!/usr/bin/env bash
# Large samples against survival::survdiff on the same data in the same run:
# generated data (fixed seed; half treated; exponential times, the treated's
# 1.105 times longer, a shift of 0.1; exponential censoring at half the event
# rate, about a third censored; six significant digits) with n = 10,000,
# 100,000 and 1,000,000. For each n: one survdiff
# call (the median of three, data read beforehand), then wlrci's command line on
# all cores with all five tests and with lgr alone, and lgr on one thread; each
# with its wall time, its ratio to survdiff and the process's peak memory.
# Then the strong effect: the same design with the treated at hazard ratio 0.7
# (times 1/0.7 longer, a shift of 0.357; z about -60 at 10^6, both p-values
# far below the double range), n = 100,000 and 1,000,000, lgr on all cores.
# Usage: bench/large_samples.sh [BUILD_DIR] [strong]  (strong: that part alone)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 6 --target wlrci >/dev/null
data="$build/bench-data"
mkdir -p "$data"
echo "cores: $(nproc)"
printf '%-9s %-22s %8s %10s %9s\n' n run "wall s" "x survdiff" "peak MiB"
# generate N FILE SHIFT: the design above with the treated's times e^SHIFT longer.
generate() {
  [ -s "$2" ] || /usr/bin/python3 bench/generate_sample.py "$1" "$2" "$3"
}
# survdiff_time FILE: one survdiff call's elapsed time (the median of three).
survdiff_time() {
  Rscript -e "suppressMessages(library(survival)); d <- read.table('$1');
    t <- replicate(3, system.time(survdiff(Surv(V1, V2) ~ V3, data = d))[['elapsed']]);
    cat(sprintf('%.3f', median(t)))"
}
run() {
  local label=$1; shift
  local stats
  /usr/bin/time -o "$data/time.txt" -f '%e %M' "$@" > /dev/null 2> /dev/null || true
  stats=$(tail -1 "$data/time.txt")
  local wall=${stats% *} peak=${stats#* }
  printf '%-9s %-22s %8s %10.1f %9.0f\n' "$n" "$label" "$wall" \
    "$(echo "$wall / $survdiff" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
}
if [ "${2:-}" != strong ]; then
  for n in 10000 100000 1000000; do
    file="$data/shift$n.txt"
    generate "$n" "$file" 0.1
    survdiff=$(survdiff_time "$file")
    printf '%-9s %-22s %8s %10s %9s\n' "$n" "survdiff (one call)" "$survdiff" 1 -
    run "all five, all cores" "$build/wlrci" --exact never "$file"
    run "lgr, all cores" "$build/wlrci" --exact never --test lgr "$file"
    run "lgr, one thread" env WLRCI_THREADS=1 "$build/wlrci" --exact never --test lgr "$file"
  done
fi
# The strong effect: hazard ratio 0.7, the treated's times 1/0.7 longer.
for n in 100000 1000000; do
  file="$data/strong$n.txt"
  generate "$n" "$file" 0.35667494393873238
  survdiff=$(survdiff_time "$file")
  printf '%-9s %-22s %8s %10s %9s\n' "$n" "strong: survdiff" "$survdiff" 1 -
  run "strong: lgr, all cores" "$build/wlrci" --exact never --test lgr "$file"
done
