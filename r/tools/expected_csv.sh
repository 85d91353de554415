#!/usr/bin/env bash
# Writes the expected CSV files of the package's number tests with the command
# line: r/tools/expected_csv.sh path/to/wlrci (run from the repository's top).
# aml: survival's aml, maintained chemotherapy as group 1.
set -euo pipefail
wlrci=${1:?the wlrci program}
out=r/inst/tinytest
"$wlrci" --format csv "$out/remission.txt" >"$out/remission.csv"
aml=$(mktemp)
Rscript -e 'a <- survival::aml; write.table(cbind(a$time, a$status, as.integer(a$x == "Maintained")), row.names = FALSE, col.names = FALSE)' >"$aml"
"$wlrci" --format csv "$aml" >"$out/aml.csv"
rm -f "$aml"
