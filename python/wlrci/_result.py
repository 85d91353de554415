"""The result of wlrci.analyse, in scipy's manner: ``statistic``, ``pvalue`` and
``estimate`` indexed alike by test and method, ``confidence_interval()`` on the
estimate's scale (the time ratio), the command line's CSV rows as a DataFrame,
the grid and a picture. Its words (the tables, the lines under them) are the
library's, as the command line prints them, with the options named as
``analyse`` names them. A result holds plain Python and pandas objects only, so
it pickles and deep-copies (and so travels back from joblib, multiprocessing
or a cluster's workers)."""
from __future__ import annotations

import html
import math
import warnings
from typing import TYPE_CHECKING, Any, NamedTuple, Optional

import numpy as np
import pandas as pd

from . import _wlrci

if TYPE_CHECKING:  # pragma: no cover
    import matplotlib.axes


class ConfidenceInterval(NamedTuple):
    """The ends of an interval, on the estimate's scale (scipy's name)."""

    low: float
    high: float


METHODS = ("normal", "saddlepoint", "exact")
SCALES = ("time_ratio", "log", "percent")
KINDS = ("precise", "regular", "conservative")

def test_code(name: str) -> str:
    """A test's code as the index holds it: "fh" for "fh(0.5,2)"."""
    return "fh" if name.startswith("fh(") else name


def on_scale(shift: Any, scale: str) -> Any:
    """A shift of the log times on a scale: the time ratio exp(-shift), its log
    -shift, or the percentage (exp(-shift) - 1) x 100 (expm1, no cancellation).
    An open end (an infinite shift) is exactly 0 or infinity as a time ratio."""
    if scale == "time_ratio":
        return np.exp(-shift)
    if scale == "log":
        return -shift
    return np.expm1(-shift) * 100.0 + 0.0  # + 0.0: no effect reads 0, not -0


