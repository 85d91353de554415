"""The data sets bundled with the package, as pandas DataFrames."""
from importlib import resources

import pandas as pd

_DATASETS = {
    "aml": "survival::aml: 23 patients with acute myelogenous leukaemia, maintenance chemotherapy (x) or not",
    "remission": "the leukaemia remission trial: 42 patients, 21 treated (group 1)",
    "colon": "survival::colon's deaths: 929 patients, treatment rx, extent and node4",
}


def load_dataset(name):
    """A bundled data set: "aml", "remission" or "colon"."""
    if name not in _DATASETS:
        raise ValueError(f"no data set {name!r}; the bundled ones are " + ", ".join(_DATASETS))
    with resources.files("wlrci").joinpath("data", name + ".csv").open() as handle:
        return pd.read_csv(handle)
