"""The same numbers as the command line: the result's table written as CSV is
byte for byte the program's --format csv on the same data (remission, aml,
colon within strata, the exact method with the relabelling check), and the
printed result is the program's table and lines under its own heading."""
import math
import warnings

import numpy as np
import pandas as pd
import pytest

import wlrci
from conftest import REPOSITORY, csv_text

CASES = [
    ("remission", dict(time="time", status="status", group="group", treated=1), []),
    ("aml", dict(time="time", status="status", group="x", treated="Maintained"),
     ["--group", "x", "--treated", "Maintained"]),
    ("colon", dict(time="time", status="status", group="rx", treated="Lev+5FU", control="Obs",
                   strata=["extent", "node4"], test="lgr,twr"),
     ["--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--strata", "extent,node4", "--test", "lgr,twr"]),
    ("aml", dict(time="time", status="status", group="x", treated="Maintained", test=["lgr", "ghn"], exact=True,
                 check=3000, seed=3),
     ["--group", "x", "--treated", "Maintained", "--test", "lgr,ghn", "--exact", "always", "--check", "3000", "--seed", "3"]),
    ("colon", dict(time="time", status="status", group="rx", treated="Lev+5FU", control="Obs", strata="extent",
                   test="fh", rho=0.5, gamma=1),
     ["--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--strata", "extent", "--test", "fh", "--rho",
      "0.5", "--gamma", "1"]),
]


def unfolded(text):
    """Lines folded at 80 columns joined again: the words, whatever their length."""
    return text.replace("\n  ", " ")


def in_words(text):
    """The command line's printed lines with its option spelled as analyse's argument."""
    return unfolded(text).replace("--exact auto", "exact=None").replace("--exact always", "exact=True")


@pytest.mark.parametrize("name, arguments, options", CASES, ids=["remission", "aml", "colon-strata", "aml-exact", "colon-fh"])
def test_table_is_the_command_lines_csv(request, command_line, name, arguments, options):
    frame = request.getfixturevalue(name)
    result = wlrci.analyse(frame, threads=2, intervals="all", **arguments)
    assert csv_text(result) == command_line(frame, "--format", "csv", "--threads", "2", *options)


def test_printed_result_is_the_command_lines_table(command_line, aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", exact=True,
                           check=2000, test="lgr")
    printed = command_line(aml, "--group", "x", "--treated", "Maintained", "--exact", "always", "--check", "2000",
                           "--test", "lgr")
    assert unfolded(str(result).split("\n\n", 1)[1]) == in_words(printed.rstrip("\n").split("\n\n", 1)[1])
    # R's table(aml$x, aml$status): 7 deaths of the 11 maintained, 11 of the 12 others.
    assert str(result).replace("\n  ", " ").startswith("wlrci: 23 records, 11 treated (x = Maintained; 7 events, 4 censored), 12 control "
                                  "(x = Nonmaintained; 11 events, 1 censored)")
    assert "<pre>" in result._repr_html_() and "lgr: bracket -3 to 2, 5001 grid points 0.001 apart, all evaluated" in result._repr_html_()


