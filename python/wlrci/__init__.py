"""wlrci: confidence intervals for a shift in survival times from weighted log-rank tests.

The effect is a shift of the treated group's log survival times, reported on
the percentage scale (exp(-shift) - 1) x 100 (or as a time ratio); the
interval is the set of shifts at which a weighted log-rank permutation test
does not reject, its permutation distribution approximated by a normal law and
a double saddlepoint approximation, or counted exactly.

    >>> import wlrci
    >>> aml = wlrci.load_dataset("aml")
    >>> res = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained")
    >>> res.confidence_interval("lgr", "saddlepoint")
"""
from ._analysis import analyse, InputError, TESTS
from ._result import ConfidenceInterval, Result
from ._data import load_dataset
from ._wlrci import version as _library_version

__all__ = ["analyse", "InputError", "Result", "ConfidenceInterval", "load_dataset", "TESTS"]
__version__ = _library_version()
