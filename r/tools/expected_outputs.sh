#!/usr/bin/env bash
# Writes the expected outputs of the package's tests with the command line:
# r/tools/expected_outputs.sh path/to/wlrci (run from the repository's top).
# The CSV files hold every number of two runs (aml: survival's aml, maintained
# chemotherapy as group 1); print/NAME.txt is the table the command line prints
# for print/NAME.csv with the tests and strata column of print/cases.txt.
set -euo pipefail
wlrci=${1:?the wlrci program}
out=r/inst/tinytest
"$wlrci" --format csv "$out/remission.txt" >"$out/remission.csv"
"$wlrci" --format csv --test lgr,ghn --exact always --check 4000 --seed 3 "$out/remission.txt" >"$out/remission-exact.csv"
"$wlrci" --test lgr,ghn --exact always --check 4000 --seed 3 "$out/remission.txt" >"$out/print/remission-exact.txt"
aml=$(mktemp)
Rscript -e 'a <- survival::aml; write.table(cbind(a$time, a$status, as.integer(a$x == "Maintained")), row.names = FALSE, col.names = FALSE)' >"$aml"
"$wlrci" --format csv "$aml" >"$out/aml.csv"
rm -f "$aml"

grep -v '^#' "$out/print/cases.txt" | while read -r name tests strata; do
  "$wlrci" --threads 2 --test "$tests" ${strata:+--strata "$strata"} "$out/print/$name.csv" >"$out/print/$name.txt"
done