def test_estimates_pvalues_and_intervals_come_from_the_table(aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                           intervals="all")
    t = result.table
    row = t[(t["approximation"] == "saddlepoint") & (t["interval"] == "precise")].iloc[0]
    # The estimate and the default interval: the precise ones, as time ratios exp(-shift).
    assert result.estimate["lgr", "saddlepoint"] == math.exp(-row["estimate_shift"])
    assert result.estimate["lgr", "saddlepoint"] == pytest.approx(row["estimate_time_ratio"], rel=1e-15)
    # survdiff(Surv(time, status) ~ x, aml): 0.065339322040505132 (tied times as one risk-set step)
    assert result.pvalue["lgr", "normal"] == pytest.approx(0.065339322040505132, rel=1e-12)
    ratio = result.confidence_interval(test="lgr", method="saddlepoint")
    assert ratio == (math.exp(-row["from_shift"]), math.exp(-row["to_shift"]))
    assert ratio == result.confidence_interval(0.95, test="lgr", method="saddlepoint", kind="precise")
    percent = result.confidence_interval(test="lgr", method="saddlepoint", scale="percent")
    assert percent == pytest.approx((row["from_percent"], row["to_percent"]), rel=1e-14)
    log = result.confidence_interval(test="lgr", method="saddlepoint", scale="log")
    assert log == (-row["from_shift"], -row["to_shift"]) and log.low < log.high
    conservative = result.confidence_interval(test="lgr", method="saddlepoint", kind="conservative")
    regular = result.confidence_interval(test="lgr", method="saddlepoint", kind="regular")
    assert conservative.low <= regular.low and regular.high <= conservative.high
    # aml is censored: the normal interval is read first, the exact p-value (computed, cheap here).
    assert result.first_method() == "normal" and result.first_p_value == {"lgr": "exact"}
    assert result.confidence_interval() == result.confidence_interval(test="lgr", method="normal")


def test_log_rank_normal_pvalue_is_the_chi_square_tests_without_ties(remission):
    # The remission data with the ties broken by adding 0.001 x row number (from
    # 1): survival::survdiff(Surv(time, status) ~ group) gives, through
    # pchisq(chisq, 1, lower.tail = FALSE), 3.633799453e-05.
    frame = remission.copy()
    frame["time"] = frame["time"] + 0.001 * (frame.index + 1)
    result = wlrci.analyse(frame, time="time", status="status", group="group", treated=1, test="lgr")
    assert result.pvalue["lgr", "normal"] == pytest.approx(3.633799453e-05, rel=1e-6)


def test_curve_holds_the_grid_and_the_ends(aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                           exact=False, intervals="all")
    grid = result.curve("lgr")
    assert list(grid.columns) == ["test", "shift", "effect_percent", "normal_cdf", "saddle_cdf", "exact_cdf",
                                  "availability"]
    assert len(grid) == result.facts("lgr")["grid_points"]
    rows = result.table[(result.table["from_end"] == "crossing") & (result.table["interval"] != "precise")]
    assert set(rows["from_shift"]) <= set(grid["shift"])
    assert grid["exact_cdf"].isna().all()


def print_cases():
    folder = REPOSITORY / "r" / "inst" / "tinytest" / "print"
    for line in (folder / "cases.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            name, tests, *strata = line.split()
            yield pytest.param(folder / f"{name}.csv", tests, strata[0] if strata else None, folder / f"{name}.txt",
                               id=name)


def unfolded(text):
    """The text with each folded line joined to the one it continues."""
    return text.replace("\n  ", " ")


@pytest.mark.parametrize("data, tests, strata, expected", print_cases())
def test_printed_result_on_open_sides_edges_and_strata(data, tests, strata, expected):
    # The command line's tables for these cases, kept beside the R package's
    # tests, with the option the lines name spelled as Python spells it.
    frame = pd.read_csv(data)
    result = wlrci.analyse(frame, time="time", status="status", group="group", treated=1, strata=strata,
                           test=tests, threads=2)
    assert unfolded(str(result).split("\n\n", 1)[1]) == in_words(expected.read_text().rstrip("\n").split("\n\n", 1)[1])


def test_level_alternative_and_gaps(aml):
    """Levels 0.99, 0.95 and 0.9 nest; one-sided p-values sum to 1 (normal law); no gaps on aml."""
    def run(**kw):
        return wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                             exact=False, **kw)
    wide, mid, narrow = run(level=0.99), run(), run(level=0.9)
    for method in ("normal", "saddlepoint"):
        for kind in ("precise", "regular"):
            w, m, n = (r.confidence_interval(test="lgr", method=method, kind=kind, scale="log")
                       for r in (wide, mid, narrow))
            assert w[0] <= m[0] <= n[0] <= n[1] <= m[1] <= w[1]
    # The precise ends at the levels: the value just inside is within them.
    t = narrow.table[narrow.table["interval"] == "precise"]
    assert ((t["from_cdf"] <= 0.95) & (t["to_cdf"] >= 0.05)).all()
    less, greater = run(alternative="less"), run(alternative="greater")
    p_less = less.table.loc[less.table["approximation"] == "normal", "p_value"].iloc[0]
    p_greater = greater.table.loc[greater.table["approximation"] == "normal", "p_value"].iloc[0]
    p_two = mid.table.loc[mid.table["approximation"] == "normal", "p_value"].iloc[0]
    assert p_less + p_greater == pytest.approx(1.0, abs=1e-14)
    assert p_two == pytest.approx(2 * min(p_less, p_greater), rel=1e-14)
    assert (greater.table["to_end"] == "open").all()
    assert mid.gaps("lgr", "normal").empty


