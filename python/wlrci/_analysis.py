"""wlrci.analyse: the data from a DataFrame or array-likes, checked and coded
(status 1/0, group 1 treated / 0 control, stratum numbers) with vectorised
pandas and numpy operations, then one library run per test with the GIL
released. Input problems are found here and reported as InputError (a
ValueError with the library's reason; TypeError for an argument of the wrong
type) with the row, the column and the value, in the command line's words (its
options spelled as this function's arguments)."""
from __future__ import annotations

import datetime
import math
import numbers
import os
import warnings
from typing import Any, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _wlrci
from ._result import Result, _level

TESTS = tuple(_wlrci.test_codes())  # the library's five fixed codes

ArrayLike = Union[Sequence, np.ndarray, pd.Series, pd.Categorical]


def analyse(data: Optional[pd.DataFrame] = None, *, time: Union[str, ArrayLike], status: Union[str, ArrayLike],
            group: Union[str, ArrayLike], treated: Any = None, control: Any = None,
            strata: Union[None, str, Sequence[str], ArrayLike, Sequence[ArrayLike]] = None,
            test: Union[str, Sequence[str]] = "all", level: float = 0.95, alternative: str = "two-sided",
            exact: Optional[bool] = None, classic: bool = False, check: int = 0, seed: int = 1, threads: int = 0,
            event: Any = None, dropna: bool = False, progress: bool = False, keep_curve: bool = True,
            rho: float = 0, gamma: float = 0, intervals: str = "precise", exact_p: str = "mid") -> Result:
    """Confidence intervals for the treatment effect from weighted log-rank tests.

    The effect is a shift of the treated group's log survival times, reported
    as the time ratio R = exp(-shift): how many times longer the treated
    group's times are than the control group's. The interval is the set of
    ratios at which a weighted log-rank test does not reject.

    Parameters
    ----------
    data : pandas.DataFrame, optional
        With a DataFrame, ``time``, ``status``, ``group`` and ``strata`` are
        column names (``strata`` one name or a list). Without one they are
        array-likes of one length: pandas Series are paired on their index
        (Series with the same labels in another order are aligned to the first
        Series' order; different labels are refused), numpy arrays and lists by
        position (in the first Series' order).
    time, status, group : str or array-like
        ``group`` holds any two values (labels, numbers, booleans, a
        categorical). ``status``: ``event`` is the value of an event (default
        1, or True), the one other value means censored; without ``event`` a
        column of exactly the values 1 and 2, or of 2 alone, is read as
        survival's Surv() codes it, 2 the event (2 alone: every record an
        event), with a warning. ``time``: numbers, or timedeltas, read in days
        with a warning; dates and datetimes are points in time, not
        durations, and are refused (subtract the entry date).
    treated, control : optional
        ``treated`` names the treated group, by default the second in sorted
        order (a categorical's order), with a warning that names it. With more
        groups, ``control`` names the control group and the rows of the others
        are left out.
    strata : str, list or array-like, optional
        The groups are compared within each stratum; a stratum holding one
        group only is left out (and not counted in the heading). Strata values
        are compared as they are held: numbers as numbers (1 and 1.0 are one
        stratum, as they are when pandas reads 1, 1.0, 01 and 1e0 from a
        file), text as text.
    test : str or list of str
        "all" (the five fixed weights), a code, a list of codes or codes
        separated by commas. The weights w at each distinct event time (n at
        risk, d events, S the pooled Kaplan-Meier estimate just before it),
        with coin's ``logrank_test(type=)`` names (its default
        ties.method="mid-ranks") and survival's ``survdiff(rho=)``, checked in
        the package's tests: ``lgr`` log-rank, w = 1 (coin "logrank",
        survdiff rho = 0); ``gwl`` Gehan-Wilcoxon-like, prod (1 - d/(n + 1))
        over the event times so far (coin "Prentice-Marek"); ``ghn`` Gehan,
        w = n (coin "Gehan-Breslow"); ``twr`` Tarone-Ware, w = sqrt(n) (coin
        "Tarone-Ware"); ``flh`` Peto-Peto, w = S (coin "Peto-Peto", survdiff
        rho = 1); and ``fh`` the Fleming-Harrington family S**rho * (1 -
        S)**gamma (named "fh(rho,gamma)" in the tables; fh(0,0) is lgr and
        fh(1,0) flh).
    level : float
        The confidence level L, 0 < L < 1.
    alternative : {"two-sided", "less", "greater"}
        In terms of the time ratio R: "two-sided" (p = 2 min(F, 1 - F), ends
        where F = (1 -+ L) / 2), "less" (R < 1: p = F at shift 0, an upper bound
        for R where F = 1 - L) or "greater" (R > 1: p = 1 - F, a lower bound
        where F = L); F is the permutation distribution function (mid-p for the
        exact method), so the two one-sided p-values sum to 1.
    exact : bool, optional
        The exact permutation distribution as a third method: None (the
        default) where its estimated cost is below about a second, True
        always, False never.
    classic : bool
        The classic program's arithmetic (ties broken in row order, single
        precision; times of 0 refused). By default tied times are one risk-set
        step, as survdiff counts them, and a time of 0 is a time.
    check : int
        Random relabellings at every interval end and estimate (with
        ``seed``): 0 for none or 1 to 10**9; ``seed`` 0 to 2**64 - 1.
    threads : int
        Threads for the grid, 1 to 1024 (the ranges are the command line's,
        from the library's table of options), or 0 for the environment
        variable ``WLRCI_THREADS`` where it is set (read by the command
        line's rule: a whole number 1..1024; another value is a ValueError),
        else every CPU this process may run on (its affinity mask). More than
        those CPUs are capped at them, with a RuntimeWarning. Ctrl-C stops a
        run within a second with KeyboardInterrupt; memory or a thread the
        system will not give raises MemoryError.
    dropna : bool
        Leave out rows with a missing value (by default they are refused,
        naming the rows).
    progress : bool
        A progress bar per test while its grid runs (with tqdm, where
        installed), drawn from the calling thread; its total is the grid
        points evaluated (a large sample's scan adds its points in rounds, so
        there the total rises as it goes).
    keep_curve : bool
        Keep the grid for :meth:`Result.curve` and :meth:`Result.plot`.
    rho, gamma : float
        fh's exponents, finite and 0 or more.
    intervals : {"precise", "all"}
        The rows of ``Result.table``: the precise intervals (ends at the
        change points), or also the 0.001 grid's conservative and regular
        rows, as the command line's CSV writes them.
    exact_p : {"mid", "conventional"}
        The exact method's p-value and the test its intervals invert: the
        mid-p value, or the conventional tails P(T <= S) and P(T >= S)
        (two-sided p twice the smaller, capped at 1). Where the relabelled
        records are exchangeable the conventional test never rejects more
        often than its level; the mid-p test is nearer its level on average
        but may exceed it.

    The method to read first follows the data (:meth:`Result.first_method`,
    ``Result.first_interval``, ``Result.first_p_value`` and a line of the
    summary): the p-value of the exact method where computed, else the
    saddlepoint's (the permutation test of no effect, valid under
    randomisation with the same follow-up in both arms); the interval of the
    exact (else saddlepoint) method without censoring, where relabelled
    records are exchangeable at the true shift, and of the normal method with
    censoring (survdiff's log-rank test with the hypergeometric variance:
    valid under independent censoring, liberal in small samples), since
    shifting the treated times shifts their censoring too.

    Returns
    -------
    Result
        ``statistic``, ``pvalue``, ``estimate`` and ``confidence_interval()``
        in scipy's manner, the table, the grid, a picture.

    Raises
    ------
    TypeError
        An argument of the wrong type (a level given as text, say).
    InputError
        A ValueError whose ``reason`` is the library's name for the fault
        (``bad_time``, ``bad_status``, ``one_group``, ...): data that cannot
        be used, the message naming the row, the column and the value.
    ValueError
        An argument outside its allowed values.
    MemoryError
        The system would not give the memory or a thread the analysis needs
        (a thread's stack is address space).
    KeyboardInterrupt
        Ctrl-C during the run: it stops within a second, with no result.

    Notes
    -----
    The permutation methods (exact, saddlepoint) are valid where relabelled
    records are exchangeable: the test of no effect under randomisation, and
    intervals without censoring or with the same follow-up in both groups. The
    normal method is survdiff's log-rank test (hypergeometric variance), valid
    under independent censoring and liberal in small samples.

    Examples
    --------
    >>> import wlrci
    >>> aml = wlrci.load_dataset("aml")
    >>> res = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr")
    >>> print(f"{res.pvalue['lgr', 'normal']:.4f}")
    0.0653
    >>> print(f"{res.statistic['lgr', 'normal'] ** 2:.4f}")  # survdiff's chi-square
    3.3964
    >>> print(f"{res.estimate['lgr', 'saddlepoint']:.3f}")  # the time ratio
    1.957
    """
    notices: list = []
    result = _analysis(data, time=time, status=status, group=group, treated=treated, control=control, strata=strata,
                       test=test, level=level, alternative=alternative, exact=exact, classic=classic, check=check,
                       seed=seed, threads=threads, event=event, dropna=dropna, progress=progress,
                       keep_curve=keep_curve, rho=rho, gamma=gamma, intervals=intervals, notices=notices,
                       exact_p=exact_p)
    for notice in notices:
        warnings.warn(notice, stacklevel=2)
    return result


