#!/usr/bin/env python3
"""Draws the documents' pictures with the built program and checks they are current.

Each picture is an SVG file the program writes (`--plot`, `--km-plot`) on data
the repository ships, committed beside those data; the documents show the SVG.

    doc_pictures.py --binary build/wlrci           compares each committed SVG, byte
                                                   for byte, with the one the program
                                                   writes now (exit status 1 if any
                                                   differs or is missing)
    doc_pictures.py --binary build/wlrci --update  writes them; with --png also a PNG
                                                   beside each (rsvg-convert)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# (the committed picture, the folder the program runs in, its arguments: the
# picture is written as out.svg in that folder and with one test it keeps that name)
PICTURES = [
    ("examples/remission/curve.svg", "examples/remission", ["--test", "lgr", "--plot", "out.svg", "data.txt"]),
    ("examples/open-above/curve.svg", "examples/open-above", ["--test", "lgr", "--plot", "out.svg", "data.txt"]),
    ("examples/colon/km.svg", "examples/colon",
     ["--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--strata", "extent", "--test", "lgr",
      "--km-plot", "out.svg", "colon.csv"]),
]


def drawn(binary, folder, arguments):
    """The SVG the program writes in a fresh copy of the folder."""
    with tempfile.TemporaryDirectory(prefix="wlrci-picture-") as scratch:
        copy = Path(scratch) / "data"
        shutil.copytree(ROOT / folder, copy)
        done = subprocess.run([str(Path(binary).resolve())] + arguments, cwd=copy, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        if done.returncode != 0:
            raise RuntimeError(f"wlrci {' '.join(arguments)} in {folder}: exit status {done.returncode}: "
                               + done.stderr.decode(errors="backslashreplace"))
        return (copy / "out.svg").read_bytes()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--png", action="store_true", help="with --update: a PNG beside each SVG")
    arguments = parser.parse_args()
    stale = 0
    for picture, folder, program_arguments in PICTURES:
        svg = drawn(arguments.binary, folder, program_arguments)
        path = ROOT / picture
        if arguments.update:
            path.write_bytes(svg)
            if arguments.png:
                subprocess.run(["rsvg-convert", str(path), "-o", str(path.with_suffix(".png"))], check=True)
            print(f"wrote {picture}")
        elif not path.exists() or path.read_bytes() != svg:
            stale += 1
            print(f"{picture} is not what `wlrci {' '.join(program_arguments)}` in {folder} draws now; "
                  f"run scripts/doc_pictures.py --binary BUILD/wlrci --update")
    if not arguments.update:
        print(f"{len(PICTURES)} pictures, {stale} not current")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
