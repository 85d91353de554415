"""The data sets bundled with the package, as pandas DataFrames."""
from __future__ import annotations

from importlib import resources

import pandas as pd

_DATASETS = {
    "aml": "survival::aml: 23 patients with acute myelogenous leukaemia, maintenance chemotherapy (x) or not",
    "remission": "the leukaemia remission trial: 42 patients, 21 treated (group 1)",
    "colon": "survival::colon's deaths: 929 patients, treatment rx, extent and node4",
}


def load_dataset(name: str) -> pd.DataFrame:
    """A bundled data set.

    Parameters
    ----------
    name : {"aml", "remission", "colon"}
        aml: survival::aml, 23 patients with acute myelogenous leukaemia,
        maintenance chemotherapy (x) or not. remission: the leukaemia remission
        trial, 42 patients, 21 treated (group 1). colon: survival::colon's
        deaths, 929 patients, treatment rx, extent and node4.

    Returns
    -------
    pandas.DataFrame

    Examples
    --------
    >>> import wlrci
    >>> wlrci.load_dataset("aml").shape
    (23, 3)
    """
    if not isinstance(name, str):
        raise TypeError(f"name={name!r}: give a data set's name")
    if name not in _DATASETS:
        raise ValueError(f"no data set {name!r}; the bundled ones are " + ", ".join(_DATASETS))
    with resources.files("wlrci").joinpath("data", name + ".csv").open() as handle:
        return pd.read_csv(handle)
