#!/usr/bin/env python3
"""Runs every command-line session shown in the documents and compares its output.

A session is a code block of a Markdown file (fenced, or indented by four
spaces) whose lines starting with "$ " are commands and whose other lines are
their output, at least one of the commands being a `wlrci` run:

    $ cd examples/remission
    $ wlrci --test lgr data.txt
    wlrci 1.0.0: data.txt, 42 records, ...

Each session runs in a fresh temporary copy of the folders the documents read
(examples/, tests/data/ and bench/), from its root, as the repository's own
root would be: `cd` changes the folder for the commands after it, a command
ending in a backslash goes on on the next line, and every command runs under
bash with the built program first on the PATH. A command's output is its
standard output and standard error as they come, and a command that ends with
a status other than 0 shows `[exit status N]` after its output. A line `...`
in the shown output stands for any number of lines (an excerpt); everything
else must be the same, line for line (trailing blanks and blank lines at the
end aside, and the elapsed time that JSON and result.txt hold masked). A block
preceded by the line `<!-- not run -->` is left alone, and one preceded by the
line `<!-- the contents of PATH -->` must hold that file of the repository (an
output that another test compares, shown where it cannot be run).

    doc_sessions.py --binary build/wlrci [--update] [FILE.md ...]

compares the sessions of the given files (by default README.md and docs/*.md)
and exits with 1 if any differs, showing a diff of each. With --update it
writes each session's output from the program into the file instead, keeping
an excerpt's `...` lines and, of its shown lines, the ones the new output holds
most alike, so that a changed number is written as it now is.

R and Python sessions are blocks whose first line starts with "> " (R) or
">>> " (Python): with --r (R on the PATH, the package where R finds it, e.g.
through R_LIBS) and --python PYTHON (an interpreter that imports wlrci) each
such block runs as one interpreter session from the same folder, and its whole
transcript, prompts and input included, is compared in the same way; without
them those blocks are counted as not run.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COPIED = ["examples", "tests/data", "bench"]
ELISION = "..."
# The elapsed time, the one thing a run does not repeat: JSON's and result.txt's.
ELAPSED = re.compile(r'("elapsed_seconds":|Elapsed Time =) *[-+.0-9eE]+')
NOT_RUN = "<!-- not run -->"
CONTENTS = re.compile(r"^<!-- the contents of (\S+) -->$")
FENCE = re.compile(r"^( *)(```+|~~~+)")

# Runs a Python session read from standard input as the interactive
# interpreter would show it: each statement echoed with its prompts, then its
# output, an expression's value by its repr, an exception as its last line.
PYTHON_DRIVER = r"""
import sys, traceback
statements, current = [], None
for line in sys.stdin.read().split("\n"):
    if line.startswith(">>> ") or line == ">>>":
        current = [line[4:]]
        statements.append(current)
    elif current is not None and (line.startswith("... ") or line == "..."):
        current.append(line[4:])
    else:
        current = None
namespace = {"__name__": "__main__"}
for statement in statements:
    print(">>> " + statement[0])
    for line in statement[1:]:
        print("... " + line)
    source = "\n".join(statement) + "\n"
    try:
        exec(compile(source, "<session>", "single"), namespace)
    except Exception as error:
        print("Traceback (most recent call last):")
        print("...")
        print(traceback.format_exception_only(type(error), error)[-1].rstrip())
    sys.stdout.flush()
