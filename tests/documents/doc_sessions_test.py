#!/usr/bin/env python3
"""How scripts/doc_sessions.py reads a document and compares a session: a
matcher that let a changed line through would let a stale document pass."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import doc_sessions  # noqa: E402

PRODUCED = ["head", "a 1.5", "b 2.5", "c 3.5", "tail"]


class Matching(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("the same lines", PRODUCED, True),
            ("one number changed", ["head", "a 1.5", "b 2.6", "c 3.5", "tail"], False),
            ("a line missing", ["head", "a 1.5", "c 3.5", "tail"], False),
            ("a line more", PRODUCED + ["more"], False),
            ("blank lines at the end", PRODUCED + ["", ""], True),
            ("an elided middle", ["head", "...", "tail"], True),
            ("an excerpt in order", ["...", "a 1.5", "...", "c 3.5", "..."], True),
            ("an excerpt out of order", ["...", "c 3.5", "...", "a 1.5", "..."], False),
            ("an excerpt with a changed number", ["...", "b 2.6", "..."], False),
            ("an elided head, the tail shown", ["...", "c 3.5", "tail"], True),
            ("an elided head, a wrong tail", ["...", "b 2.5"], False),
            ("the head shown, the rest elided", ["head", "..."], True),
            ("head and tail overlapping", ["head", "a 1.5", "b 2.5", "...", "b 2.5", "c 3.5", "tail"], False),
            ("nothing shown for output", [], False),
        ]
        for name, shown, expected in cases:
            with self.subTest(name):
                self.assertEqual(doc_sessions.matches(shown, PRODUCED), expected)

    def test_only_the_elapsed_time_is_masked(self):
        produced = [' "elapsed_seconds": 0.25,', "Elapsed Time =        .017"]
        self.assertTrue(doc_sessions.matches([' "elapsed_seconds": 1.5e-05,', "Elapsed Time =       1.250"],
                                             produced))
        self.assertFalse(doc_sessions.matches([' "elapsed_seconds": 0.25,', "Elapsed Time =        .017 s"],
                                              produced))
        self.assertFalse(doc_sessions.matches([' "grid_points": 5001,', "Elapsed Time =        .017"],
                                              [' "grid_points": 5002,', "Elapsed Time =        .017"]))

    def test_update_keeps_an_excerpt_and_writes_its_new_numbers(self):
        produced = ["head", "a 1.5", "b 2.7", "c 3.5", "tail"]
        self.assertEqual(doc_sessions.updated(["...", "b 2.5", "..."], produced), ["...", "b 2.7", "..."])
        self.assertEqual(doc_sessions.updated(["head", "b 2.5"], produced), produced)


class Reading(unittest.TestCase):
    def test_sessions_of_a_document(self):
        text = "\n".join([
            "Text.", "",
            "```console", "$ cd examples/remission", "$ wlrci --test lgr \\", "  data.txt", "out 1", "```", "",
            "<!-- not run -->", "```console", "$ wlrci --version", "```", "",
            "    $ wlrci --help", "    usage", "", "    more", "",
            "Not a block.", "",
            "```console", "$ ls", "x", "```", "",
            "```pycon", ">>> 1 + 1", "2", "```", "",
            "<!-- the contents of examples/remission/answers -->", "```", "42", "```", "",
        ])
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "doc.md"
            path.write_text(text)
            found = doc_sessions.sessions(path)
        self.assertEqual([(s.kind, s.line) for s in found],
                         [("shell", 4), ("shell", 15), ("python", 28), ("contents", 34)])
        first, indented, python, contents = found
        self.assertEqual([c.text for c in first.commands], ["cd examples/remission", "wlrci --test lgr data.txt"])
        self.assertEqual(first.commands[1].shown, ["out 1"])
        self.assertEqual(indented.indent, "    ")
        self.assertEqual(indented.commands[0].shown, ["usage", "", "more"])
        self.assertEqual(python.commands[0].shown, [">>> 1 + 1", "2"])
        # The block must show the whole file: the remission trial's three answers.
        answers = doc_sessions.run(contents, None, {})[0]
        self.assertEqual(answers, ["42", "21", "lgr"])
        self.assertFalse(doc_sessions.matches(contents.commands[0].shown, answers))


if __name__ == "__main__":
    unittest.main()
