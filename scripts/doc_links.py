#!/usr/bin/env python3
"""Checks the links of README.md and docs/*.md: every relative link names a file
or folder of the repository, and a `#fragment` names a heading of the Markdown
file it points to (as GitHub makes the fragment: lower case, blanks to hyphens,
punctuation other than hyphens and underscores left out).

    doc_links.py [FILE.md ...]

prints each broken link with its file and line; exit status 1 if any.
"""

import re
import sys
from pathlib import Path

from doc_sessions import documents
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def fragment(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def headings(path):
    found, fenced = set(), False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            name = fragment(line.lstrip("#"))
            number, unique = 1, name
            while unique in found:
                unique = f"{name}-{number}"
                number += 1
            found.add(unique)
    return found


def broken_links(path):
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if FENCE.match(line):
            fenced = not fenced
        if fenced or line.startswith("    "):
            continue
        for target in LINK.findall(line):
            if re.match(r"[a-z]+:", target):
                continue
            name, _, anchor = target.partition("#")
            linked = (path.parent / name).resolve() if name else path
            if not linked.exists():
                yield number, target, "no such file"
            elif anchor and linked.suffix == ".md" and anchor not in headings(linked):
                yield number, target, "no such heading"


def main():
    files = [Path(f) for f in sys.argv[1:]] or documents()
    broken = 0
    for path in files:
        for number, target, why in broken_links(path.resolve()):
            broken += 1
            print(f"{path}:{number}: {target}: {why}")
    print(f"{len(files)} documents, {broken} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
