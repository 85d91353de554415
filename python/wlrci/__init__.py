"""wlrci: confidence intervals for a shift in survival times from weighted log-rank tests.

The effect is a shift of the treated group's log survival times, reported as
the time ratio R = exp(-shift) (how many times longer the treated group's
times are than the control group's); the interval is the set of shifts at
which a weighted log-rank permutation test does not reject, its permutation
distribution approximated by a normal law and a double saddlepoint
approximation, or counted exactly.

Examples
--------
>>> import wlrci
>>> aml = wlrci.load_dataset("aml")
>>> res = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr")
>>> res.first_p_value  # the exact count, cheap here, gives the p-value read first
{'lgr': 'exact'}
>>> res.first_method()  # aml is censored: the normal (survdiff) interval is read first
'normal'
>>> ci = res.confidence_interval()  # its precise 95% interval of the time ratio
>>> print(f"{res.estimate['lgr', 'normal']:.3f} ({ci.low:.3f}, {ci.high:.3f})")
1.957 (0.933, 5.625)
"""
from ._analysis import TESTS, InputError, analyse
from ._by import analyse_by
from ._data import load_dataset
from ._result import ConfidenceInterval, Result
from ._wlrci import version as _library_version

__all__ = ["analyse", "analyse_by", "InputError", "Result", "ConfidenceInterval", "load_dataset", "TESTS"]
__version__ = _library_version()
