"""pytest run from this folder: the package's source folder (wlrci/ here) holds
no compiled module unless the package was installed in place (pip install -e),
so where it holds none the installed package is the one tested, not this
folder's sources (which `python -m pytest` and pytest's own rootdir insertion
would put first on sys.path)."""
import sys
from pathlib import Path

_here = Path(__file__).resolve().parent
if not any((_here / "wlrci").glob("_wlrci*")):
    sys.path[:] = [p for p in sys.path if Path(p or ".").resolve() != _here]
