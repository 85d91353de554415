#!/bin/sh
# The library as a C++ user takes it: examples/library built against the
# installed package (find_package, from cmake --install into a fresh prefix,
# and pkg-config's wlrci.pc), or with the source tree (add_subdirectory),
# each run on the remission trial and compared with its saved output.
#   check_example.sh installed SOURCE BUILD WORK   (BUILD: a configured wlrci build)
#   check_example.sh subdirectory SOURCE WORK
set -eu
mode=$1
source=$2
if [ "$mode" = installed ]; then
  build=$3
  work=$4
else
  work=$3
fi
rm -rf "$work"
mkdir -p "$work"
expected="$source/examples/library/remission_output.txt"
data="$source/examples/remission/data.txt"
compare() {
  "$1" "$data" >"$work/output.txt" || { echo "$1 failed"; exit 1; }
  diff -u "$expected" "$work/output.txt" || { echo "$1: output differs from $expected"; exit 1; }
}
if [ "$mode" = installed ]; then
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for file in include/wlrci.h include/wlrci_version.h; do
    test -f "$prefix/$file" || { echo "no $prefix/$file"; exit 1; }
  done
  library=$(find "$prefix" -name 'libwlrci.*' | head -n 1)
  test -n "$library" || { echo "no libwlrci in $prefix"; exit 1; }
  config=$(find "$prefix" -name wlrciConfig.cmake | head -n 1)
  test -n "$config" && test -f "$(dirname "$config")/wlrciConfigVersion.cmake" ||
    { echo "no CMake package with a version file in $prefix"; exit 1; }
  pc=$(find "$prefix" -name wlrci.pc | head -n 1)
  test -n "$pc" || { echo "no wlrci.pc in $prefix"; exit 1; }
  cmake -S "$source/examples/library" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/example" >/dev/null
  compare "$work/example/wlrci_example"
  # pkg-config alone, as a Makefile would use it.
  if command -v pkg-config >/dev/null; then
    flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs --static wlrci)
    # shellcheck disable=SC2086
    ${CXX:-c++} "$source/examples/library/main.cpp" -o "$work/by_pkg_config" $flags
    compare "$work/by_pkg_config"
  fi
else
  cmake -S "$source/examples/library" -B "$work/example" -DWLRCI_SOURCE_DIR="$source" >/dev/null
  cmake --build "$work/example" -j 4 >/dev/null
  compare "$work/example/wlrci_example"
fi
rm -rf "$work"