def _flag(value: Any, name: str, wanted: str = "True or False") -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}={value!r}: give {wanted}")
    return bool(value)


def _analysis(data, *, time, status, group, treated, control, strata, test, level, alternative, exact, classic,
              check, seed, threads, event, dropna, progress, keep_curve, rho, gamma, intervals, notices,
              table_only=False, exact_p="mid"):
    """analyse's work, its warnings appended to notices (for analyse_by, which
    runs data sets side by side and says each warning once). With table_only,
    the table's rows alone (what analyse_by keeps of each data set)."""
    tests = _test_codes(test)
    level = _level(level, "level")
    _text_choice(alternative, ("two-sided", "less", "greater"), "alternative")
    _text_choice(intervals, ("precise", "all"), "intervals")
    for name, value in (("rho", rho), ("gamma", gamma)):
        if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{name}={value!r}: give a finite number of 0 or more")
        if not np.isfinite(value) or value < 0:
            raise ValueError(f"{name}={value!r}: give a finite number of 0 or more")
        if value != 0 and "fh" not in tests:
            raise ValueError(f"{name}={value!r}: it sets an exponent of fh's weight; give test=\"fh\" as well")
    if exact is not None:
        _flag(exact, "exact", "True, False or None")
    classic = _flag(classic, "classic")
    dropna = _flag(dropna, "dropna")
    progress = _flag(progress, "progress")
    keep_curve = _flag(keep_curve, "keep_curve")
    if exact_p not in ("mid", "conventional"):
        raise ValueError(f"exact_p={exact_p!r}: give \"mid\" or \"conventional\"")
    exact_use = "auto" if exact is None else "always" if exact else "never"
    check = _whole_number(check, "check")
    seed = _whole_number(seed, "seed")
    threads = _thread_count(_whole_number(threads, "threads"))

    columns, labels = _columns(data, time, status, group, strata)
    frame = pd.DataFrame({f"c{i}": column.reset_index(drop=True) for i, column in enumerate(columns)})
    frame.index = labels
    names = [column.name for column in columns]
    time_col, status_col, group_col = frame.columns[:3]
    strata_cols = list(frame.columns[3:])

    # Rows of further groups are left out first, whatever they hold.
    group_values = frame[group_col]
    treated, control, kept, further = _settle_groups(group_values, treated, control, names[2], notices)
    frame = frame[kept]
    missing = frame.isna()
    dropped = 0
    if missing.to_numpy().any():
        if not dropna:
            column = int(np.argmax(missing.any(axis=0).to_numpy()))
            rows = frame.index[missing.iloc[:, column].to_numpy()]
            value = frame.iloc[:, column][missing.iloc[:, column].to_numpy()].iloc[0]
            also = "" if len(rows) == 1 else " (also " + _row_list(rows[1:]) + ")"
            raise ValueError(f"row {rows[0]}, column {_quoted(names[column])}: {_shown(value)} is a missing value"
                             f"{also}; dropna=True leaves such rows out")
        keep = ~missing.any(axis=1).to_numpy()
        dropped = int((~keep).sum())
        frame = frame[keep]
    if len(frame) == 0:
        raise ValueError("no record is left" + _after(dropped))

    time_values = _times(frame[time_col], names[0], notices, zero_allowed=not classic)
    status_values = _status_codes(frame[status_col], event, names[1], notices)
    is_treated = _matches(frame[group_col], treated)
    if not is_treated.any():
        raise InputError("one_group", f"no record is left in the treated group (column {_quoted(names[2])} "
                         f"{_shown(treated)})" + _after(dropped))
    if is_treated.all():
        other = _shown(control) if control is not None else "other than " + _shown(treated)
        raise InputError("one_group", f"no record is left in the control group (column {_quoted(names[2])} {other})"
                         + _after(dropped))
    group_codes = is_treated.astype(np.float64)
    used = np.ones(len(frame), dtype=bool)
    if strata_cols:
        # Numbered in the order the strata first appear, as the command line numbers them.
        stratum = frame.groupby(strata_cols, sort=False, observed=True).ngroup().to_numpy(dtype=np.int32)
        n_strata = int(stratum.max()) + 1
        # A stratum of one group compares nothing: the library leaves its records out, and so do the counts.
        treated_in = np.bincount(stratum, weights=group_codes, minlength=n_strata)
        size = np.bincount(stratum, minlength=n_strata)
        used = ((treated_in > 0) & (treated_in < size))[stratum]
    else:
        stratum = np.zeros(0, dtype=np.int32)
        n_strata = 0

    reason, problem = _wlrci.check_observations(time_values, status_values, group_codes, not classic)
    if problem:
        raise _refusal(reason, problem)
    options = (exact_use, classic, level, alternative)
    fit = _run(time_values, status_values, group_codes, stratum, tests, options, check, seed, threads, keep_curve,
               progress, (float(rho), float(gamma), exact_p))
    for i in range(len(fit)):
        facts = fit.facts(i)
        if facts["end"] in ("bad_input", "failed"):
            raise _refusal(facts["reason"], facts["message"])

    if table_only:
        rows = pd.DataFrame(fit.table())
        return rows if intervals == "all" else rows[rows["interval"] == "precise"].reset_index(drop=True)
    control_shown = control if control is not None else _other_group(frame[group_col], treated)
    # As the tables name them: fh with its exponents.
    tests = [fit.facts(i)["test"] for i in range(len(fit))]
    records = dict(time=time_values, status=status_values, group=group_codes, stratum=stratum)
    observations = pd.DataFrame({"time": time_values[used], "status": status_values[used],
                                 "treated": group_codes[used]})
    if strata_cols:
        observations["stratum"] = stratum[used]
    return Result(fit, tests=tests, group=names[2], treated=treated, control=control_shown, strata=names[3:],
                  n_strata=n_strata, dropped=dropped, further=further, events=int(status_values[used].sum()),
                  options=dict(exact=exact if exact is None else bool(exact), classic=classic, level=level,
                               alternative=alternative, check=check, seed=seed, threads=threads, rho=float(rho),
                               gamma=float(gamma), exact_p=exact_p),
                  observations=observations, records=records, intervals=intervals)


