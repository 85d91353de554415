"""What a pandas and scipy user expects: Series paired on their index, the
standardized statistic beside the p-value, intervals at another level, results
that pickle and deep-copy, the counts of a stratified run with a stratum left
out, and every example in the docstrings, docs/python.md and python/README.md run as written."""
import copy
import doctest
import math
import pickle
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import wlrci

AML = dict(time="time", status="status", group="x", treated="Maintained")
GUIDES = [Path(__file__).resolve().parents[2] / "docs" / "python.md", Path(__file__).resolve().parents[1] / "README.md"]


def test_series_are_paired_on_their_index(aml):
    expected = wlrci.analyse(aml, test="lgr", **AML)
    by_time = aml.sort_values("time", kind="stable")
    # The times sorted, the groups in the frame's order: paired by label, as pandas pairs them.
    aligned = wlrci.analyse(time=by_time["time"], status=by_time["status"], group=aml["x"], treated="Maintained",
                            test="lgr")
    pd.testing.assert_frame_equal(aligned.table, expected.table)
    assert aligned.pvalue["lgr", "normal"] == pytest.approx(0.0653, abs=1e-4)
    # An array beside Series is taken in the first Series' order.
    mixed = wlrci.analyse(time=by_time["time"], status=by_time["status"].to_numpy(), group=by_time["x"].to_numpy(),
                          treated="Maintained", test="lgr")
    pd.testing.assert_frame_equal(mixed.table, expected.table)
    with pytest.raises(ValueError, match=r"time and group: pandas Series are paired on their index, and these hold "
                                         r"different labels \(23 is in group only\)"):
        wlrci.analyse(time=aml["time"], status=aml["status"], group=aml["x"].set_axis(range(1, 24)), test="lgr")
    twice = aml["x"].set_axis([0] * 23)
    with pytest.raises(ValueError, match="repeated labels cannot be paired on their index"):
        wlrci.analyse(time=aml["time"], status=aml["status"], group=twice, test="lgr")


def log_rank_z(time, status, treated):
    """The log-rank statistic by hand: at each distinct event time, the treated
    deaths less their hypergeometric expectation, and its variance."""
    o_minus_e = variance = 0.0
    for t in np.unique(time[status == 1]):
        at_risk = time >= t
        r, r1 = at_risk.sum(), (at_risk & treated).sum()
        d = ((time == t) & (status == 1)).sum()
        d1 = ((time == t) & (status == 1) & treated).sum()
        o_minus_e += d1 - d * r1 / r
        variance += d * (r1 / r) * (1 - r1 / r) * (r - d) / (r - 1) if r > 1 else 0.0
    # More treated deaths than expected speaks for shorter treated times (R < 1): Z < 0.
    return -o_minus_e / math.sqrt(variance)


def test_statistic_is_the_log_rank_z_and_pvalue_its_tail(aml, remission):
    for frame, arguments in ((aml, AML), (remission, dict(time="time", status="status", group="group", treated=1))):
        result = wlrci.analyse(frame, test="lgr,flh", exact=False, **arguments)
        treated = (frame[arguments["group"]] == arguments["treated"]).to_numpy()
        z = log_rank_z(frame["time"].to_numpy(), frame["status"].to_numpy(), treated)
        assert result.statistic["lgr", "normal"] == pytest.approx(z, rel=1e-12)
        assert result.statistic["lgr", "saddlepoint"] == result.statistic["lgr", "normal"]
        assert result.pvalue["lgr", "normal"] == pytest.approx(math.erfc(abs(z) / math.sqrt(2)), rel=1e-12)
    # survdiff(Surv(time, status) ~ x, aml) and with rho = 1 (Peto-Peto): the chi-squares.
    assert result.statistic.index.equals(result.pvalue.index)
    aml_result = wlrci.analyse(aml, test="lgr,flh", exact=False, **AML)
    assert aml_result.statistic["lgr", "normal"] ** 2 == pytest.approx(3.3963886989776011, rel=1e-12)
    assert aml_result.statistic["lgr", "normal"] > 0  # the maintained group lives longer
    assert aml_result.statistic["flh", "normal"] ** 2 == pytest.approx(2.7792795447517733, rel=1e-12)


def test_interval_at_another_level_is_the_analysis_at_that_level(aml):
    result = wlrci.analyse(aml, test="lgr,gwl", exact=False, **AML)
    at_90 = wlrci.analyse(aml, test="lgr,gwl", exact=False, level=0.9, **AML)
    for test in ("lgr", "gwl"):
        for kind in ("precise", "regular"):
            assert result.confidence_interval(0.9, test=test, kind=kind) == at_90.confidence_interval(test=test,
                                                                                                      kind=kind)
    one_sided = wlrci.analyse(aml, test="lgr", exact=False, alternative="greater", **AML)
    assert one_sided.confidence_interval(0.9).high == math.inf
    assert one_sided.confidence_interval(0.9).low > one_sided.confidence_interval().low


def test_results_pickle_and_deep_copy(aml):
    result = wlrci.analyse(aml, test="lgr,fh", rho=1, **AML)
    for copied in (pickle.loads(pickle.dumps(result)), copy.deepcopy(result)):
        assert str(copied) == str(result)
        pd.testing.assert_frame_equal(copied.table, result.table)
        pd.testing.assert_frame_equal(copied.curve(), result.curve())
        for name in ("statistic", "pvalue", "log_pvalue", "estimate"):
            pd.testing.assert_series_equal(getattr(copied, name), getattr(result, name))
        assert copied.confidence_interval(0.8, test="fh") == result.confidence_interval(0.8, test="fh")
        assert copied.facts("fh") == result.facts("fh")


def test_stratum_of_one_group_is_not_counted(colon):
    # extent 1 holds no Lev+5FU patient among those kept: the library leaves it out.
    kept = colon[(colon["rx"] != "Lev") & ~((colon["extent"] == 1) & (colon["rx"] == "Lev+5FU"))]
    result = wlrci.analyse(kept, time="time", status="status", group="rx", treated="Lev+5FU", strata="extent",
                           test="lgr", exact=False)
    used = kept[kept["extent"] != 1]
    assert (result.n, result.events, len(result.observations)) == (len(used), int(used["status"].sum()), len(used))
    events1 = int(used.loc[used["rx"] == "Lev+5FU", "status"].sum())
    assert f"({result.group} = Lev+5FU; {events1} events," in str(result).replace("\n  ", " ")


def test_docstring_and_guide_examples_run_as_written():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    modules = [wlrci] + [getattr(wlrci, name) for name in ("_analysis", "_by", "_data", "_result")]
    examples = 0
    for module in modules:
        for test in finder.find(module, globs={"pd": pd, "np": np}):
            examples += len(test.examples)
            runner.run(test)
    assert examples >= 10
    for path in GUIDES:
        if path.is_file():  # beside the package's source
            guide = doctest.DocTestParser().get_doctest(path.read_text(), {}, path.name, str(path), 0)
            assert guide.examples
            runner.run(guide)
    assert runner.failures == 0, f"{runner.failures} examples failed (shown above)"
