"""analyse_by gives the command line's --by table, from a pandas DataFrame and
from a Dask DataFrame on a cluster of two worker processes, with a data set
split over partitions and one that is refused."""
import subprocess

import numpy as np
import pandas as pd
import pytest

import wlrci

ARGUMENTS = dict(time="time", status="status", group="arm", treated=1, test="lgr,gwl", exact=False)
OPTIONS = ["--group", "arm", "--treated", "1", "--test", "lgr,gwl", "--exact", "never"]


@pytest.fixture(scope="module")
def studies():
    """Six small simulated trials (times exponential, the treated ones twice as
    long, uniform censoring), the first value last in the file's order of
    appearance for one trial (so order of appearance differs from sorted), and
    one trial whose records are all treated."""
    rng = np.random.default_rng(11)
    frames = []
    for study in (5, 2, 7, 1, 3, 4):
        arm = np.repeat([0, 1], 12)
        time = np.round(rng.exponential(1 + arm) * 10, 1) + 0.1
        censor = rng.uniform(0, 30, size=24)
        frames.append(pd.DataFrame({"study": study, "time": np.minimum(time, censor).round(1) + 0.1,
                                    "status": (time <= censor).astype(int), "arm": arm}))
    frames.append(pd.DataFrame({"study": 9, "time": [1.0, 2.0, 3.0], "status": [1, 1, 0], "arm": [1, 1, 1]}))
    return pd.concat(frames, ignore_index=True)


def csv_of(table):
    return table.to_csv(index=False, float_format="%.17g", lineterminator="\n")


def test_pandas_table_is_the_command_lines_by(binary, tmp_path, studies):
    with pytest.warns(UserWarning, match="1 data set by study left out: 9: no record is left in the control group"):
        table = wlrci.analyse_by(studies, "study", intervals="all", **ARGUMENTS)
    assert table["study"].unique().tolist() == [5, 2, 7, 1, 3, 4]
    studies.to_csv(tmp_path / "data.csv", index=False)
    done = subprocess.run([str(binary), "--by", "study", "--format", "csv", *OPTIONS, "data.csv"], cwd=tmp_path,
                          capture_output=True, text=True)
    # The refused set is reported and the others run: exit status 1.
    assert done.returncode == 1 and "no record is left in the control group" in done.stderr
    assert csv_of(table) == done.stdout
    # Each set is the analysis of its own records.
    one = wlrci.analyse(studies[studies["study"] == 7], **ARGUMENTS)
    pd.testing.assert_frame_equal(table[table["study"] == 7].drop(columns="study").reset_index(drop=True)
                                  .query("interval == 'precise'").reset_index(drop=True), one.table)
    with pytest.raises(ValueError, match="study 9: no record is left in the control group"):
        wlrci.analyse_by(studies, "study", errors="raise", **ARGUMENTS)
    with pytest.raises(ValueError, match="by='trial': no column has that name"):
        wlrci.analyse_by(studies, "trial", **ARGUMENTS)


def test_dask_table_on_two_worker_processes_is_the_pandas_table(studies):
    dd = pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    expected = wlrci.analyse_by(studies[studies["study"] != 9], "study", **ARGUMENTS)
    # Five partitions in the file's order: study 2 lies across the first two.
    frame = dd.from_pandas(studies[studies["study"] != 9], npartitions=5, sort=False)
    assert 2 in frame.partitions[0]["study"].compute().tolist() and 2 in frame.partitions[1]["study"].compute().tolist()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) \
            as cluster, distributed.Client(cluster):
        table = wlrci.analyse_by(frame, "study", **ARGUMENTS)
    pd.testing.assert_frame_equal(table, expected)
