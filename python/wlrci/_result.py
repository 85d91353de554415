"""The result of wlrci.analyse, in scipy's manner: the command line's CSV rows
as a DataFrame, the estimates and p-values per test and method, intervals on
the scale asked for, the grid and a picture. Its words (the tables, the lines
under them) are the library's, as the command line prints them."""
import html
import math
from collections import namedtuple

import numpy as np
import pandas as pd

from . import _wlrci

ConfidenceInterval = namedtuple("ConfidenceInterval", ["low", "high"])

_METHODS = ("normal", "saddlepoint", "exact")
_SCALES = ("time_ratio", "percent", "shift")


class Result:
    """The intervals, estimates and p-values of every test asked for.

    Attributes: ``table`` (the command line's CSV columns, two rows per test and
    method), ``methods`` (the library's facts of each test and method, one row
    each: computed or refused and why, the p-value and why it is missing, counts
    of grid shifts, flags of the relabelling check), ``estimate`` and ``pvalue`` (Series indexed by test and method: the
    effect in percent where the distribution function crosses 0.5, and the
    two-sided p-value for no effect), ``log_pvalue`` (its natural log, like
    scipy's ``logsf``: it keeps a p-value below the double range, where
    ``pvalue`` is 0), ``tests``, ``n``, ``n1``, ``events``,
    ``first_interval`` and ``first_p_value`` (test -> the method to read
    first, chosen by the data, or None),
    ``summary_lines`` (the lines the command line prints under its table) and
    ``further_notes`` (what those leave unsaid: the conservative ends' reasons,
    the lattice, several crossings of 0.5). Printed, it is the command line's
    table and lines under a heading of its own.
    """

    def __init__(self, fit, *, tests, group, treated, control, strata, n_strata, dropped, further, events, options,
                 observations):
        self._fit = fit
        self.observations = observations  # the times, statuses (1/0) and treated indicators (1/0) used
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
        self._facts = [fit.facts(i) for i in range(len(fit))]
        self.n = self._facts[0]["n"]
        self.n1 = self._facts[0]["n1"]
        self.table = pd.DataFrame(fit.table())
        self.methods = pd.DataFrame(fit.methods())
        # Each test's lines, then the run's (the exact method left out by exact=None, once).
        self.summary_lines = [line for f in self._facts for line in f["summary_lines"]] + fit.run_summary_lines()
        self.further_notes = [line for f in self._facts for line in f["further_notes"]]
        regular = self.table[self.table["interval"] == "regular"]
        index = pd.MultiIndex.from_arrays([regular["test"], regular["approximation"]], names=["test", "method"])
        self.estimate = pd.Series(regular["estimate_percent"].to_numpy(), index=index, name="estimate_percent")
        self.pvalue = pd.Series(regular["p_value"].to_numpy(), index=index, name="p_value")
        # Its natural log (scipy's logsf): it keeps a p-value below the double range.
        self.log_pvalue = pd.Series(regular["log_p_value"].to_numpy(), index=index, name="log_p_value")
        # The methods to read first, chosen by the library from the data (its
        # first_reading line says which and why): test -> method, or None.
        self.first_interval = {f["test"]: f.get("first_interval") or None for f in self._facts}
        self.first_p_value = {f["test"]: f.get("first_p_value") or None for f in self._facts}
        self._curve = None

    def facts(self, test):
        """How a test's search went, as the library's run facts name it: its end,
        bracket (delta_lo, delta_hi), grid points, strata, level, alternative,
        fh's rho and gamma (None for the other tests), summary_lines,
        further_notes, refusals and gaps."""
        return dict(self._facts[self._test_index(self._name(test))])

    def gaps(self, test="lgr", method="saddlepoint"):
        """Where the shifts a method does not reject are not an interval: the
        rejected grid stretches inside its interval (the hull), as a DataFrame
        of low_shift, high_shift, low_percent, high_percent (empty without gaps)."""
        rows = self._facts[self._test_index(test)]["gaps"].get(method, [])
        return pd.DataFrame(rows, columns=["low_shift", "high_shift", "low_percent", "high_percent"])

    def confidence_interval(self, test="lgr", method=None, kind="regular", scale="time_ratio"):
        """(low, high) of a test's interval by a method.

        ``method``: "normal", "saddlepoint" or "exact"; by default the test's
        interval read first (``first_interval``: the permutation methods'
        without censoring, the normal method's with it).

        ``kind``: "regular" or "conservative" (grid points), or "precise" (change
        points: the interval holds the shifts strictly between them). ``scale``: "time_ratio" (the
        treated group's survival times over the control group's,
        exp(-shift) = 1 + percent / 100), "percent" or "shift" (of the log
        times). An open end is 0 or infinity (-100 % or infinity; -inf or inf
        as a shift); an end not found is NaN.
        """
        test = self._name(test)
        self._test_index(test)
        if method is None:
            method = self.first_interval.get(test) or "saddlepoint"
        if method not in _METHODS:
            raise ValueError(f"method={method!r}: give normal, saddlepoint or exact")
        if kind not in ("regular", "conservative", "precise"):
            raise ValueError(f"kind={kind!r}: give \"regular\", \"conservative\" or \"precise\"")
        if scale not in _SCALES:
            raise ValueError(f"scale={scale!r}: give " + ", ".join(repr(s) for s in _SCALES))
        t = self.table
        row = t[(t["test"] == test) & (t["approximation"] == method) & (t["interval"] == kind)]
        if row.empty:
            # A method not computed has no rows; the library says why where it was refused.
            refusal = dict(self.facts(test)["refusals"]).get(method)
            if refusal is not None:
                raise ValueError(f"{test} {method}: not computed: " + refusal)
            raise ValueError(f"method={method!r}: not in this result (exact=True adds the exact method)")
        row = row.iloc[0]
        if scale == "shift":
            # The lower effect is the larger shift: the ends swap.
            return ConfidenceInterval(float(row["to_shift"]), float(row["from_shift"]))
        if scale == "time_ratio":
            # exp(-shift): an open end is exactly 0 or infinity.
            return ConfidenceInterval(float(row["from_time_ratio"]), float(row["to_time_ratio"]))
        return ConfidenceInterval(float(row["from_percent"]), float(row["to_percent"]))

    def curve(self, test=None):
        """The grid as a DataFrame: test, shift, effect_percent, normal_cdf,
        saddle_cdf, exact_cdf (NaN where a method has no value or was not
        asked for) and availability, as the command line's --curve writes it."""
        if self._curve is None:
            self._curve = pd.DataFrame(self._fit.curve())
        if test is None:
            return self._curve.copy()
        test = self._name(test)
        self._test_index(test)
        return self._curve[self._curve["test"] == test].reset_index(drop=True)

    def plot(self, test="lgr", ax=None, kind="cdf", method="saddlepoint"):
        """A picture of one test; returns the matplotlib Figure.

        ``kind="cdf"``: the distribution functions against the effect, with the
        0.025 and 0.975 levels, the estimates and the intervals.
        ``kind="km"``: the model check, each group's Kaplan-Meier curve and the
        treated one with its times divided by the time ratio of ``method``'s
        estimate: where one time ratio fits, that curve lies on the control's.
        """
        from ._plot import plot_km, plot_result

        if kind not in ("cdf", "km"):
            raise ValueError(f"kind={kind!r}: give \"cdf\" (the distribution functions) or \"km\" (the model check)")
        test = self._name(test)
        self._test_index(test)
        if kind == "km":
            if method not in _METHODS:
                raise ValueError(f"method={method!r}: give normal, saddlepoint or exact")
            return plot_km(self, test, method, ax)
        return plot_result(self, test, ax)

    def _name(self, test):
        """A test as this result names it: "fh" stands for its fh(rho,gamma)."""
        if test == "fh":
            named = [t for t in self.tests if t.startswith("fh(")]
            if named:
                return named[0]
        return test

    def _test_index(self, test):
        if test not in self.tests:
            raise ValueError(f"test={test!r}: not in this result; its tests are " + ", ".join(self.tests))
        return self.tests.index(test)

    def _heading(self):
        # Each group's events and censored records, as the command line's first
        # line counts them, so that a status coded the other way round shows at once.
        def events(records, count):
            return f"{count} {'event' if count == 1 else 'events'}, {records - count} censored"

        control = self.control
        events1 = int((self.observations["status"] * self.observations["treated"]).sum())
        n0 = self.n - self.n1
        text = (f"wlrci: {self.n} records, {self.n1} treated ({self.group} = {self.treated}; "
                f"{events(self.n1, events1)}), {n0} control ({self.group} = {control}; "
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

    def __str__(self):
        # The heading and the lines under the tables folded to 80 columns, as
        # the command line folds them.
        text = "\n".join(_wlrci.folded_lines(self._heading())) + "\n\n"
        table = self._fit.interval_table_text()
        if table:
            text += table + "\n"
        checks = self._fit.check_table_text()
        if checks:
            text += checks + "\n"
        text += "".join(part + "\n" for line in self.summary_lines for part in _wlrci.folded_lines(line))
        return text.rstrip("\n")

    __repr__ = __str__

    def _repr_html_(self):
        return "<pre>" + html.escape(str(self)) + "</pre>"