class Result:
    """The intervals, estimates and p-values of every test asked for.

    Attributes
    ----------
    statistic : pandas.Series
        The standardized statistic at shift 0, Z = (S - E S) / sqrt(V), of each
        test, under each of its methods (the same Z: the methods differ in the
        law they give it). Z > 0 speaks for treated times longer than the
        controls' (R > 1); for ``lgr`` Z**2 is survival's survdiff chi-square.
    pvalue : pandas.Series
        The p-value of no effect (shift 0) for the alternative asked for.
    log_pvalue : pandas.Series
        Its natural log, like scipy's ``logsf``: it keeps a p-value below the
        double range, where ``pvalue`` is 0.
    estimate : pandas.Series
        The estimate of the time ratio R = exp(-shift): where the method's
        distribution function crosses 0.5 (at the change points, as the
        precise interval's ends are found).
    table : pandas.DataFrame
        The command line's CSV columns: one row per test and method, the
        precise interval (with ``intervals="all"`` also the 0.001 grid's
        conservative and regular rows, as the command line's CSV writes them).
    methods : pandas.DataFrame
        The library's facts of each test and method: computed or refused and
        why, the p-value and why it is missing, counts of grid shifts.
    tests : list of str
        The tests as the tables name them (fh with its exponents, "fh(1,0)").
    n, n1, events : int
        Records used, of them treated, and events.
    first_interval, first_p_value : dict
        Test -> the method whose interval, and whose p-value, to read first
        (the library's choice by the data), or None.
    summary_lines, further_notes : list of str
        The lines printed under the table, and what they leave unsaid.

    Notes
    -----
    ``statistic``, ``pvalue``, ``log_pvalue`` and ``estimate`` share one
    index, (test, method), with the test by its code: ``"fh"`` stands for
    ``"fh(rho,gamma)"``, so ``res.pvalue["fh", "normal"]`` works. A method not
    computed has no entry. Printed, a result is the command line's table and
    lines under a heading of its own.
    """

    def __init__(self, fit: Any, *, tests: list, group: str, treated: Any, control: Any, strata: list,
                 n_strata: int, dropped: int, further: int, events: int, options: dict,
                 observations: pd.DataFrame, records: dict, intervals: str) -> None:
        self._fit = fit
        # The times, statuses (1/0) and treated indicators (1/0) of the records used.
        self.observations = observations
        self.tests = list(tests)
        self.group = group
        self.treated = treated
        self.control = control
        self.strata = list(strata)
        self.n_strata = n_strata
        self.dropped = dropped
        self.further = further
        self.events = events
        self.options = options
        self._records = records  # the library's input, for intervals at another level
        self._intervals = intervals
        self._facts = [fit.facts(i) for i in range(len(fit))]
        self.n = self._facts[0]["n"]
        self.n1 = self._facts[0]["n1"]
        self._all_rows = pd.DataFrame(fit.table())
        self.table = self._rows(self._all_rows)
        self.methods = pd.DataFrame(fit.methods())
        # Each test's lines, then the run's (the exact method left out by exact=None, once).
        self.summary_lines = [line for f in self._facts for line in f["summary_lines"]] + fit.run_summary_lines()
        self.further_notes = [line for f in self._facts for line in f["further_notes"]]
        # The methods to read first, chosen by the library from the data (its
        # first_reading line says which and why): test -> method, or None.
        self.first_interval = {f["test"]: f.get("first_interval") or None for f in self._facts}
        self.first_p_value = {f["test"]: f.get("first_p_value") or None for f in self._facts}
        self._texts = (fit.interval_table_text(), fit.check_table_text())
        precise = self._all_rows[self._all_rows["interval"] == "precise"]
        index = pd.MultiIndex.from_arrays([precise["test"].map(test_code).to_numpy(), precise["approximation"]],
                                          names=["test", "method"])
        statistic = {f["test"]: f["statistic"] for f in self._facts}
        self.statistic = pd.Series([np.nan if statistic[t] is None else statistic[t] for t in precise["test"]],
                                   index=index, name="statistic", dtype=float)
        self.pvalue = pd.Series(precise["p_value"].to_numpy(), index=index, name="pvalue")
        self.log_pvalue = pd.Series(precise["log_p_value"].to_numpy(), index=index, name="log_pvalue")
        self.estimate = pd.Series(on_scale(precise["estimate_shift"].to_numpy(), "time_ratio"), index=index,
                                  name="estimate")
        self._curve: Optional[pd.DataFrame] = None
        self._at_level: dict = {}

    def _rows(self, rows: pd.DataFrame) -> pd.DataFrame:
        if self._intervals == "all":
            return rows.reset_index(drop=True)
        return rows[rows["interval"] == "precise"].reset_index(drop=True)

    # A result pickles as plain data: the grid taken from the library's objects
    # first, the library's objects left behind.
    def __getstate__(self) -> dict:
        state = dict(self.__dict__)
        if state["_fit"] is not None and state["_curve"] is None:
            state["_curve"] = pd.DataFrame(state["_fit"].curve())
        state["_fit"] = None
        return state

    def __setstate__(self, state: dict) -> None:
        self.__dict__.update(state)

    def facts(self, test: str) -> dict:
        """How a test's search went.

        Parameters
        ----------
        test : str
            A test of this result ("fh" stands for its "fh(rho,gamma)").

        Returns
        -------
        dict
            The library's run facts: ``end``, ``delta_lo`` and ``delta_hi`` (the
            bracket), ``grid_points``, ``strata``, ``level``, ``alternative``,
            fh's ``rho`` and ``gamma`` (None for the other tests), ``statistic``,
            ``summary_lines``, ``further_notes``, ``refusals`` and ``gaps``.
        """
        return dict(self._facts[self._test_index(self._name(test))])

    def gaps(self, test: str = "lgr", method: str = "saddlepoint") -> pd.DataFrame:
        """Where the shifts a method does not reject are not an interval.

        Returns
        -------
        pandas.DataFrame
            The rejected grid stretches inside the interval (its hull): columns
            low_shift, high_shift, low_percent, high_percent; empty without gaps.
        """
        rows = self._facts[self._test_index(self._name(test))]["gaps"].get(method, [])
        return pd.DataFrame(rows, columns=["low_shift", "high_shift", "low_percent", "high_percent"])

    def first_method(self, test: Optional[str] = None) -> str:
        """The method whose interval to read first for a test, as the library
        chooses it from the data (``first_interval``): without censoring the
        exact one where computed, else the saddlepoint; with censoring the
        normal one (the permutation intervals are not exact there)."""
        name = self._name(test if test is not None else self.tests[0])
        first = self.first_interval.get(name)
        if first:
            return first
        code = test_code(name)
        return "exact" if (code, "exact") in self.pvalue.index else "saddlepoint"

    def confidence_interval(self, confidence_level: Optional[float] = None, *, test: Optional[str] = None,
                            method: Optional[str] = None, kind: str = "precise",
                            scale: str = "time_ratio") -> ConfidenceInterval:
        """The interval of a test by a method, on the estimate's scale.

        Parameters
        ----------
        confidence_level : float, optional
            The level; by default the analysis's ``level``. Another level runs
            the library again on the same records, tests and options.
        test : str, optional
            A test of this result; by default the first ("fh" stands for its
            "fh(rho,gamma)").
        method : str, optional
            "normal", "saddlepoint" or "exact"; by default the method to read
            first (:meth:`first_method`, the library's choice by the data).
        kind : str
            "precise" (the default: ends at the change points, the interval
            holding the shifts strictly between them), or the 0.001 grid's
            "regular" or "conservative" ends.
        scale : str
            "time_ratio" (the default, as ``estimate``: the treated group's
            times over the control group's, exp(-shift)), "log" (its natural
            log, -shift) or "percent" ((time ratio - 1) x 100).

        Returns
        -------
        ConfidenceInterval
            ``low`` and ``high``. An open end is 0 or infinity as a time ratio
            (-inf or inf as a log, -100 or inf as a percentage); an end not
            found is NaN, and so is an end not determined (the method has no
            value at grid shifts beyond it, so the interval may reach among
            them), with a RuntimeWarning that names the method and says why.

        Examples
        --------
        >>> import wlrci
        >>> aml = wlrci.load_dataset("aml")
        >>> res = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr")
        >>> ci = res.confidence_interval(test="lgr", method="normal")
        >>> print(f"{ci.low:.4f} {ci.high:.4f}")
        0.9333 5.6250
        >>> ci90 = res.confidence_interval(0.9, test="lgr", method="normal")
        >>> ci.low < ci90.low < ci90.high < ci.high
        True
        """
        test = self._name(test if test is not None else self.tests[0])
        self._test_index(test)
        if method is None:
            method = self.first_method(test)
        _choice(method, METHODS, "method")
        _choice(kind, KINDS, "kind")
        _choice(scale, SCALES, "scale")
        rows = self._all_rows
        if confidence_level is not None:
            level = _level(confidence_level, "confidence_level")
            if level != self.options["level"]:
                rows = self._rows_at_level(level)
        row = rows[(rows["test"] == test) & (rows["approximation"] == method) & (rows["interval"] == kind)]
        if row.empty:
            # A method not computed has no rows; the library says why where it was refused.
            refusal = dict(self.facts(test)["refusals"]).get(method)
            if refusal is not None:
                raise ValueError(f"{test} {method}: not computed: " + refusal)
            raise ValueError(f"method={method!r}: not in this result (exact=True adds the exact method)")
        row = row.iloc[0]
        if "not_determined" in (row["from_end"], row["to_end"]):
            m = self.methods
            facts = m[(m["test"] == test) & (m["approximation"] == method)]
            reason = "no value at grid shifts beyond an end"
            if not facts.empty:
                reason = facts.iloc[0]["from_reason"] or facts.iloc[0]["to_reason"] or reason
            warnings.warn(f"{test} {method}: the interval is not determined: {reason}", RuntimeWarning, stacklevel=2)
        # The lower time ratio is the larger shift: "from" (the larger effect's side of the grid) is low.
        low, high = on_scale(float(row["from_shift"]), scale), on_scale(float(row["to_shift"]), scale)
        return ConfidenceInterval(float(low), float(high))

    def _rows_at_level(self, level: float) -> pd.DataFrame:
        if level not in self._at_level:
            r, o = self._records, self.options
            codes = [test_code(t) for t in self.tests]
            exact = "auto" if o["exact"] is None else "always" if o["exact"] else "never"
            fit = _wlrci.analyse(r["time"], r["status"], r["group"], r["stratum"], codes, exact, o["classic"],
                                 level, o["alternative"], 0, o["seed"], o["threads"], False, None, o["rho"],
                                 o["gamma"], o.get("exact_p", "mid"))
            self._at_level[level] = pd.DataFrame(fit.table())
        return self._at_level[level]

    def curve(self, test: Optional[str] = None) -> pd.DataFrame:
        """The grid, as the command line's --curve writes it.

        Returns
        -------
        pandas.DataFrame
            Columns test, shift, effect_percent, normal_cdf, saddle_cdf,
            exact_cdf (NaN where a method has no value or was not asked for)
            and availability; empty where the analysis kept no grid
            (``keep_curve=False``).
        """
        if self._curve is None:
            self._curve = pd.DataFrame(self._fit.curve())
        if test is None:
            return self._curve.copy()
        test = self._name(test)
        self._test_index(test)
        return self._curve[self._curve["test"] == test].reset_index(drop=True)

    def plot(self, test: Optional[str] = None, ax: Optional["matplotlib.axes.Axes"] = None, kind: str = "cdf",
             method: Optional[str] = None) -> "matplotlib.axes.Axes":
        """A picture of one test, drawn on ``ax`` (a new figure's Axes by default).

        Parameters
        ----------
        test : str, optional
            A test of this result; by default the first.
        ax : matplotlib.axes.Axes, optional
            Where to draw.
        kind : str
            "cdf": the distribution functions against the time ratio, with the
            levels the analysis's level and alternative reject beyond, the
            estimates and the intervals. "km": the model check, each group's
            Kaplan-Meier curve and the treated one with its times divided by the
            time ratio of ``method``'s estimate: where one time ratio fits, that
            curve lies on the control's.
        method : str, optional
            For "km": whose estimate; by default the method to read first.

        Returns
        -------
        matplotlib.axes.Axes
            The Axes drawn on.
        """
        from ._plot import plot_km, plot_result

        _choice(kind, ("cdf", "km"), "kind", "\"cdf\" (the distribution functions) or \"km\" (the model check)")
        test = self._name(test if test is not None else self.tests[0])
        self._test_index(test)
        if kind == "km":
            method = self.first_method(test) if method is None else method
            _choice(method, METHODS, "method")
            return plot_km(self, test, method, ax)
        return plot_result(self, test, ax)

    def _name(self, test: str) -> str:
        """A test as this result names it: "fh" stands for its fh(rho,gamma)."""
        if not isinstance(test, str):
            raise TypeError(f"test={test!r}: give a test's code as a str")
        if test == "fh":
            named = [t for t in self.tests if t.startswith("fh(")]
            if named:
                return named[0]
        return test

    def _test_index(self, test: str) -> int:
        if test not in self.tests:
            raise ValueError(f"test={test!r}: not in this result; its tests are " + ", ".join(self.tests))
        return self.tests.index(test)

    def _heading(self) -> str:
        # Each group's events and censored records, as the command line's first
        # line counts them, so that a status coded the other way round shows at once.
        def events(records: int, count: int) -> str:
            return f"{count} {'event' if count == 1 else 'events'}, {records - count} censored"

        events1 = int((self.observations["status"] * self.observations["treated"]).sum())
        n0 = self.n - self.n1
        text = (f"wlrci: {self.n} records, {self.n1} treated ({self.group} = {self.treated}; "
                f"{events(self.n1, events1)}), {n0} control ({self.group} = {self.control}; "
                f"{events(n0, self.events - events1)})")
        if self.strata:
            text += f", {self.n_strata} strata ({', '.join(map(str, self.strata))})"
        left = []
        if self.dropped:
            left.append(f"{self.dropped} {'row' if self.dropped == 1 else 'rows'} with missing values dropped")
        if self.further:
            left.append(f"{self.further} {'row' if self.further == 1 else 'rows'} of further groups left out")
        if left:
            text += " (" + ", ".join(left) + ")"
        return text

    def __str__(self) -> str:
        # The heading and the lines under the tables folded to 80 columns, as
        # the command line folds them.
        text = "\n".join(_wlrci.folded_lines(self._heading())) + "\n\n"
        table, checks = self._texts
        if table:
            text += table + "\n"
        if checks:
            text += checks + "\n"
        text += "".join(part + "\n" for line in self.summary_lines for part in _wlrci.folded_lines(line))
        return text.rstrip("\n")

    __repr__ = __str__

    def _repr_html_(self) -> str:
        return "<pre>" + html.escape(str(self)) + "</pre>"


def _choice(value: Any, choices: tuple, name: str, wanted: Optional[str] = None) -> None:
    wanted = wanted or ", ".join(repr(c) for c in choices)
    if not isinstance(value, str):
        raise TypeError(f"{name}={value!r}: give a str: {wanted}")
    if value not in choices:
        raise ValueError(f"{name}={value!r}: give {wanted}")


def _level(value: Any, name: str) -> float:
    """A confidence level: a real number strictly between 0 and 1."""
    import numbers

    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}={value!r}: give a confidence level as a number between 0 and 1 (e.g. 0.9)")
    if not 0.0 < float(value) < 1.0 or math.isnan(float(value)):
        raise ValueError(f"{name}={value!r}: give a confidence level between 0 and 1 (e.g. 0.9)")
    return float(value)
