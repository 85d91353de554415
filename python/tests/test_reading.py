"""The data read as the command line and R read them: a status of 2 alone is
every record an event (survival's Surv() reading), numbers in a strata column
spelled in several ways are one stratum, and times are durations: datetimes
are refused, timedeltas read in days."""
import datetime
import io
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import wlrci
from conftest import csv_text

SMALL = pd.DataFrame({"time": [5.0, 8.0, 3.0, 9.0, 6.0, 4.0], "arm": [1, 0, 1, 0, 0, 1]})
ARGS = dict(time="time", status="status", group="arm", treated=1, test="lgr", exact=False)


def test_status_of_two_alone_is_every_record_an_event_with_a_warning():
    with pytest.warns(UserWarning, match="every value is 2 and event= is not given, so every record is taken as an "
                                         "event, as survival's Surv\\(\\) reads"):
        two = wlrci.analyse(SMALL.assign(status=2), **ARGS)
    assert two.events == len(SMALL)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert two.table.equals(wlrci.analyse(SMALL.assign(status=1), **ARGS).table)
        assert wlrci.analyse(SMALL.assign(status=[2, 2, 2, 2, 2, 1]), event=1, **ARGS).events == 1


# The same file read by pandas and by the command line: one stratum for 1, 1.0, 01 and 1e0.
def test_strata_spelled_four_ways_are_one_stratum_as_the_command_line_reads_them(binary, tmp_path):
    text = "time,status,arm,s\n5,1,1,1\n8,0,0,1.0\n3,1,1,01\n9,1,0,1e0\n6,1,0,2\n4,1,1,2\n7,1,0,1\n"
    result = wlrci.analyse(pd.read_csv(io.StringIO(text)), strata="s", intervals="all", **ARGS)
    assert result.n_strata == 2
    (tmp_path / "data.csv").write_text(text)
    done = subprocess.run([str(binary), "--group", "arm", "--treated", "1", "--strata", "s", "--test", "lgr",
                           "--exact", "never", "--format", "csv", "data.csv"], cwd=tmp_path, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert csv_text(result) == done.stdout


@pytest.mark.parametrize("times", [
    pd.to_datetime(["2020-01-05", "2020-02-01", "2020-01-03", "2020-03-01", "2020-01-20", "2020-01-09"]),
    [datetime.date(2020, 1, d) for d in (5, 8, 3, 9, 6, 4)],
    [datetime.datetime(2020, 1, d, 12) for d in (5, 8, 3, 9, 6, 4)],
])
def test_datetimes_are_refused_as_points_in_time(times):
    frame = SMALL.assign(time=times, status=1)
    with pytest.raises(ValueError, match='column "time": the times are dates or datetimes, points in time rather '
                                         "than durations; subtract each record's entry date"):
        wlrci.analyse(frame, **ARGS)


@pytest.mark.parametrize("times", [
    pd.to_timedelta(SMALL["time"], unit="D"),
    [datetime.timedelta(days=t) for t in SMALL["time"]],
    pd.to_timedelta(SMALL["time"] * 24, unit="h").to_numpy(),
])
def test_timedeltas_are_read_in_days_with_a_warning(times):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        in_days = wlrci.analyse(SMALL.assign(status=1), **ARGS)
    with pytest.warns(UserWarning, match='column "time": the times are timedeltas, read in days'):
        read = wlrci.analyse(SMALL.assign(time=times, status=1), **ARGS)
    assert read.table.equals(in_days.table)
    np.testing.assert_array_equal(read.observations["time"], SMALL["time"])