"""


def documents():
    """The documents whose sessions are shown: README.md and the guides under docs/."""
    return [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


@dataclass
class Command:
    text: str                                    # the command, continuation lines joined
    shown: list = field(default_factory=list)    # the output lines the document shows
    raw: list = field(default_factory=list)      # the command's lines as the document shows them


@dataclass
class Session:
    path: Path
    line: int            # 1-based line of the block's first command
    first: int           # 0-based index of the block's first line in the file
    end: int             # 0-based index one past the block's last line
    indent: str
    commands: list
    kind: str = "shell"   # shell, r, python or contents: all but shell are one command, the whole block


def blocks(lines):
    """Yields (first, end, indent, text lines) of each code block, and the line before it."""
    i = 0
    previous = ""
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            indent, marker = fence.group(1), fence.group(2)
            j = i + 1
            while j < len(lines) and not lines[j].strip().startswith(marker):
                j += 1
            body = [l[len(indent):] if l.startswith(indent) else l.lstrip() for l in lines[i + 1:j]]
            yield i + 1, j, indent, body, previous.strip()
            previous = lines[j] if j < len(lines) else ""
            i = j + 1
            continue
        if line.startswith("    ") and line.strip() and (previous.strip() in ("", NOT_RUN)
                                                     or CONTENTS.match(previous.strip())):
            indent = re.match(r"^ *", line).group(0)
            j = i
            while j < len(lines) and (not lines[j].strip() or lines[j].startswith(indent)):
                j += 1
            while j > i and not lines[j - 1].strip():
                j -= 1
            body = [l[len(indent):] for l in lines[i:j]]
            yield i, j, indent, body, previous.strip()
            previous = lines[j - 1]
            i = j
            continue
        previous = line
        i += 1


def sessions(path):
    lines = path.read_text(encoding="utf-8").split("\n")
    found = []
    for first, end, indent, body, before in blocks(lines):
        contents = CONTENTS.match(before)
        if contents:
            found.append(Session(path, first + 1, first, end, indent,
                                 [Command(contents.group(1), [l.rstrip() for l in body])], "contents"))
            continue
        if before == NOT_RUN or not body:
            continue
        if body[0].startswith(">>> ") or body[0].startswith("> "):
            kind = "python" if body[0].startswith(">>> ") else "r"
            found.append(Session(path, first + 1, first, end, indent,
                                 [Command("\n".join(body), [l.rstrip() for l in body])], kind))
            continue
        if not body[0].startswith("$ "):
            continue
        commands = []
        k = 0
        while k < len(body):
            text, raw = body[k][2:], [body[k]]
            while text.endswith("\\") and k + 1 < len(body):
                k += 1
                text = text[:-1].rstrip() + " " + body[k].strip()
                raw.append(body[k])
            command = Command(text, raw=raw)
            k += 1
            while k < len(body) and not body[k].startswith("$ "):
                command.shown.append(body[k].rstrip())
                k += 1
            commands.append(command)
        if any(re.match(r"wlrci(\s|$)", c.text) for c in commands):
            found.append(Session(path, first + 1, first, end, indent, commands))
    return found


def transcript(session, interpreters, cwd, env):
    """The whole transcript of an R or Python session, prompts and input included."""
    source = session.commands[0].text
    if session.kind == "r":
        lines = []
        for line in source.split("\n"):
            if line.startswith("> ") or line.startswith("+ "):
                lines.append(line[2:])
        command = ["R", "--no-save", "--no-restore", "--quiet"]
        given = "\n".join(lines) + "\n"
    else:
        command = [interpreters["python"], "-u", "-c", PYTHON_DRIVER]
        given = source
    done = subprocess.run(command, cwd=cwd, env=env, input=given.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    produced = [l.rstrip() for l in done.stdout.decode("utf-8", errors="backslashreplace").split("\n")]
    while produced and produced[-1] in ("", ">"):
        produced.pop()
    if done.returncode != 0:
        produced.append(f"[exit status {done.returncode}]")
    return produced


def run(session, binary, interpreters):
    """Each command's output lines, run as the session shows them."""
    if session.kind == "contents":
        path = ROOT / session.commands[0].text
        if not path.is_file():
            return [[f"[no such file: {session.commands[0].text}]"]]
        return [trimmed(l.rstrip() for l in path.read_text(encoding="utf-8", errors="backslashreplace").split("\n"))]
    outputs = []
    with tempfile.TemporaryDirectory(prefix="wlrci-session-") as scratch:
        root = Path(scratch)
        for folder in COPIED:
            if (ROOT / folder).is_dir():
                shutil.copytree(ROOT / folder, root / folder, symlinks=True)
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env["PATH"] = str(Path(binary).resolve().parent) + os.pathsep + env.get("PATH", "")
        env.pop("WLRCI_THREADS", None)
        cwd = root
        if session.kind != "shell":
            return [transcript(session, interpreters, cwd, env)]
        for command in session.commands:
            words = command.text.split()
            if words and words[0] == "cd":
                cwd = (cwd / (words[1] if len(words) > 1 else ".")).resolve()
                outputs.append([])
                continue
            done = subprocess.run(["bash", "-c", command.text], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            text = done.stdout.decode("utf-8", errors="backslashreplace")
            produced = [l.rstrip() for l in text.split("\n")]
            if produced and produced[-1] == "":
                produced.pop()
            if done.returncode != 0:
                produced.append(f"[exit status {done.returncode}]")
            outputs.append(produced)
    return outputs


def trimmed(lines):
    lines = list(lines)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def masked(lines):
    return [ELAPSED.sub(r"\1 <elapsed>", l) for l in lines]


def matches(shown, produced):
    """Whether the produced lines are the shown ones, `...` standing for any lines."""
    shown, produced = masked(trimmed(shown)), masked(trimmed(produced))
    pieces = [[]]
    for line in shown:
        if line.strip() == ELISION:
            pieces.append([])
        else:
            pieces[-1].append(line)
    if len(pieces) == 1:
        return shown == produced
    head, *middle, tail = pieces
    if produced[:len(head)] != head or len(produced) < len(head) + len(tail):
        return False
    if tail and produced[len(produced) - len(tail):] != tail:
        return False
    at, stop = len(head), len(produced) - len(tail)
    for piece in middle:
        while at + len(piece) <= stop and produced[at:at + len(piece)] != piece:
            at += 1
        if at + len(piece) > stop:
            return False
        at += len(piece)
    return True


def updated(shown, produced):
    """The produced lines, or for an excerpt its shown lines replaced by the most alike produced ones."""
    shown, produced = trimmed(shown), trimmed(produced)
    if not any(l.strip() == ELISION for l in shown):
        return produced
    result, at = [], 0
    for line in shown:
        if line.strip() == ELISION:
            result.append(ELISION)
            continue
        rest = produced[at:]
        if not rest:
            break
        scores = [difflib.SequenceMatcher(None, line, candidate).ratio() for candidate in rest]
        best = max(range(len(rest)), key=lambda k: (scores[k], -k))
        result.append(rest[best])
        at += best + 1
    return result


def block_lines(session, outputs):
    lines = []
    for command, produced in zip(session.commands, outputs):
        if session.kind == "shell":
            lines.extend((session.indent + l).rstrip() for l in command.raw)
        lines.extend((session.indent + l).rstrip() for l in updated(command.shown, produced))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", required=True, help="the built wlrci")
    parser.add_argument("--update", action="store_true", help="write the program's output into the files")
    parser.add_argument("--r", action="store_true", help="also run the R sessions, with R on the PATH")
    parser.add_argument("--python", metavar="PYTHON", help="also run the Python sessions with this interpreter")
    parser.add_argument("files", nargs="*", type=Path)
    arguments = parser.parse_args()
    files = arguments.files or documents()
    python = arguments.python
    if python and os.sep in python:
        python = str(Path(python).absolute())
    interpreters = {"r": arguments.r, "python": python}
    failed = 0
    count = 0
    not_run = 0
    for path in files:
        path = path.resolve()
        found = sessions(path)
        replacements = []
        for session in found:
            if session.kind in interpreters and not interpreters[session.kind]:
                not_run += 1
                continue
            count += 1
            outputs = run(session, arguments.binary, interpreters)
            where = f"{path.relative_to(ROOT) if path.is_relative_to(ROOT) else path}:{session.line}"
            if arguments.update:
                replacements.append((session, block_lines(session, outputs)))
                continue
            for command, produced in zip(session.commands, outputs):
                if not matches(command.shown, produced):
                    failed += 1
                    shown = {"shell": "$ " + command.text, "contents": f"the contents of {command.text}"}.get(
                        session.kind, f"the {session.kind} session")
                    print(f"{where}: {shown}: the output differs from the one shown")
                    sys.stdout.writelines(difflib.unified_diff(
                        [l + "\n" for l in trimmed(command.shown)], [l + "\n" for l in trimmed(produced)],
                        "shown", "produced"))
        if replacements:
            lines = path.read_text(encoding="utf-8").split("\n")
            for session, new in reversed(replacements):
                lines[session.first:session.end] = new
            path.write_text("\n".join(lines), encoding="utf-8")
    if not arguments.update:
        print(f"{count} sessions, {failed} differing"
              + (f"; {not_run} R or Python sessions not run (--r, --python)" if not_run else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
