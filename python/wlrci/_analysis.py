"""wlrci.analyse: the data from a DataFrame or array-likes, checked and coded
(status 1/0, group 1 treated / 0 control, stratum numbers), then one library
run per test with the GIL released. Input problems are found here and reported
as InputError (a ValueError with the library's reason) with the row, the column
and the value, in the command line's words (its options spelled as this
function's arguments)."""
import datetime
import numbers
import threading
import warnings

import numpy as np
import pandas as pd

from . import _wlrci
from ._result import Result

TESTS = tuple(_wlrci.test_codes())  # the library's five fixed codes


def analyse(data=None, *, time, status, group, treated=None, control=None, strata=None, test="all",
            level=0.95, alternative="two-sided", exact=None, classic=False, check=0, seed=1, threads=0,
            event=None, dropna=False, progress=False, keep_curve=True, rho=0, gamma=0, exact_p="mid"):
    """Confidence intervals for the treatment effect from weighted log-rank tests.

    With a DataFrame as ``data``, ``time``, ``status``, ``group`` and ``strata``
    are column names (``strata`` one name or a list); without one they are
    array-likes of one length. ``group`` holds any two values (labels, numbers,
    booleans, a categorical); ``treated`` names the treated one, by default the
    second in sorted order (a categorical's order), with a warning that names
    it. With more groups, ``control`` names the control group and the rows of
    the others are left out. ``status``: ``event`` is the value of an event
    (default 1, or True), the one other value means censored. Missing values
    are refused naming the rows, or left out with ``dropna=True``.

    ``test``: "all" (the five fixed weights), a code (lgr, gwl, ghn, twr, flh,
    fh), a list of codes or codes separated by commas. ``fh`` is the
    Fleming-Harrington family, weights S(t-)**rho * (1 - S(t-))**gamma with S
    the pooled Kaplan-Meier estimate just before each distinct time; ``rho``
    and ``gamma`` are finite and 0 or more, and the results name the test
    "fh(rho,gamma)" ("fh" stands for it in the methods): fh(0,0) is lgr and
    fh(1,0) flh. ``status``: without ``event``, a column of exactly the values
    1 and 2, or of 2 alone, is read as survival's Surv() codes it, 2 the event
    (2 alone: every record an event), with a warning. ``time``: numbers, or
    timedeltas, read in days with a warning; dates and datetimes are points in
    time, not durations, and are refused (subtract the entry date). Strata
    values are compared as they are held: numbers as numbers (1 and 1.0 are one
    stratum, as they are when pandas reads 1, 1.0, 01 and 1e0 from a file), text
    as text. ``exact``: the exact permutation distribution as a
    third method: None (the default) where its estimated cost is below about a
    second, True always, False never. ``classic``: the classic program's
    arithmetic (ties broken in row order, single precision; times of 0 refused);
    by default tied times are one risk-set step, as R's survdiff counts them, and
    a time of 0 is a time. ``check``: random
    relabellings at every interval end and estimate (with ``seed``), 0 for
    none or 1 to 10**9; ``seed`` 0 to 2**64 - 1.
    ``threads``: threads for the grid, 0 for every core or 1 to 1024 (the
    ranges are the command line's, from the library's table of options). ``progress``: a
    progress bar while the grid runs (with tqdm, where installed).

    ``level``: the confidence level L, 0 < L < 1. ``alternative``, in terms of
    the time ratio R = treated times / control times = 1 + percent / 100:
    "two-sided" (p = 2 min(F, 1 - F), ends where F = (1 -+ L) / 2), "less"
    (R < 1: p = F at shift 0, an upper bound for R where F = 1 - L) or
    "greater" (R > 1: p = 1 - F, a lower bound where F = L); F is the
    permutation distribution function (mid-p for the exact method), so the
    two one-sided p-values sum to 1. ``exact_p``: the exact method's p-value
    and the test its intervals invert, "mid" (the mid-p value) or
    "conventional" (the tails P(T <= S) and P(T >= S); two-sided p twice the
    smaller, capped at 1). Where the relabelled records are exchangeable the
    conventional test never rejects more often than its level; the mid-p test
    is nearer its level on average but may exceed it.

    Which method to read first follows the data (``Result.first_interval``,
    ``Result.first_p_value``, and a line of the summary): the p-value of the
    exact method where computed, else the saddlepoint's (the permutation test
    of no effect, valid under randomisation with the same follow-up in both
    arms); the interval of the exact (else saddlepoint) method without
    censoring, where relabelled records are exchangeable at the true shift,
    and of the normal method with censoring (survdiff's log-rank test with the
    hypergeometric variance: valid under independent censoring, liberal in
    small samples), since shifting the treated times shifts their censoring
    too. Returns a :class:`Result`.

    Raises :class:`InputError` (a ValueError whose ``reason`` is the library's
    name for the fault: ``bad_time``, ``bad_status``, ``one_group``, ...) for
    data that cannot be used, ValueError for an argument outside its allowed
    values, MemoryError where the memory cannot be had, RuntimeError where the
    grid's threads cannot be started and KeyboardInterrupt where the run was
    cancelled.
    """
    tests = _test_codes(test)
    if isinstance(level, (bool, np.bool_)) or not isinstance(level, (int, float, np.number)) \
            or not 0.0 < float(level) < 1.0:
        raise ValueError(f"level={level!r}: give a confidence level between 0 and 1 (e.g. 0.9)")
    if alternative not in ("two-sided", "less", "greater"):
        raise ValueError(f"alternative={alternative!r}: give \"two-sided\", \"less\" or \"greater\"")
    for name, value in (("rho", rho), ("gamma", gamma)):
        if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)) or not np.isfinite(value) \
                or value < 0:
            raise ValueError(f"{name}={value!r}: give a finite number of 0 or more")
        if value != 0 and "fh" not in tests:
            raise ValueError(f"{name}={value!r}: it sets an exponent of fh's weight; give test=\"fh\" as well")
    if exact is not None and not isinstance(exact, (bool, np.bool_)):
        raise ValueError(f"exact={exact!r}: give True, False or None")
    if not isinstance(classic, (bool, np.bool_)):
        raise ValueError(f"classic={classic!r}: give True or False")
    if exact_p not in ("mid", "conventional"):
        raise ValueError(f"exact_p={exact_p!r}: give \"mid\" or \"conventional\"")
    exact_use = "auto" if exact is None else "always" if exact else "never"
    check = _whole_number(check, "check")
    seed = _whole_number(seed, "seed")
    threads = _whole_number(threads, "threads")

    columns, labels = _columns(data, time, status, group, strata)
    frame = pd.DataFrame({f"c{i}": column.reset_index(drop=True) for i, column in enumerate(columns)})
    frame.index = labels
    names = [column.name for column in columns]
    time_col, status_col, group_col = frame.columns[:3]
    strata_cols = list(frame.columns[3:])

    # Rows of further groups are left out first, whatever they hold.
    group_values = frame[group_col]
    treated, control, kept, further = _settle_groups(group_values, treated, control, names[2])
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

    time_values = _times(frame[time_col], names[0], zero_allowed=not classic)
    status_values = _status_codes(frame[status_col], event, names[1])
    is_treated = _matches(frame[group_col], treated)
    if not is_treated.any():
        raise InputError("one_group", f"no record is left in the treated group (column {_quoted(names[2])} "
                         f"{_shown(treated)})" + _after(dropped))
    if is_treated.all():
        other = _shown(control) if control is not None else "other than " + _shown(treated)
        raise InputError("one_group", f"no record is left in the control group (column {_quoted(names[2])} {other})"
                         + _after(dropped))
    group_codes = is_treated.astype(np.float64)
    if strata_cols:
        # Numbered in the order the strata first appear, as the command line numbers them.
        stratum = frame.groupby(strata_cols, sort=False, observed=True).ngroup().to_numpy(dtype=np.int32)
        n_strata = int(stratum.max()) + 1
    else:
        stratum = np.zeros(0, dtype=np.int32)
        n_strata = 0

    reason, problem = _wlrci.check_observations(time_values.tolist(), status_values.tolist(),
                                                group_codes.tolist(), not classic)
    if problem:
        raise _refusal(reason, problem)
    fit = _run(time_values, status_values, group_codes, stratum, tests,
               (exact_use, bool(classic), float(level), alternative), check, seed,
               threads, keep_curve, progress, (float(rho), float(gamma), exact_p))
    for i in range(len(fit)):
        facts = fit.facts(i)
        if facts["end"] in ("bad_input", "failed"):
            raise _refusal(facts["reason"], facts["message"])

    control_shown = control if control is not None else _other_group(frame[group_col], treated)
    # As the tables name them: fh with its exponents.
    tests = [fit.facts(i)["test"] for i in range(len(fit))]
    return Result(fit, tests=tests, group=names[2], treated=treated, control=control_shown, strata=names[3:],
                  n_strata=n_strata, dropped=dropped, further=further, events=int(status_values.sum()),
                  options=dict(exact=exact if exact is None else bool(exact), classic=bool(classic),
                               level=float(level), alternative=alternative, check=check,
                               seed=seed, threads=threads, rho=float(rho), gamma=float(gamma), exact_p=exact_p),
                  observations=pd.DataFrame({"time": time_values, "status": status_values, "treated": group_codes}))


