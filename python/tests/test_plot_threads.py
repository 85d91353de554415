"""The picture is drawn on matplotlib Axes (Agg) and says the fit's level and side; the computation releases the GIL,
so analyses in several Python threads run side by side and give the numbers
of one run after another, whatever the grid's thread count; progress bars
change nothing."""
import threading
import time

import matplotlib

matplotlib.use("Agg")

import matplotlib.axes  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402
import pytest  # noqa: E402

import wlrci  # noqa: E402


def levels_drawn(ax):
    return sorted(line.get_ydata()[0] for line in ax.get_lines() if line.get_linestyle() == "--"
                  and line.get_label().startswith("_") and len(set(line.get_ydata())) == 1
                  and list(line.get_xdata()) == [0, 1])


def test_plot_returns_its_axes_with_every_method_and_the_fits_levels(aml, tmp_path):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr,gwl",
                           exact=True)
    ax = result.plot("gwl")
    assert isinstance(ax, matplotlib.axes.Axes)
    assert {"normal", "saddlepoint", "exact"} <= {line.get_label() for line in ax.get_lines()}
    assert levels_drawn(ax) == pytest.approx([0.025, 0.975])
    ax.figure.savefig(tmp_path / "gwl.png")
    assert (tmp_path / "gwl.png").stat().st_size > 1000
    _, mine = plt.subplots()
    assert result.plot("lgr", ax=mine) is mine
    # A 90% one-sided lower bound: one level, F = 0.9, and the title says so.
    greater = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr",
                            level=0.9, alternative="greater")
    ax = greater.plot()
    assert levels_drawn(ax) == pytest.approx([0.9])
    assert "0.9 level, one-sided, R > 1" in ax.get_title()
    plt.close("all")


def test_model_check_draws_the_kaplan_meier_curves(aml):
    result = wlrci.analyse(aml, time="time", status="status", group="x", treated="Maintained", test="lgr")
    ax = result.plot("lgr", kind="km", method="saddlepoint")
    lines = {line.get_label(): line for line in ax.get_lines()}
    ratio = result.estimate["lgr", "saddlepoint"]
    assert f"x = Maintained, times / {ratio:.4g}" in lines
    # The control curve's steps: survival::survfit(Surv(time, status) ~ 1) on
    # the 12 Nonmaintained patients, at times 5, 8, 12, 16, 23, ..., 45.
    control = lines["x = Nonmaintained"]
    survfit = [0.83333333333333337, 0.66666666666666674, 0.58333333333333337, 0.58333333333333337,
               0.48611111111111116, 0.38888888888888895, 0.29166666666666674, 0.19444444444444448,
               0.097222222222222238, 0]
    assert control.get_xdata().tolist() == [0, 5, 8, 12, 16, 23, 27, 30, 33, 43, 45]
    assert control.get_ydata().tolist() == pytest.approx([1.0] + survfit, rel=1e-14)
    plt.close("all")


def test_threads_give_the_same_numbers(colon):
    arguments = dict(time="time", status="status", group="rx", treated="Lev+5FU", control="Obs", test="lgr,gwl")
    one = wlrci.analyse(colon, threads=1, **arguments).table
    for threads in (3, 0):
        pd.testing.assert_frame_equal(wlrci.analyse(colon, threads=threads, **arguments).table, one)
    results = [None] * 4
    workers = [threading.Thread(target=lambda i=i: results.__setitem__(i, wlrci.analyse(colon, threads=2,
                                                                                        **arguments)))
               for i in range(4)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for result in results:
        pd.testing.assert_frame_equal(result.table, one)


def test_python_runs_while_the_library_computes(colon):
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.002)

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.perf_counter()
    wlrci.analyse(colon, time="time", status="status", group="rx", treated="Lev+5FU", control="Obs", threads=1,
                  test="all", exact=False)
    stop = time.perf_counter()
    done.set()
    ticker.join()
    during = [t for t in ticks if start + 0.01 < t < stop - 0.01]
    # With the GIL held throughout, the ticker would stand still until the end.
    assert stop - start < 0.1 or len(during) >= 5, (stop - start, len(during))


def test_progress_changes_nothing(remission, capsys):
    arguments = dict(time="time", status="status", group="group", treated=1, test="lgr")
    plain = wlrci.analyse(remission, **arguments).table
    pd.testing.assert_frame_equal(wlrci.analyse(remission, progress=True, **arguments).table, plain)
