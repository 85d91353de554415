#!/usr/bin/env bash
# Installs with apt-get what building, testing and fuzzing wlrci need (and the
# R and Python packages' builds) where the machine lacks it; says nothing when nothing is
# missing. Used by README's set-up commands and by .ci/run.
set -euo pipefail

packages=(
  g++ cmake make pkgconf   # the build (pkgconf: the installed library's wlrci.pc is tested)
  libgtest-dev libgmp-dev  # the tests (GMP: exact rational sums over every subset)
  libcli11-dev nlohmann-json3-dev  # options and JSON output (header-only)
  libcsv-dev               # CSV and tab-separated tables
  libxml2-utils            # xmllint, which checks the SVG picture in the tests
  clang libclang-rt-14-dev # the fuzz targets
  r-base-dev r-cran-rcpp r-cran-survival r-cran-tinytest  # the R package
  r-cran-knitr r-cran-rmarkdown pandoc r-cran-broom  # its vignette and its tidiers
  python3-dev python3-venv python3-setuptools pybind11-dev python3-pybind11  # the Python package's build
  python3-numpy python3-pandas python3-matplotlib python3-tqdm python3-pytest  # ... its use and tests
  python3-dask python3-distributed  # analyse_by over a Dask DataFrame on a cluster
  r-cran-coin  # the R tests' independent check of the weights
  emscripten node-acorn dpkg-dev  # the page for the browser (dpkg-dev: apt-get source of libcsv)
  chromium chromium-driver python3-selenium  # ... and its test in a real browser
)

missing=()
for package in "${packages[@]}"; do
  [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" == "install ok installed" ]] || missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

as_root=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "setup.sh: installing ${missing[*]} needs root (or sudo)" >&2; exit 1; }
  as_root=(sudo)
fi
echo "setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