# exact: the library's choice ("auto", "always" or "never") and whether the arithmetic is classic.
# exponents: fh's (rho, gamma) and the exact p-value's kind.
def _run(time, status, group, stratum, tests, exact, check, seed, threads, keep_curve, progress, exponents):
    if not progress:
        return _wlrci.analyse(time, status, group, stratum, list(tests), exact[0], exact[1], exact[2], exact[3],
                              check, seed, threads, keep_curve, None, *exponents)
    try:
        from tqdm.auto import tqdm
    except ImportError:
        tqdm = None
    if tqdm is None:
        return _wlrci.analyse(time, status, group, stratum, list(tests), exact[0], exact[1], exact[2], exact[3],
                              check, seed, threads, keep_curve, None, *exponents)
    state = _wlrci.Progress()
    stopped = threading.Event()

    def draw():
        bar, shown_test = None, -1
        # A grid done within half a second shows nothing (tqdm's delay).
        while not stopped.wait(0.1):
            total = state.total
            if total == 0:
                continue
            if state.test != shown_test:
                if bar is not None:
                    bar.close()
                shown_test = state.test
                bar = tqdm(total=total, desc=f"wlrci {tests[shown_test]} grid", unit="point", delay=0.5,
                           leave=False)
            bar.total = total
            bar.n = min(state.done, total)
            bar.refresh()
        if bar is not None:
            bar.close()

    drawer = threading.Thread(target=draw, daemon=True)
    drawer.start()
    try:
        return _wlrci.analyse(time, status, group, stratum, list(tests), exact[0], exact[1], exact[2], exact[3],
                              check, seed, threads, keep_curve, state, *exponents)
    finally:
        stopped.set()
        drawer.join()


