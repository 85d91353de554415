"""Shared pieces of the tests: the command-line program (WLRCI_BINARY, or the
repository's build/wlrci) run in a fresh temporary directory, and the bundled
data sets."""
import os
import subprocess
from pathlib import Path

import pytest

import wlrci

REPOSITORY = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def binary():
    given = os.environ.get("WLRCI_BINARY")
    path = Path(given) if given else REPOSITORY / "build" / "wlrci"
    if not path.is_file():
        if given:
            pytest.fail(f"WLRCI_BINARY={given}: no such program")
        pytest.skip(f"the command-line program {path} is not built (set WLRCI_BINARY)")
    return path


@pytest.fixture
def command_line(binary, tmp_path):
    """Runs the program on a DataFrame written as data.csv; returns its standard output."""

    def run(frame, *arguments):
        frame.to_csv(tmp_path / "data.csv", index=False)
        done = subprocess.run([str(binary), *arguments, "data.csv"], cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def csv_text(result):
    """The result's table written as the command line writes its CSV (17 significant digits)."""
    return result.table.to_csv(index=False, float_format="%.17g", lineterminator="\n")


@pytest.fixture(scope="session")
def aml():
    return wlrci.load_dataset("aml")


@pytest.fixture(scope="session")
def remission():
    return wlrci.load_dataset("remission")


@pytest.fixture(scope="session")
def colon():
    return wlrci.load_dataset("colon")
