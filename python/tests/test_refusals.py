"""Refusals are ValueErrors in the command line's words, naming the row, the
column and the value; parameters the library cannot compute yet are refused."""
import numpy as np
import pandas as pd
import pytest

import wlrci

FRAME = pd.DataFrame({"time": [3.0, 5.0, 2.0, 8.0, 4.0, 6.0], "status": [1, 0, 1, 1, 0, 1],
                      "arm": ["A", "B", "A", "B", "A", "B"]})


def changed(column, row, value):
    frame = FRAME.copy()
    frame[column] = frame[column].astype(object)
    frame.loc[row, column] = value
    return frame


CASES = [
    (dict(data=changed("time", 2, np.nan)),
     'row 2, column "time": nan is a missing value; dropna=True leaves such rows out'),
    (dict(data=changed("time", 4, -1.0)), 'row 4, column "time": -1 is not a finite time of 0 or more'),
    (dict(data=changed("time", 1, "soon")), "row 1, column \"time\": 'soon' is not a number"),
    (dict(data=changed("status", 3, 2)),
     'row 3, column "status": 2 is neither the event value \\(event=1\\) nor the one other value 0 that would mean '
     'censored \\(values found: 1 in 3 rows, 0 in 2, 2 in 1\\)'),
    (dict(data=changed("arm", 5, "C")),
     "row 5, column \"arm\": 'C' is a third group \\(groups found: 'A' in 3 rows, 'B' in 2, 'C' in 1\\); "
     "control=VALUE chooses the control group, and the rows of further groups are then left out"),
    (dict(data=changed("arm", 5, "C"), treated=None),
     "column \"arm\": 'C' is a third group \\(groups found: 'A' in 3 rows, 'B' in 2, 'C' in 1\\)"),
    (dict(treated="Z"), "column \"arm\": no row has the treated group \\(treated='Z'\\); groups found: 'A' in 3 rows, "
                        "'B' in 3"),
    (dict(control="A"), "control='A' chooses the treated group \\(treated='A'\\)"),
    (dict(control="Q"), "no row has the control group \\(control='Q'\\)"),
    (dict(data=FRAME.assign(arm="A"), treated=None),
     "column \"arm\": only one group found \\('A' in 6 rows\\); wlrci compares two"),
    (dict(data=FRAME.assign(arm="A")), "no record is left in the control group \\(column \"arm\" other than 'A'\\)"),
    (dict(time="days"), "time='days': no column has that name; the data frame holds 'time', 'status', 'arm'"),
    (dict(test="lgr,fg"), "test: 'fg' is not a test; give lgr, gwl, ghn, twr, flh, fh or all"),
    (dict(test="lgr,lgr"), "test: 'lgr' is named twice"),
    (dict(level=1.5), "level=1.5: give a confidence level between 0 and 1"),
    (dict(alternative="sideways"), "alternative='sideways': give \"two-sided\", \"less\" or \"greater\""),
    (dict(check=-1), "check=-1: give a number of relabellings in 1..1000000000"),
    (dict(threads=1.5), "threads=1.5: give a thread count in 1..1024"),
]

TYPES = [
    (dict(exact="yes"), "exact='yes': give True, False or None"),
    (dict(level="0.9"), "level='0.9': give a confidence level as a number"),
    (dict(alternative=2), "alternative=2: give"),
    (dict(threads="2"), "threads='2': give a whole number"),
    (dict(test=3), "test=3: give \"all\", a test code or a list of codes"),
    (dict(dropna="yes"), "dropna='yes': give True or False"),
    (dict(time=["time"]), "time: with a DataFrame as data, give a column name"),
    (dict(data=FRAME.to_dict()), "data: give a pandas DataFrame"),
]


# Wrong values are ValueErrors, wrong types TypeErrors.
@pytest.mark.parametrize("change, message, error", [(c, m, ValueError) for c, m in CASES] +
                         [(c, m, TypeError) for c, m in TYPES])
def test_refused_with_the_reason(change, message, error):
    arguments = dict(data=FRAME, time="time", status="status", group="arm", treated="A", test="lgr")
    arguments.update(change)
    with pytest.raises(error, match=message):
        wlrci.analyse(arguments.pop("data"), **arguments)


def test_array_likes_of_different_lengths_and_names_without_a_frame():
    with pytest.raises(ValueError, match="time, status, group have different lengths \\(3, 3, 2\\)"):
        wlrci.analyse(time=[1, 2, 3], status=[1, 1, 0], group=[0, 1])
    with pytest.raises(TypeError, match="time='time': a column name needs a DataFrame as data"):
        wlrci.analyse(time="time", status=[1], group=[1])


def test_missing_values_name_every_row_and_are_counted_when_dropped():
    frame = FRAME.copy()
    frame.loc[[1, 4], "status"] = np.nan
    with pytest.raises(ValueError, match='row 1, column "status": nan is a missing value \\(also row 4\\)'):
        wlrci.analyse(frame, time="time", status="status", group="arm", treated="A")
    frame.loc[[0, 2], "arm"] = None
    with pytest.raises(ValueError, match="no record is left in the treated group \\(column \"arm\" 'A'\\) after 4 rows were "
                                         "dropped for missing values"):
        wlrci.analyse(frame, time="time", status="status", group="arm", treated="A", dropna=True)


def test_what_a_result_does_not_hold_is_refused(aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="gwl",
                           exact=False)
    with pytest.raises(ValueError, match="test='lgr': not in this result; its tests are gwl"):
        result.confidence_interval(test="lgr")
    with pytest.raises(ValueError, match="method='exact': not in this result"):
        result.confidence_interval(method="exact")
    with pytest.raises(ValueError, match="scale='shift'"):
        result.confidence_interval(scale="shift")
    with pytest.raises(ValueError, match="confidence_level=1: give a confidence level between 0 and 1"):
        result.confidence_interval(1)
    with pytest.raises(TypeError, match="positional"):
        result.confidence_interval(0.9, "gwl")
    with pytest.raises(ValueError, match="kind='hazard': give \"cdf\""):
        result.plot("gwl", kind="hazard")
    with pytest.raises(ValueError, match="method='exact': not in this result"):
        result.plot("gwl", kind="km", method="exact")


def test_exact_method_refused_for_a_large_sample_is_said_so():
    rows = np.arange(1, 61)
    result = wlrci.analyse(time=(rows * 37) % 101 + 1, status=np.tile([1, 1, 0], 20), group=np.tile([0, 1], 30),
                           treated=1, test="lgr", exact=True)
    assert "lgr exact: not computed: n = 60 with n1 = 30 " in str(result)
    assert result.facts("lgr")["refusals"][0][0] == "exact"
    with pytest.raises(ValueError, match="lgr exact: not computed: n = 60"):
        result.confidence_interval(test="lgr", method="exact")
    assert ("lgr", "exact") not in result.pvalue.index  # a method not computed has no rows
    assert not (result.table["approximation"] == "exact").any()
    # Left out by exact=None: one line for the run, no rows.
    auto = wlrci.analyse(time=(rows * 37) % 101 + 1, status=np.tile([1, 1, 0], 20), group=np.tile([0, 1], 30),
                         treated=1, test="lgr,flh")
    assert [line for line in auto.summary_lines if "not computed" in line] == [
        line for line in auto.summary_lines if line.startswith("exact: not computed by exact=None: n = 60 ")]
    assert len([line for line in auto.summary_lines if "not computed" in line]) == 1
    assert not (auto.table["approximation"] == "exact").any()