def _test_codes(test):
    if isinstance(test, str):
        codes = [code.strip() for code in test.split(",")]
    else:
        try:
            codes = [str(code).strip() for code in test]
        except TypeError:
            raise ValueError(f"test={test!r}: give \"all\", a test code or a list of codes") from None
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


def _same_number(x, y):
    return isinstance(x, numbers.Real) and float(x) == y


def _whole_number(x, name):
    """A whole-number option's value, within the range of the library's option table (0 for the default)."""
    low, high, zero_allowed = _wlrci.whole_option_range(name)
    whole = not isinstance(x, (bool, np.bool_)) and (
        isinstance(x, numbers.Integral) or (isinstance(x, numbers.Real) and float(x).is_integer()))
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
_FAILURE_TYPES = {"out_of_memory": MemoryError, "no_threads": RuntimeError, "cancelled": KeyboardInterrupt}


def _refusal(reason, message):
    """The exception for a failure the library names: InputError for the input's faults, else
    MemoryError (out of memory), RuntimeError (no threads) or KeyboardInterrupt (cancelled)."""
    kind = _FAILURE_TYPES.get(reason)
    return kind(message) if kind else InputError(reason, message)


def _columns(data, time, status, group, strata):
    """The used columns as Series named after their columns (or arguments), and the row labels."""
    if strata is None:
        strata_given = []
    elif data is not None:
        strata_given = [strata] if isinstance(strata, str) else list(strata)
    elif data is None and not isinstance(strata, str) and len(strata) > 0 and not np.isscalar(strata[0]) \
            and not isinstance(strata, pd.Series):
        strata_given = list(strata)
    else:
        strata_given = [strata]
    given = [("time", time), ("status", status), ("group", group)] + \
        [(f"strata[{k}]" if len(strata_given) > 1 else "strata", s) for k, s in enumerate(strata_given)]
    columns = []
    if data is not None:
        if not isinstance(data, pd.DataFrame):
            raise ValueError(f"data: give a pandas DataFrame (with column names as {', '.join(a for a, _ in given)}), "
                             "or None and array-likes")
        for argument, name in given:
            if not isinstance(name, str):
                raise ValueError(f"{argument}: with a DataFrame as data, give a column name")
            if name not in data.columns:
                held = ", ".join(repr(c) for c in list(data.columns)[:20])
                raise ValueError(f"{argument}={name!r}: no column has that name; the data frame holds {held}")
            if list(data.columns).count(name) > 1:
                raise ValueError(f"{argument}={name!r}: two columns have that name")
            column = data[name]
            columns.append(column.rename(name))
        return columns, data.index
    for argument, values in given:
        if isinstance(values, str):
            raise ValueError(f"{argument}={values!r}: a column name needs a DataFrame as data")
        series = values if isinstance(values, pd.Series) else pd.Series(
            values if isinstance(values, pd.Categorical) else np.asarray(values))
        if series.ndim != 1:
            raise ValueError(f"{argument}: give one value per record (a 1-dimensional array-like)")
        columns.append(series.reset_index(drop=True).rename(argument))
    lengths = [len(c) for c in columns]
    if len(set(lengths)) > 1:
        raise ValueError(", ".join(c.name for c in columns) + " have different lengths (" +
                         ", ".join(map(str, lengths)) + ")")
    return columns, pd.RangeIndex(lengths[0])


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
    key = _key(code)
    return np.array([not pd.isna(v) and _key(v) == key for v in values], dtype=bool)