def test_a_pvalue_below_the_double_range_keeps_its_log():
    # 4,000 records, the treated times about three times the controls': survdiff's
    # chi-square gives pchisq(chisq, 1, lower.tail = FALSE, log.p = TRUE) =
    # -905.05349231646051 (R: i <- 0:3999, time = ifelse(i %% 2 == 0,
    # 3 * (1 + ((i * 53) %% 1000) / 10), 1 + ((i * 37) %% 1000) / 10),
    # status = i %% 5 != 0, group = i %% 2 == 0).
    i = pd.RangeIndex(4000)
    treated = i % 2 == 0
    frame = pd.DataFrame({
        "time": [3.0 * (1.0 + ((k * 53) % 1000) / 10.0) if k % 2 == 0 else 1.0 + ((k * 37) % 1000) / 10.0 for k in i],
        "status": (i % 5 != 0).astype(int), "group": treated.astype(int)})
    result = wlrci.analyse(frame, time="time", status="status", group="group", treated=1, test="lgr", exact=False,
                           threads=2)
    assert result.pvalue["lgr", "normal"] == 0.0
    assert result.log_pvalue["lgr", "normal"] == pytest.approx(-905.05349231646051, rel=1e-12)
    assert math.isfinite(result.log_pvalue["lgr", "saddlepoint"])


def test_an_interval_that_is_not_determined_warns():
    # 1,000 matched pairs beside one stratum of 20 records: the saddlepoint has
    # no value (u is zero) at grid shifts beyond its ends and the strata's laws
    # are too many to convolve, so its ends are not determined: NaN with a
    # warning, "not_determined" in the table and the method's facts.
    rng = np.random.default_rng(31)
    frailty = np.repeat(np.exp(rng.uniform(-1, 1, 1000)), 2)
    pairs = pd.DataFrame({"time": frailty * rng.exponential(size=2000) * np.tile([1.0, 0.95], 1000),
                          "status": 1, "arm": np.tile([0, 1], 1000), "pair": np.repeat(np.arange(1, 1001), 2)})
    wide = pd.DataFrame({"time": rng.exponential(size=20), "status": 1, "arm": np.tile([0, 1], 10), "pair": 0})
    result = wlrci.analyse(pd.concat([pairs, wide]), time="time", status="status", group="arm", treated=1,
                           strata="pair", test="lgr", exact=False, threads=2)
    facts = result.methods.set_index("approximation")["not_determined"]
    assert not facts["normal"] and facts["saddlepoint"]
    saddle = result.table[result.table["approximation"] == "saddlepoint"]
    assert "not_determined" in (saddle["from_end"].iloc[0], saddle["to_end"].iloc[0])
    for kind in ("precise", "regular"):
        with pytest.warns(RuntimeWarning, match="lgr saddlepoint: the interval is not determined: the method has no"):
            low, high = result.confidence_interval(test="lgr", method="saddlepoint", kind=kind)
        assert math.isnan(low) or math.isnan(high)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert all(math.isfinite(x) for x in result.confidence_interval(test="lgr", method="normal"))
