"""The method to read first follows the data: with censoring (aml) the normal
interval and the exact p-value, without it the exact interval; the summary
says which and why, confidence_interval takes it by default, and the
conventional exact p-value is the command line's --exact-p conventional."""
import pytest

import wlrci


def test_censored_sample_reads_the_normal_interval_first(aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                           exact=True, threads=2)
    assert result.first_interval == {"lgr": "normal"}
    assert result.first_p_value == {"lgr": "exact"}
    assert result.confidence_interval(test="lgr") == result.confidence_interval(test="lgr", method="normal")
    line = [s for s in result.summary_lines if s.startswith("lgr: read first:")]
    assert len(line) == 1 and line[0].startswith("lgr: read first: the normal interval (censoring:")


def test_uncensored_sample_reads_the_exact_interval_first(aml):
    events = aml.assign(status=1)
    result = wlrci.analyse(events, time="time", status="status", group="x", treated="Maintained", test="lgr,ghn",
                           exact=True, threads=2)
    assert result.first_interval == {"lgr": "exact", "ghn": "exact"}
    assert result.confidence_interval(test="ghn") == result.confidence_interval(test="ghn", method="exact")


def test_conventional_exact_p_is_the_command_lines(command_line, aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                           exact=True, threads=2, exact_p="conventional")
    printed = command_line(aml, "--group", "x", "--treated", "Maintained", "--test", "lgr", "--exact", "always",
                           "--exact-p", "conventional", "--format", "csv", "--threads", "2")
    header, *rows = printed.splitlines()
    exact = [row.split(",") for row in rows if row.startswith("lgr,exact,regular,")]
    assert len(exact) == 1
    p = result.pvalue[("lgr", "exact")]
    assert float(exact[0][header.split(",").index("p_value")]) == p
    # Twice the smaller tail with the observed sum's relabellings counted whole: at least the mid-p value.
    mid = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr", exact=True,
                        threads=2)
    assert p >= mid.pvalue[("lgr", "exact")]
    with pytest.raises(ValueError, match="exact_p='exact'"):
        wlrci.analyse(aml, time="time", status="status", group="x", exact_p="exact")
