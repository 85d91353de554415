"""What the other faces have, with the same names: the Fleming-Harrington family
(test="fh", rho=, gamma=), the time-ratio columns, survival's 1/2 status coding
and exact=None as the library's automatic choice."""
import math
import warnings

import numpy as np
import pytest

import wlrci

AML = dict(time="time", status="status", group="x", treated="Maintained", threads=2)


def test_fh_is_named_by_its_exponents_and_zero_zero_is_lgr_one_zero_flh(aml):
    result = wlrci.analyse(aml, test="lgr,flh,fh", rho=1, **AML)
    assert result.tests == ["lgr", "flh", "fh(1,0)"]
    t = result.table

    def rows(name):
        return t[t["test"] == name].drop(columns="test").reset_index(drop=True)

    assert rows("fh(1,0)").equals(rows("flh"))
    zero = wlrci.analyse(aml, test="fh", **AML).table
    assert zero["test"].unique().tolist() == ["fh(0,0)"]
    assert zero.drop(columns="test").equals(rows("lgr"))
    # "fh" stands for its name in the methods.
    assert result.confidence_interval(test="fh") == result.confidence_interval(test="fh(1,0)")
    # The index names fh by its code, alike for every attribute.
    for series in (result.statistic, result.pvalue, result.log_pvalue, result.estimate):
        assert series["fh", "normal"] == series["flh", "normal"]
        assert series.index.equals(result.pvalue.index)
    assert result.curve("fh").equals(result.curve("fh(1,0)"))


def test_fh_refusals(aml):
    with pytest.raises(ValueError, match="it sets an exponent of fh's weight"):
        wlrci.analyse(aml, rho=1, **AML)
    for bad in (-1, math.inf, math.nan):
        with pytest.raises(ValueError, match="give a finite number of 0 or more"):
            wlrci.analyse(aml, test="fh", gamma=bad, **AML)
    for bad in ("1", True, None):
        with pytest.raises(TypeError, match="give a finite number of 0 or more"):
            wlrci.analyse(aml, test="fh", gamma=bad, **AML)


def test_time_ratio_columns_are_exp_minus_shift_and_an_open_end_is_zero(aml):
    result = wlrci.analyse(aml, test="lgr", **AML)
    t = result.table
    for side in ("from", "to", "estimate"):
        ratio = t[f"{side}_time_ratio"].to_numpy()
        np.testing.assert_array_equal(ratio, np.exp(-t[f"{side}_shift"].to_numpy()))
        np.testing.assert_allclose(ratio, 1 + t[f"{side}_percent"].to_numpy() / 100, rtol=1e-14)
    low, high = result.confidence_interval(test="lgr", method="normal")
    assert (low, high) == tuple(t[(t["approximation"] == "normal") & (t["interval"] == "precise")]
                                [["from_time_ratio", "to_time_ratio"]].iloc[0])
    # Every record of the treated group censored: open above, an infinite ratio.
    frame = aml.copy()
    frame.loc[frame["x"] == "Maintained", "status"] = 0
    open_above = wlrci.analyse(frame, test="lgr", exact=False, **AML)
    assert open_above.confidence_interval(test="lgr", method="normal").high == math.inf


def test_status_of_one_and_two_is_survivals_coding_with_a_warning(aml):
    coded = aml.assign(status=aml["status"] + 1)
    with pytest.warns(UserWarning, match="the values are 1 and 2 and event= is not given, so 2 is taken as the event"):
        two = wlrci.analyse(coded, test="lgr", **AML)
    assert two.table.equals(wlrci.analyse(aml, test="lgr", **AML).table)
    # With event= there is no warning, and 1 is then the event.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one = wlrci.analyse(coded, test="lgr", event=1, **AML)
    assert one.events == int((coded["status"] == 1).sum())


def test_exact_none_is_the_librarys_automatic_choice(aml):
    auto = wlrci.analyse(aml, test="lgr", **AML)
    assert "exact" in auto.table["approximation"].tolist()
    assert any("computed by exact=None" in line for line in auto.facts("lgr")["summary_lines"])


def test_facts_and_methods_come_from_the_librarys_fact_tables(aml):
    # fh's exponents are facts of fh alone; each method's facts hold its p-value.
    result = wlrci.analyse(aml, test="lgr,fh", rho=0.5, gamma=2, exact=False, **AML)
    assert (result.facts("fh")["rho"], result.facts("fh")["gamma"]) == (0.5, 2.0)
    assert result.facts("lgr")["rho"] is None and result.facts("lgr")["gamma"] is None
    assert result.facts("lgr")["n"] == 23 and result.facts("lgr")["summary_lines"][0].startswith("lgr: bracket")
    m = result.methods
    assert list(zip(m["test"], m["approximation"])) == [("lgr", "normal"), ("lgr", "saddlepoint"),
                                                        ("fh(0.5,2)", "normal"), ("fh(0.5,2)", "saddlepoint")]
    assert m["p_value"].tolist() == result.pvalue.tolist()
    assert m["computed"].tolist() == [True] * 4