def _text_choice(value: Any, choices: tuple, name: str) -> str:
    wanted = ", ".join(f'"{c}"' for c in choices[:-1]) + f' or "{choices[-1]}"'
    if not isinstance(value, str):
        raise TypeError(f"{name}={value!r}: give {wanted}")
    if value not in choices:
        raise ValueError(f"{name}={value!r}: give {wanted}")
    return value


def _thread_count(threads):
    """The threads asked for: 0 reads WLRCI_THREADS by the library's rule; a
    count above the CPUs this process may run on is capped, with a warning."""
    name = f"threads={threads}"
    if threads == 0:
        value = os.environ.get("WLRCI_THREADS")
        threads, problem = _wlrci.threads_from_environment(value)
        if problem:
            raise ValueError(problem)
        name = f"WLRCI_THREADS={value}"
    capped = _wlrci.threads_capped_words(threads)
    if capped:
        warnings.warn(f"{name}: {capped}", RuntimeWarning, stacklevel=3)
    return threads


# exact: the library's choice ("auto", "always" or "never") and whether the arithmetic is classic.
# exponents: fh's (rho, gamma) and the exact p-value's kind.
def _run(time, status, group, stratum, tests, exact, check, seed, threads, keep_curve, progress, exponents):
    draw = _progress_bars(tests) if progress else None
    return _wlrci.analyse(time, status, group, stratum, list(tests), exact[0], exact[1], exact[2], exact[3],
                          check, seed, threads, keep_curve, draw, *exponents)


