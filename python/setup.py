# The compiled part of the package: the pybind11 module over the library's own
# sources (lib/ is a link to the repository's lib/), built with the command
# line's arithmetic flags: no fused multiply-adds, no fast-math. The library is
# built first as a static library with lib/ as its include root; the module sees
# its public header alone (lib/include).
import re
from glob import glob

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

# WLRCI_BUILD_JOBS=N compiles N files at once (default: every core).
ParallelCompile("WLRCI_BUILD_JOBS", default=0).install()

# The arithmetic flags and the version, each set once in lib/: the floating-point
# flags in lib/floating_point_flags, the version in the public header.
with open("lib/floating_point_flags") as f:
    floating_point_flags = f.read().split()
with open("lib/include/wlrci_version.h") as f:
    header = f.read()
version = ".".join(re.search(rf"^#define WLRCI_VERSION_{part} (\d+)$", header, re.M).group(1)
                   for part in ("MAJOR", "MINOR", "PATCH"))

# The library's own names stay inside the module (hidden visibility).
flags = ["-std=c++20", *floating_point_flags, "-fvisibility=hidden", "-pthread", "-O2", "-fPIC"]
# Every object depends on every header ("obj_deps" under ""), so that a changed
# header rebuilds the library rather than mixing objects of two layouts.
headers = sorted(glob("lib/*/*.h"))
library = ("wlrci_lib", {"sources": sorted(glob("lib/*/*.cpp")), "include_dirs": ["lib", "lib/include"],
                         "cflags": flags, "obj_deps": {"": headers}})

extension = Pybind11Extension(
    "wlrci._wlrci",
    ["src/wlrci_module.cpp"],
    include_dirs=["lib/include"],
    cxx_std=20,
    extra_compile_args=[*floating_point_flags, "-pthread", "-O2"],
    extra_link_args=["-pthread"],
)

setup(version=version, libraries=[library], ext_modules=[extension])
