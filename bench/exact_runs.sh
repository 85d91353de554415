#!/usr/bin/env bash
# Whole runs of the exact method and of the random-relabelling check through the
# command line, all five tests, on all cores: generated data with n = 20 (10
# treated) and the remission trial (n = 42, 21 treated) with --exact; n = 1,000
# and 10,000 with --check 100000 (approximations and check only).
# Usage: bench/exact_runs.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j --target wlrci wlrci_bench >/dev/null
data="$build/bench-data"
mkdir -p "$data"
"$build/wlrci_bench" --generate 20 20261222 > "$data/gen20.txt"
for n in 1000 10000; do "$build/wlrci_bench" --generate "$n" 20261222 > "$data/gen$n.txt"; done

timed() {
  local label=$1
  shift
  local start=$EPOCHREALTIME
  "$build/wlrci" "$@" > /dev/null || true
  printf '%-40s %8.2f s\n' "$label" "$(awk "BEGIN { print $EPOCHREALTIME - $start }")"
}

echo "cores: $(nproc)"
timed "n = 20, --exact, all five" --exact "$data/gen20.txt"
timed "remission n = 42, --exact, all five" --exact examples/remission/data.txt
timed "remission n = 42, without --exact" examples/remission/data.txt
timed "n = 1000, --check 100000, all five" --check 100000 "$data/gen1000.txt"
timed "n = 1000, without --check" "$data/gen1000.txt"
timed "n = 10000, --check 100000, lgr" --test lgr --check 100000 "$data/gen10000.txt"
timed "n = 10000, without --check, lgr" --test lgr "$data/gen10000.txt"
