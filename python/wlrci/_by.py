"""wlrci.analyse_by: one analysis per value of a column, as the command line's
--by runs them: the data sets in the order their values first appear, each
checked and analysed on its own with one thread, and one table of the rows of
all of them with the value in a first column. A pandas DataFrame's data sets
run side by side in threads (the library releases the GIL); a Dask DataFrame's
run where its partitions are, on the current dask.distributed client (or
Dask's default scheduler), each partition's sets one after another, and only
the tables travel back."""
from __future__ import annotations

import os
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Optional

import numpy as np
import pandas as pd

from ._analysis import _analysis

# analyse's arguments that analyse_by passes on, with analyse's defaults.
_ARGUMENTS = dict(treated=None, control=None, strata=None, test="all", level=0.95, alternative="two-sided",
                  exact=None, classic=False, check=0, seed=1, event=None, dropna=False, rho=0, gamma=0,
                  intervals="precise")


def analyse_by(frame: Any, by: str, *, time: str, status: str, group: str, errors: str = "warn",
               threads: Optional[int] = None, **arguments: Any) -> pd.DataFrame:
    """One analysis per value of a column, as the command line's ``--by``.

    Parameters
    ----------
    frame : pandas.DataFrame or dask.dataframe.DataFrame
        The records of every data set. With a Dask DataFrame the sets are
        analysed where its partitions are, on the current ``dask.distributed``
        client (a set split over several partitions is first brought
        together by a shuffle on ``by``).
    by : str
        The column whose values name the data sets.
    time, status, group : str
        Column names, as :func:`analyse` takes them.
    errors : {"warn", "raise"}
        A data set that cannot be analysed: left out of the table with one
        warning naming each such set and why ("warn", as the command line
        reports it and runs the others), or its ValueError raised ("raise").
    threads : int, optional
        pandas only: data sets analysed side by side (default: 4, or fewer
        cores: each set's preparation holds the GIL, and more threads wait on
        it). Each analysis has one thread, as under ``--by``. For many sets a
        Dask DataFrame on a cluster of worker processes scales further.
    **arguments
        Further arguments of :func:`analyse` (``treated``, ``control``,
        ``strata``, ``test``, ``level``, ``alternative``, ``exact``,
        ``classic``, ``check``, ``seed``, ``event``, ``dropna``, ``rho``,
        ``gamma``, ``intervals``), the same for every data set.

    Returns
    -------
    pandas.DataFrame
        A first column named ``by`` holding each set's value, then
        :attr:`Result.table`'s columns: the command line's ``--by ... --format
        csv`` table.

    Examples
    --------
    >>> import wlrci
    >>> aml = wlrci.load_dataset("aml")
    >>> two = pd.concat([aml.assign(copy=1), aml.assign(copy=2)])
    >>> table = wlrci.analyse_by(two, "copy", time="time", status="status", group="x", treated="Maintained",
    ...                          test="lgr", exact=False)
    >>> table[["copy", "test", "approximation", "p_value"]].round(4)
       copy test approximation  p_value
    0     1  lgr        normal   0.0653
    1     1  lgr   saddlepoint   0.0662
    2     2  lgr        normal   0.0653
    3     2  lgr   saddlepoint   0.0662
    """
    if not isinstance(by, str):
        raise TypeError(f"by={by!r}: give a column name")
    if errors not in ("warn", "raise"):
        raise ValueError(f"errors={errors!r}: give \"warn\" or \"raise\"")
    unknown = sorted(set(arguments) - set(_ARGUMENTS))
    if unknown:
        raise TypeError(f"analyse_by() got an unexpected keyword argument {unknown[0]!r}")
    for name in ("progress", "keep_curve"):
        if name in arguments:
            raise TypeError(f"{name}: analyse_by keeps no grid and shows no progress")
    options = dict(_ARGUMENTS, **arguments, time=time, status=status, group=group)
    if _is_dask(frame):
        order, pieces = _dask_pieces(frame, by, options)
    else:
        if not isinstance(frame, pd.DataFrame):
            raise TypeError("frame: give a pandas or a Dask DataFrame")
        _has_column(frame, by)
        if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int) or threads < 1):
            raise ValueError(f"threads={threads!r}: give a whole number, 1 or more")
        sets = list(frame.groupby(by, sort=False, dropna=False))
        order = [value for value, _ in sets]
        workers = threads or min(4, os.cpu_count() or 1)
        # A few chunks a thread, each assembled into one table where it ran.
        size = max(1, -(-len(sets) // (4 * workers)))
        chunks = [sets[k:k + size] for k in range(0, len(sets), size)]
        with ThreadPoolExecutor(max_workers=workers) as pool:
            pieces = list(pool.map(lambda chunk: _piece(chunk, by, options), chunks))
    return _table(order, pieces, by, errors)


def _has_column(frame: Any, by: str) -> None:
    if by not in frame.columns:
        held = ", ".join(repr(c) for c in list(frame.columns)[:20])
        raise ValueError(f"by={by!r}: no column has that name; the data frame holds {held}")


def _piece(sets: list, by: str, options: dict) -> tuple:
    """Some data sets' analyses, one after another: (their tables as one, with
    the value in a column named by; the refused sets' values and reasons; the
    warnings), so that one table per chunk or partition travels back."""
    tables, values, refused, notices = [], [], [], []
    for value, records in sets:
        try:
            tables.append(_analysis(records, **options, threads=1, progress=False, keep_curve=False,
                                    notices=notices, table_only=True))
            values.append(value)
        except ValueError as refusal:
            refused.append((value, str(refusal)))
    if not tables:
        return None, refused, notices
    table = pd.concat(tables, ignore_index=True)
    table.insert(0, by, pd.Series(values).repeat([len(t) for t in tables]).to_numpy())
    return table, refused, notices


def _table(order: list, pieces: list, by: str, errors: str) -> pd.DataFrame:
    for notice in dict.fromkeys(n for _, _, found in pieces for n in found):
        warnings.warn(notice, stacklevel=3)
    position = {_hashable(value): k for k, value in enumerate(order)}
    refused = sorted((r for _, listed, _ in pieces for r in listed), key=lambda r: position[_hashable(r[0])])
    if refused and errors == "raise":
        value, why = refused[0]
        raise ValueError(f"{by} {value!r}: {why}")
    if refused:
        warnings.warn(f"{len(refused)} data {'set' if len(refused) == 1 else 'sets'} by {by} left out: " +
                      "; ".join(f"{value!r}: {why}" for value, why in refused), stacklevel=3)
    tables = [table for table, _, _ in pieces if table is not None]
    if not tables:
        raise ValueError(f"no data set by {by} could be analysed")
    table = pd.concat(tables, ignore_index=True)
    # The sets in the order their values first appear (a stable sort keeps each set's rows in order).
    rank = pd.Index(pd.Series(order, dtype=table[by].dtype)).get_indexer(table[by])
    return table.iloc[np.argsort(rank, kind="stable")].reset_index(drop=True)


def _is_dask(frame: Any) -> bool:
    return type(frame).__module__.startswith("dask.") and hasattr(frame, "to_delayed")


def _partition_piece(part: pd.DataFrame, by: str, options: dict) -> tuple:
    return _piece(list(part.groupby(by, sort=False, dropna=False)), by, options)


def _dask_pieces(frame: Any, by: str, options: dict) -> tuple:
    import dask

    _has_column(frame, by)
    # The values in the order they first appear: each partition's, in the partitions' order.
    firsts = frame[by].map_partitions(lambda s: s.drop_duplicates()).compute()
    order = list(pd.unique(firsts))
    if len(order) != len(firsts):
        # A data set over several partitions: brought together first.
        frame = frame.shuffle(on=by)
    parts = [dask.delayed(_partition_piece)(part, by, options) for part in frame.to_delayed()]
    return order, list(dask.compute(*parts))


def _hashable(value: Any) -> Any:
    # NaN is one value here, as groupby(dropna=False) makes it one set.
    return "\0nan" if pd.isna(value) else value
