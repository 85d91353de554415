"""Every kind of input gives the same table: a DataFrame's columns, numpy
arrays, lists, pandas Series, categorical, boolean, numeric and text groups,
the rows in another order, boolean and coded status; the second group in
sorted order is the treated one by default, with a warning naming it."""
import warnings

import numpy as np
import pandas as pd
import pytest

import wlrci


@pytest.fixture(scope="module")
def expected(aml):
    return wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr,ghn").table


def run(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no warning where the treated group is named
        return wlrci.analyse(*args, test="lgr,ghn", **kwargs).table


def test_array_likes_give_the_dataframes_numbers(aml, expected):
    maintained = (aml["x"] == "Maintained").to_numpy()
    forms = {
        "numpy": dict(time=aml["time"].to_numpy(), status=aml["status"].to_numpy(), group=maintained, treated=True),
        "lists": dict(time=aml["time"].tolist(), status=aml["status"].tolist(), group=maintained.astype(int).tolist(),
                      treated=1),
        "series": dict(time=aml["time"], status=aml["status"], group=aml["x"], treated="Maintained"),
        "categorical": dict(time=aml["time"], status=aml["status"], group=pd.Categorical(aml["x"]),
                            treated="Maintained"),
        "boolean status": dict(time=aml["time"], status=aml["status"] == 1, group=aml["x"], treated="Maintained"),
        "coded status": dict(time=aml["time"], status=np.where(aml["status"] == 1, "dead", "alive"),
                             event="dead", group=aml["x"], treated="Maintained"),
        "float codes": dict(time=aml["time"], status=aml["status"].astype(float), group=maintained.astype(float),
                            treated=1),
    }
    for name, form in forms.items():
        pd.testing.assert_frame_equal(run(**form), expected, obj=name)


def test_categorical_and_boolean_columns_of_a_dataframe(aml, expected):
    frame = aml.assign(x=pd.Categorical(aml["x"], categories=["Nonmaintained", "Maintained"]),
                       maintained=aml["x"] == "Maintained")
    pd.testing.assert_frame_equal(run(frame, time="time", status="status", group="x", treated="Maintained"), expected)
    pd.testing.assert_frame_equal(run(frame, time="time", status="status", group="maintained", treated=True),
                                  expected)
    # A categorical's order decides the default: its second category.
    with pytest.warns(UserWarning, match="treated group x = 'Maintained' \\(the second in sorted order"):
        table = wlrci.analyse(frame, time="time", status="status", group="x", test="lgr,ghn").table
    pd.testing.assert_frame_equal(table, expected)


def test_default_treated_group_is_the_second_sorted_and_named(aml):
    with pytest.warns(UserWarning, match="treated group x = 'Nonmaintained'"):
        result = wlrci.analyse(aml, time="time", status="status", group="x", test="lgr")
    assert (result.treated, result.control, result.n1) == ("Nonmaintained", "Maintained", 12)
    with pytest.warns(UserWarning, match="treated group group = True"):
        wlrci.analyse(time=aml["time"], status=aml["status"], group=aml["x"] == "Maintained", test="lgr")


def test_record_order_and_row_labels_do_not_matter(aml):
    # Tied times are broken in record order, so the order is free on untied data.
    untied = aml.assign(time=aml["time"] + 0.001 * (aml.index + 1))
    arguments = dict(time="time", status="status", group="x", treated="Maintained")
    shuffled = untied.sample(frac=1, random_state=7)
    shuffled.index = [f"patient {i}" for i in range(len(aml))]
    pd.testing.assert_frame_equal(run(shuffled, **arguments), run(untied, **arguments))


def test_missing_values_dropped_and_counted_and_further_groups_left_out(aml, expected):
    extra = pd.DataFrame({"time": [5.0, np.nan, 7.0], "status": [1, 1, np.nan], "x": ["Other", "Maintained", None]})
    frame = pd.concat([aml, extra], ignore_index=True)
    result = wlrci.analyse(frame, time="time", status="status", group="x", treated="Maintained",
                           control="Nonmaintained", dropna=True, test="lgr,ghn")
    pd.testing.assert_frame_equal(result.table, expected)
    assert (result.dropped, result.further) == (2, 1)
    assert str(result).replace("\n  ", " ").startswith("wlrci: 23 records, 11 treated (x = Maintained; 7 events, 4 censored), 12 control "
                                  "(x = Nonmaintained; 11 events, 1 censored) "
                                  "(2 rows with missing values dropped, 1 row of further groups left out)")


def test_strata_as_names_and_as_arrays(colon):
    kept = colon[colon["rx"] != "Lev"]
    by_name = wlrci.analyse(kept, time="time", status="status", group="rx", treated="Lev+5FU", strata="extent",
                            test="lgr").table
    by_array = wlrci.analyse(time=kept["time"].to_numpy(), status=kept["status"].to_numpy(),
                             group=kept["rx"].to_numpy(), treated="Lev+5FU", strata=kept["extent"].to_numpy(),
                             test="lgr").table
    pd.testing.assert_frame_equal(by_name, by_array)
    two = wlrci.analyse(time=kept["time"], status=kept["status"], group=kept["rx"], treated="Lev+5FU",
                        strata=[kept["extent"], kept["node4"]], test="lgr")
    assert two.n_strata == 8 and "7 strata with both groups, 1 without" in str(two).replace("\n  ", " ")
