# The compiled part of the package: the pybind11 module over the library's own
# sources (lib/ is a link to the repository's lib/), built with the command
# line's arithmetic flags: no fused multiply-adds, no fast-math. The library is
# built first as a static library with lib/ as its include root; the module sees
# its public header alone (lib/include).
from glob import glob

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

# WLRCI_BUILD_JOBS=N compiles N files at once (default: every core).
ParallelCompile("WLRCI_BUILD_JOBS", default=0).install()

flags = ["-std=c++20", "-ffp-contract=off", "-fno-fast-math", "-pthread", "-O2", "-fPIC"]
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
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math", "-pthread", "-O2"],
    extra_link_args=["-pthread"],
)

setup(libraries=[library], ext_modules=[extension])