def _sorted_groups(values):
    present = values.dropna()
    if isinstance(values.dtype, pd.CategoricalDtype):
        return [c for c in values.cat.categories if (present == c).any()]
    unique = list(pd.unique(present))
    try:
        return sorted(unique, key=lambda v: _key(v)[1] if _key(v)[0] == "number" else v)
    except TypeError:
        return sorted(unique, key=str)


def _settle_groups(values, treated, control, name):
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
        warnings.warn(f"wlrci: treated group {name} = {_shown(treated)} (the second in sorted order; set treated= "
                      "to choose the other)", stacklevel=3)
    else:
        others = [g for g in groups if _key(g) != _key(treated)]
        if len(others) > 1:
            first_row = next(i for i, v in enumerate(values) if not pd.isna(v) and _key(v) == _key(others[1]))
            raise ValueError(f"row {values.index[first_row]}, {column}: {_shown(others[1])} is a third group "
                             f"(groups found: {_listing(values)}); control=VALUE chooses the control group, and the "
                             "rows of further groups are then left out")
    return treated, None, np.ones(len(values), dtype=bool), 0


def _other_group(values, treated):
    for v in values:
        if not pd.isna(v) and _key(v) != _key(treated):
            return _scalar(v)
    return None


def _is_point_in_time(value):
    return isinstance(value, (datetime.date, np.datetime64))  # datetime.datetime and pd.Timestamp among them


def _is_duration(value):
    return isinstance(value, (datetime.timedelta, np.timedelta64))  # pd.Timedelta among them


# A time of 0 is a time (before every other at every shift); classic=True has none.
# Dates and datetimes are points in time, not durations, and are refused; a
# timedelta is a duration, read in days with a warning that says so.
def _times(values, name, zero_allowed=True):
    objects = values.dtype == object
    if pd.api.types.is_datetime64_any_dtype(values.dtype) or isinstance(values.dtype, pd.PeriodDtype) or \
            (objects and any(_is_point_in_time(v) or isinstance(v, pd.Period) for v in values)):
        raise InputError("bad_time", f"column {_quoted(name)}: the times are dates or datetimes, points in time "
                         "rather than durations; subtract each record's entry date from its exit date (exit - entry) "
                         "and give those durations")
    if pd.api.types.is_timedelta64_dtype(values.dtype) or \
            (objects and len(values) > 0 and all(_is_duration(v) for v in values)):
        values = pd.to_timedelta(values) / pd.Timedelta(days=1)
        warnings.warn(f"column {_quoted(name)}: the times are timedeltas, read in days (36 hours is 1.5)",
                      stacklevel=3)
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


def _status_codes(values, event, name):
    if event is None:
        event = True if values.dtype == bool else 1
        # Exactly the values 1 and 2, or 2 alone: survival's Surv() coding, 2 the event
        # (Surv() subtracts 1 from a status whose largest value is 2).
        found = {_key(v) for v in values} if values.dtype != bool else set()
        if found == {("number", 1.0), ("number", 2.0)}:
            event = 2
            warnings.warn(f"column {_quoted(name)}: the values are 1 and 2 and event= is not given, so 2 is taken "
                          "as the event and 1 as censored, as survival's Surv() codes them; event=1 takes 1 as "
                          "the event", stacklevel=3)
        elif found == {("number", 2.0)}:
            event = 2
            warnings.warn(f"column {_quoted(name)}: every value is 2 and event= is not given, so every record is "
                          "taken as an event, as survival's Surv() reads a status whose values are 1 and 2; "
                          "event=1 takes them as censored", stacklevel=3)
    event_rows = _matches(values, event)
    censored = None
    for i, v in enumerate(values):
        if event_rows[i]:
            continue
        if censored is None:
            censored = v
            continue
        if _key(v) != _key(censored):
            raise InputError("bad_status",
                             f"row {values.index[i]}, column {_quoted(name)}: {_shown(v)} is neither the event value "
                             f"(event={_shown(event)}) nor the one other value {_shown(censored)} that would mean "
                             f"censored (values found: {_listing(values)})")
    return event_rows.astype(np.float64)
