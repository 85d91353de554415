#!/usr/bin/env bash
# Builds the page of web/ into the folder OUT: the command line compiled to
# WebAssembly by Debian's emscripten (wlrci.js, with the module inside it, so
# that the page also works opened from the files themselves), and the page's own
# HTML, CSS and JavaScript copied beside it.
#
#   bash scripts/build_web.sh OUT
#
# libcsv, which splits tables for the command line, is compiled from Debian's
# source package of the very version the machine's libcsv-dev has (apt-get
# source), kept in build-web/ so that it is fetched once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:?usage: bash scripts/build_web.sh OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$root/build-web
mkdir -p "$work/objects" "$work/include"
jobs=${WLRCI_BUILD_JOBS:-$(nproc)}

# Debian's emscripten finds its optimizer's acorn among Debian's Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Its cache of system libraries, which it may add to, must be writable.
if [[ -z ${EM_CACHE:-} && ! -w /usr/share/emscripten/cache ]]; then
  export EM_CACHE=$work/emscripten-cache
  [[ -d $EM_CACHE ]] || cp -a /usr/share/emscripten/cache "$EM_CACHE"
fi

libcsv=$work/libcsv
if [[ ! -f $libcsv/libcsv.c ]]; then
  version=$(dpkg-query -W -f='${source:Version}' libcsv-dev)
  fetch=$(mktemp -d)
  trap 'rm -rf "$fetch"' EXIT
  mkdir -p "$fetch/lists/partial"
  cat >"$fetch/debian.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $(. /etc/os-release && echo "$VERSION_CODENAME")
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt_options=(-o "Dir::Etc::sourcelist=$fetch/debian.sources" -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$fetch/lists"
    -o APT::Get::List-Cleanup=0 -qq)
  apt-get "${apt_options[@]}" update
  (cd "$fetch" && apt-get "${apt_options[@]}" source "libcsv=$version" >/dev/null 2>&1)
  rm -rf "$libcsv"
  mv "$fetch"/libcsv-*/ "$libcsv"
fi

# The header-only libraries of the command line, and nothing else of /usr/include.
ln -sfn /usr/include/CLI "$work/include/CLI"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"

# The floating-point flags every build of the library takes, from their one list.
mapfile -t floating_point_flags <lib/floating_point_flags
flags=(-O2 "${floating_point_flags[@]}" -fwasm-exceptions -Wall -Wextra)
cxxflags=(-std=c++20 "${flags[@]}" -include "$root/web/src/toolchain_compat.h" -I"$root" -I"$root/lib/include"
  -I"$root/lib" -I"$libcsv" -isystem "$work/include")

sources=(lib/*/*.cpp input/*.cpp report/*.cpp dialogue/*.cpp cli/*.cpp programs/wlrci.cpp web/src/*.cpp)
objects=()
for source in "${sources[@]}"; do objects+=("$work/objects/${source//\//_}.o"); done
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c '
  source=$1; shift; object='"$work"'/objects/${source//\//_}.o
  # A header changed since the object was made compiles it again.
  if [[ -f $object ]] && ! find '"$root"'/lib '"$root"'/input '"$root"'/report '"$root"'/dialogue '"$root"'/cli '"$root"'/web/src \
       -name "*.h" -newer "$object" | grep -q . && [[ ! $source -nt $object ]]; then exit 0; fi
  em++ "$@" -c "$source" -o "$object"' _ {} "${cxxflags[@]}"
emcc -O2 -I"$libcsv" -c "$libcsv/libcsv.c" -o "$work/objects/libcsv.o"

em++ "${flags[@]}" "${objects[@]}" "$work/objects/libcsv.o" -o "$out/wlrci.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createWlrci -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 \
  -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=8MB -sSINGLE_FILE=1 -sENVIRONMENT=web,worker,node \
  -sEXPORTED_FUNCTIONS=_main,_wlrci_describe -sEXPORTED_RUNTIME_METHODS=callMain,FS,ccall

cp web/index.html web/style.css web/app.js web/worker.js "$out"/
echo "build_web.sh: the page is in $out ($(du -sh "$out" | cut -f1))"