def _progress_bars(tests):
    """A tqdm bar per test, drawn from the calling thread as the library hands
    over each test's (done, total) grid points; None without tqdm."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None
    bars = {}

    def draw(test, done, total, finished):
        if total == 0:
            return
        bar = bars.get(test)
        if bar is None:
            # A grid done within half a second shows nothing (tqdm's delay).
            bar = bars[test] = tqdm(total=total, desc=f"wlrci {tests[test]} grid", unit="point", delay=0.5)
        bar.total = total
        if finished:
            bar.n = done
            bar.close()  # drawn at its end where it was shown at all
        else:
            bar.update(done - bar.n)  # drawn past tqdm's delay, at most every tenth of a second

    return draw


def _test_codes(test):
    if isinstance(test, str):
        codes = [code.strip() for code in test.split(",")]
    else:
        try:
            codes = list(test)
        except TypeError:
            raise TypeError(f"test={test!r}: give \"all\", a test code or a list of codes") from None
        if not all(isinstance(code, str) for code in codes):
            raise TypeError(f"test={test!r}: give \"all\", a test code or a list of codes")
        codes = [code.strip() for code in codes]
    if codes == ["all"]:
        return list(TESTS)
    for code in codes:
        if code not in TESTS + ("fh",):
            raise ValueError(f"test: {code!r} is not a test; give lgr, gwl, ghn, twr, flh, fh or all")
    for code in codes:
        if codes.count(code) > 1:
            raise ValueError(f"test: {code!r} is named twice")
    if not codes:
        raise ValueError("test: no test given; give lgr, gwl, ghn, twr, flh, fh or all")
    return codes


def _whole_number(x, name):
    """A whole-number option's value, within the range of the library's option table (0 for the default)."""
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise TypeError(f"{name}={x!r}: give a whole number, 0 or more")
    low, high, zero_allowed = _wlrci.whole_option_range(name)
    whole = not isinstance(x, (bool, np.bool_)) and (
        isinstance(x, numbers.Integral) or (math.isfinite(float(x)) and float(x).is_integer()))
    if whole and (low <= int(x) <= high or (int(x) == 0 and zero_allowed)):
        return int(x)
    raise ValueError(_wlrci.option_refusal(name, repr(x)))


class InputError(ValueError):
    """The observations or the options were refused: ``reason`` is the library's name for the
    fault (``bad_time``, ``bad_status``, ``bad_group``, ``one_group``, ``bad_option``, ...)."""

    def __init__(self, reason, message):
        super().__init__(message)
        self.reason = reason


# The library's failures that are not the input's, as Python's own exception types.
# A thread the system will not start is a want of resources, most often of
# address space for its stack: MemoryError, as for memory.
_FAILURE_TYPES = {"out_of_memory": MemoryError, "no_threads": MemoryError, "cancelled": KeyboardInterrupt}


def _refusal(reason, message):
    """The exception for a failure the library names: InputError for the input's faults, else
    MemoryError (out of memory or no threads) or KeyboardInterrupt (cancelled)."""
    kind = _FAILURE_TYPES.get(reason)
    return kind(message) if kind else InputError(reason, message)


def _columns(data, time, status, group, strata):
    """The used columns as Series named after their columns (or arguments), and the row labels."""
    if strata is None:
        strata_given = []
    elif data is not None:
        strata_given = [strata] if isinstance(strata, str) else list(strata)
    elif not isinstance(strata, (str, pd.Series, np.ndarray, pd.Categorical)) and len(strata) > 0 \
            and not np.isscalar(strata[0]):
        strata_given = list(strata)
    else:
        strata_given = [strata]
    given = [("time", time), ("status", status), ("group", group)] + \
        [(f"strata[{k}]" if len(strata_given) > 1 else "strata", s) for k, s in enumerate(strata_given)]
    columns = []
    if data is not None:
        if not isinstance(data, pd.DataFrame):
            raise TypeError(f"data: give a pandas DataFrame (with column names as {', '.join(a for a, _ in given)}), "
                            "or None and array-likes")
        for argument, name in given:
            if not isinstance(name, str):
                raise TypeError(f"{argument}: with a DataFrame as data, give a column name")
            if name not in data.columns:
                held = ", ".join(repr(c) for c in list(data.columns)[:20])
                raise ValueError(f"{argument}={name!r}: no column has that name; the data frame holds {held}")
            if list(data.columns).count(name) > 1:
                raise ValueError(f"{argument}={name!r}: two columns have that name")
            columns.append(data[name].rename(name))
        return columns, data.index
    for argument, values in given:
        if isinstance(values, str):
            raise TypeError(f"{argument}={values!r}: a column name needs a DataFrame as data")
        if np.isscalar(values) or values is None:
            raise TypeError(f"{argument}={values!r}: give an array-like of one value per record")
        series = values if isinstance(values, pd.Series) else pd.Series(
            values if isinstance(values, pd.Categorical) else np.asarray(values))
        if series.ndim != 1 or (not isinstance(values, (pd.Series, pd.Categorical)) and np.ndim(values) != 1):
            raise ValueError(f"{argument}: give one value per record (a 1-dimensional array-like)")
        columns.append(series.rename(argument))
    lengths = [len(c) for c in columns]
    if len(set(lengths)) > 1:
        raise ValueError(", ".join(c.name for c in columns) + " have different lengths (" +
                         ", ".join(map(str, lengths)) + ")")
    return _aligned(columns, [isinstance(v, pd.Series) for _, v in given])


def _aligned(columns, is_series):
    """Series paired on their index, as pandas pairs them: Series holding the
    same labels in another order are taken in the first Series' order; arrays
    and lists are taken by position in that order. Different labels, or
    repeated labels in an order of their own, are refused: pairing them would
    be a guess."""
    series = [c for c, given in zip(columns, is_series) if given]
    if not series:
        return [c.reset_index(drop=True) for c in columns], pd.RangeIndex(len(columns[0]))
    index = series[0].index
    out = []
    for column, given in zip(columns, is_series):
        if not given or column.index.equals(index):
            out.append(column.reset_index(drop=True))
            continue
        first = series[0].name
        if not (index.is_unique and column.index.is_unique):
            raise ValueError(f"{first} and {column.name}: pandas Series with index labels in different orders and "
                             "repeated labels cannot be paired on their index; give them one index (or "
                             ".reset_index(drop=True) each to pair them by position)")
        only = column.index.difference(index)
        missing = index.difference(column.index)
        if len(only) or len(missing):
            label = only[0] if len(only) else missing[0]
            where = column.name if len(only) else first
            raise ValueError(f"{first} and {column.name}: pandas Series are paired on their index, and these hold "
                             f"different labels ({label!r} is in {where} only); give them one index (or "
                             ".reset_index(drop=True) each to pair them by position)")
        out.append(column.reindex(index).reset_index(drop=True))
    return out, index


def _scalar(value):
    return value.item() if isinstance(value, np.generic) else value


def _shown(value):
    value = _scalar(value)
    if isinstance(value, float) and value.is_integer():
        return repr(int(value)) if abs(value) < 2**53 else repr(value)
    return repr(value)


def _quoted(name):
    return '"' + str(name) + '"'


def _row_list(rows, most=5):
    shown = ", ".join(str(r) for r in list(rows)[:most])
    return ("row " if len(rows) == 1 else "rows ") + shown + (f" and {len(rows) - most} more" if len(rows) > most else "")


def _after(dropped):
    if dropped == 0:
        return ""
    return f" after {dropped} {'row was' if dropped == 1 else 'rows were'} dropped for missing values"


def _listing(values):
    """ "'A' in 3 rows, 'B' in 2": the values in order of first appearance, with their counts."""
    counts = pd.Series(values).value_counts(sort=False, dropna=True)
    seen = pd.unique(pd.Series(values).dropna())
    parts = []
    for i, value in enumerate(seen[:12]):
        count = int(counts[value])
        parts.append(f"{_shown(value)} in {count}" + ((" row" if count == 1 else " rows") if i == 0 else ""))
    if len(seen) > 12:
        parts.append(f"and {len(seen) - 12} more")
    return ", ".join(parts)


def _key(value):
    """Equal numbers (1, 1.0, True) are one value; a label is its text."""
    value = _scalar(value)
    if isinstance(value, (bool, numbers.Real)):
        return ("number", float(value))
    return ("label", value)


def _matches(values, code):
    """Where values equal code, as _key compares them (1, 1.0 and True one value,
    a label its text), vectorised: numpy's element-wise == on the values as
    objects gives exactly Python's equality, under which a number never equals
    a text; a missing value matches nothing."""
    code = _scalar(code)
    if isinstance(values.dtype, pd.CategoricalDtype):
        categories = values.cat.categories
        hit = np.array([_key(c) == _key(code) for c in categories], dtype=bool)
        codes = values.cat.codes.to_numpy()
        return np.where(codes >= 0, hit[np.maximum(codes, 0)], False)
    if values.dtype.kind in "biuf":
        if isinstance(code, str) or not isinstance(code, (bool, numbers.Real)):
            return np.zeros(len(values), dtype=bool)
        return values.to_numpy(dtype=np.float64) == float(code)
    equal = values.to_numpy(dtype=object) == code
    return np.asarray(equal, dtype=bool) & values.notna().to_numpy()


def _sorted_groups(values):
    present = values.dropna()
    if isinstance(values.dtype, pd.CategoricalDtype):
        return [c for c in values.cat.categories if (present == c).any()]
    unique = list(pd.unique(present))
    try:
        return sorted(unique, key=lambda v: _key(v)[1] if _key(v)[0] == "number" else v)
    except TypeError:
        return sorted(unique, key=str)


def _settle_groups(values, treated, control, name, notices):
    """The treated and the control value, the rows kept, and the rows of further groups."""
    groups = _sorted_groups(values)
    found = lambda code: any(_key(g) == _key(code) for g in groups)  # noqa: E731
    column = f"column {_quoted(name)}"
    if treated is not None and not found(treated):
        raise ValueError(f"{column}: no row has the treated group (treated={_shown(treated)}); groups found: "
                         + _listing(values))
    if control is not None:
        if treated is not None and _key(control) == _key(treated):
            raise ValueError(f"control={_shown(control)} chooses the treated group (treated={_shown(treated)})")
        if not found(control):
            raise ValueError(f"{column}: no row has the control group (control={_shown(control)}); groups found: "
                             + _listing(values))
        if treated is None:
            others = [g for g in groups if _key(g) != _key(control)]
            if len(others) > 1:
                raise ValueError(f"{column} has {len(groups)} groups ({_listing(values)}); with control= "
                                 "treated= chooses the treated group")
            treated = others[0] if others else None
            if treated is None:
                raise InputError("one_group",
                                 f"{column}: only one group found ({_listing(values)}); wlrci compares two")
        kept = _matches(values, treated) | _matches(values, control) | values.isna().to_numpy()
        return treated, control, kept, int((~kept).sum())
    if treated is None:
        if len(groups) < 2:
            raise InputError("one_group", f"{column}: only one group found ({_listing(values)}); wlrci compares two")
        if len(groups) > 2:
            third = groups[2]
            raise ValueError(f"{column}: {_shown(third)} is a third group (groups found: {_listing(values)}); "
                             "control=VALUE chooses the control group, and the rows of further groups are then "
                             "left out")
        treated = groups[1]
        notices.append(f"wlrci: treated group {name} = {_shown(treated)} (the second in sorted order; set treated= "
                       "to choose the other)")
    else:
        others = [g for g in groups if _key(g) != _key(treated)]
        if len(others) > 1:
            first_row = next(i for i, v in enumerate(values) if not pd.isna(v) and _key(v) == _key(others[1]))
            raise ValueError(f"row {values.index[first_row]}, {column}: {_shown(others[1])} is a third group "
                             f"(groups found: {_listing(values)}); control=VALUE chooses the control group, and the "
                             "rows of further groups are then left out")
    return treated, None, np.ones(len(values), dtype=bool), 0


def _other_group(values, treated):
    others = values.notna().to_numpy() & ~_matches(values, treated)
    return _scalar(values.iloc[int(np.argmax(others))]) if others.any() else None


def _is_point_in_time(value):
    return isinstance(value, (datetime.date, np.datetime64))  # datetime.datetime and pd.Timestamp among them


def _is_duration(value):
    return isinstance(value, (datetime.timedelta, np.timedelta64))  # pd.Timedelta among them


# A time of 0 is a time (before every other at every shift); classic=True has none.
# Dates and datetimes are points in time, not durations, and are refused; a
# timedelta is a duration, read in days with a warning that says so.
def _times(values, name, notices, zero_allowed=True):
    objects = values.dtype == object
    # What an object column holds, inferred in one pass in C (pandas' infer_dtype);
    # only a mixed column is looked at value by value.
    held = pd.api.types.infer_dtype(values, skipna=True) if objects else ""
    if pd.api.types.is_datetime64_any_dtype(values.dtype) or isinstance(values.dtype, pd.PeriodDtype) or \
            held in ("datetime", "datetime64", "date", "period") or \
            (held.startswith("mixed") and any(_is_point_in_time(v) or isinstance(v, pd.Period) for v in values)):
        raise InputError("bad_time", f"column {_quoted(name)}: the times are dates or datetimes, points in time "
                         "rather than durations; subtract each record's entry date from its exit date (exit - entry) "
                         "and give those durations")
    if pd.api.types.is_timedelta64_dtype(values.dtype) or held in ("timedelta", "timedelta64") or \
            (held.startswith("mixed") and len(values) > 0 and all(_is_duration(v) for v in values)):
        values = pd.to_timedelta(values) / pd.Timedelta(days=1)
        notices.append(f"column {_quoted(name)}: the times are timedeltas, read in days (36 hours is 1.5)")
    if values.dtype == object or isinstance(values.dtype, pd.CategoricalDtype) or values.dtype == bool:
        numeric = pd.to_numeric(values.astype(object), errors="coerce")
        bad = numeric.isna().to_numpy()
        if bad.any():
            row = values.index[bad][0]
            raise InputError("bad_time", f"row {row}, column {_quoted(name)}: {_shown(values[bad].iloc[0])} is not a "
                                         "number")
        values = numeric
    times = values.to_numpy(dtype=np.float64)
    bad = ~(np.isfinite(times) & ((times >= 0) if zero_allowed else (times > 0)))
    if bad.any():
        i = int(np.argmax(bad))
        what = "a finite time of 0 or more" if zero_allowed else "a positive finite time (classic=True)"
        raise InputError("bad_time", f"row {values.index[i]}, column {_quoted(name)}: {_shown(times[i])} is not {what}")
    return times


def _status_codes(values, event, name, notices):
    distinct = pd.unique(values.dropna())
    if event is None:
        event = True if values.dtype == bool else 1
        # Exactly the values 1 and 2, or 2 alone: survival's Surv() coding, 2 the event
        # (Surv() subtracts 1 from a status whose largest value is 2).
        found = {_key(v) for v in distinct} if values.dtype != bool else set()
        if found == {("number", 1.0), ("number", 2.0)}:
            event = 2
            notices.append(f"column {_quoted(name)}: the values are 1 and 2 and event= is not given, so 2 is taken "
                           "as the event and 1 as censored, as survival's Surv() codes them; event=1 takes 1 as "
                           "the event")
        elif found == {("number", 2.0)}:
            event = 2
            notices.append(f"column {_quoted(name)}: every value is 2 and event= is not given, so every record is "
                           "taken as an event, as survival's Surv() reads a status whose values are 1 and 2; "
                           "event=1 takes them as censored")
    event_rows = _matches(values, event)
    others = [v for v in distinct if _key(v) != _key(event)]
    kinds = list(dict.fromkeys(_key(v) for v in others))
    if len(kinds) > 1:
        # The first row of a second value that is not the event's.
        censored = next(v for v in others if _key(v) == kinds[0])
        second = ~event_rows & values.notna().to_numpy() & ~_matches(values, censored)
        i = int(np.argmax(second))
        raise InputError("bad_status", f"row {values.index[i]}, column {_quoted(name)}: {_shown(values.iloc[i])} is "
                         f"neither the event value (event={_shown(event)}) nor the one other value {_shown(censored)} "
                         f"that would mean censored (values found: {_listing(values)})")
    return event_rows.astype(np.float64)
