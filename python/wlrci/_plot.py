"""The distribution functions of one test against the time ratio, as matplotlib
draws them: the axis is the log time ratio (minus the shift), so the whole
grid fits however far it reaches, labelled with time ratios; the levels the
analysis rejects beyond dashed (its own level and alternative), each estimate
a ring on the 0.5 level, the intervals as bars below the curves (an open end
drawn to the edge as an arrow). Each function returns the Axes it drew on."""
import numpy as np

_COLOURS = {"normal": "tab:blue", "saddlepoint": "tab:red", "exact": "tab:green"}
_COLUMNS = {"normal": "normal_cdf", "saddlepoint": "saddle_cdf", "exact": "exact_cdf"}
_TICKS = [1e-4, 1e-3, 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 4, 10, 40, 100, 1e3, 1e4, 1e5]


def levels(level, alternative):
    """The values of F beyond which a shift is rejected: (1 -+ L) / 2 two-sided,
    1 - L for "less" (an upper bound for R), L for "greater" (a lower bound)."""
    if alternative == "two-sided":
        return [(1 - level) / 2, (1 + level) / 2]
    return [1 - level] if alternative == "less" else [level]


def _axes(ax):
    import matplotlib.pyplot as plt

    if ax is None:
        _, ax = plt.subplots(figsize=(8, 5))
    return ax


def plot_result(result, test, ax):
    ax = _axes(ax)
    grid = result.curve(test)
    if grid.empty:
        ax.text(0.5, 0.5, "no grid to draw: " + result.facts(test)["summary_lines"][0], ha="center",
                transform=ax.transAxes)
        return ax
    u = -grid["shift"].to_numpy()
    rows = result.table[result.table["test"] == test]
    rows = rows.sort_values("interval", key=lambda k: k.map({"precise": 0, "regular": 1, "conservative": 2}),
                            kind="stable")
    drawn = [m for m in ("normal", "saddlepoint", "exact") if grid[_COLUMNS[m]].notna().any()]
    for method in drawn:
        values = grid[_COLUMNS[method]].to_numpy()
        shown = ~np.isnan(values)
        few = shown.sum() < 100
        # The exact function, where it was counted, dashed over the approximations it lies close to.
        exact = method == "exact"
        ax.plot(u[shown] if exact else u, values[shown] if exact else values, color=_COLOURS[method], label=method,
                marker="." if exact and few else None, lw=1.0 if exact else 1.4, ls="--" if exact else "-")
    rejected_beyond = levels(result.options["level"], result.options["alternative"])
    for level in rejected_beyond:
        ax.axhline(level, color="grey", ls="--", lw=0.8)
    ax.axhline(0.5, color="grey", ls=":", lw=0.6)
    lo, hi = u.min(), u.max()
    y = -0.04
    for _, row in rows.iterrows():
        if row["from_end"] == "" or np.isnan(row["from_shift"]) or np.isnan(row["to_shift"]):
            continue
        ends = np.clip([-row["from_shift"], -row["to_shift"]], lo, hi)
        regular = row["interval"] != "conservative"
        colour = _COLOURS[row["approximation"]]
        ax.plot(ends, [y, y], color=colour, lw=3 if regular else 1.5, ls="-" if regular else "--",
                solid_capstyle="butt")
        for side, end in (("from_end", ends[0]), ("to_end", ends[1])):
            if row[side] == "open":
                ax.annotate("", xy=(end, y), xytext=(end + (0.04 if side == "from_end" else -0.04) * (hi - lo), y),
                            arrowprops=dict(arrowstyle="->", color=colour))
        if row["interval"] == "precise" and not np.isnan(row["estimate_shift"]):
            ax.plot([-row["estimate_shift"]], [0.5], "o", mfc="none", color=colour, ms=7)
        y -= 0.04
    ticks = [t for t in _TICKS if lo <= np.log(t) <= hi]
    ax.set_xticks([np.log(t) for t in ticks])
    ax.set_xticklabels([f"{t:g}" for t in ticks])
    # 0 and 1 where they do not crowd a level.
    marks = sorted(set([0.5] + rejected_beyond + [m for m in (0.0, 1.0)
                                                  if all(abs(m - v) > 0.05 for v in rejected_beyond)]))
    ax.set_yticks(marks, labels=[f"{m:g}" for m in marks])
    ax.set_ylim(y, 1.02)
    ax.set_xlim(lo, hi)
    side = {"two-sided": "two-sided", "less": "one-sided, R < 1", "greater": "one-sided, R > 1"}
    ax.set_xlabel("time ratio R, treated / control (log scale)")
    ax.set_ylabel("distribution function")
    ax.set_title(f"{test}: {result.group} = {result.treated} against {result.control}; "
                 f"{result.options['level']:.4g} level, {side[result.options['alternative']]}", fontsize="medium")
    ax.plot([], [], color="black", lw=3, label="interval")
    if (rows["interval"] == "conservative").any():
        ax.plot([], [], color="black", lw=1.5, ls="--", label="conservative interval")
    ax.legend(loc="upper right", fontsize="small", frameon=False)
    return ax


def _steps(curve):
    """A Kaplan-Meier curve as a step function from (0, 1)."""
    return np.concatenate([[0.0], curve["time"]]), np.concatenate([[1.0], curve["survival"]])


def plot_km(result, test, method, ax):
    """The model check: the groups' Kaplan-Meier curves (the library's
    estimate), and the treated one with its times divided by the time ratio
    exp(-shift) of the test's and method's estimate. With strata each curve
    pools the strata, while the estimate is the stratified one."""
    from . import _wlrci

    ax = _axes(ax)
    obs = result.observations
    treated = obs["treated"].to_numpy() == 1
    time, status = obs["time"].to_numpy(), obs["status"].to_numpy()
    row = result.table[(result.table["test"] == test) & (result.table["approximation"] == method)
                       & (result.table["interval"] == "precise")]
    if row.empty:
        raise ValueError(f"method={method!r}: not in this result (exact=True adds the exact method)")
    shift = row["estimate_shift"].iloc[0]
    scaled = bool(np.isfinite(shift))
    control_label = f"{result.group} = {result.control}"
    treated_label = f"{result.group} = {result.treated}"
    curves = [("control", _wlrci.kaplan_meier(time[~treated], status[~treated]), control_label,
               dict(color="#1f5fa8", lw=2)),
              ("observed", _wlrci.kaplan_meier(time[treated], status[treated]), treated_label + " as observed",
               dict(color="grey", lw=1.5, ls="--"))]
    if scaled:
        ratio = float(np.exp(-shift))
        curves.insert(1, ("scaled", _wlrci.kaplan_meier(time[treated] / ratio, status[treated]),
                          f"{treated_label}, times / {ratio:.4g}", dict(color="#d2461e", lw=2)))
        note = f"treated times divided by {ratio:.4g}, the {test} {method} estimate of the time ratio"
    else:
        note = f"no {test} {method} estimate: the treated curve as observed only"
    for _, curve, label, style in curves:
        x, y = _steps(curve)
        ax.step(x, y, where="post", label=label, **style)
        censored = np.asarray(curve["censored"]) > 0
        ax.plot(np.asarray(curve["time"])[censored], np.asarray(curve["survival"])[censored], "+",
                color=style["color"], ms=5)
    ax.set_ylim(0, 1.02)
    ax.set_xlim(left=0)
    ax.set_xlabel("time (treated times divided by the estimated ratio)" if scaled else "time")
    ax.set_ylabel("survival (Kaplan-Meier)")
    ax.set_title(f"{test}: does one time ratio carry {control_label} onto {treated_label}?\n{note}",
                 fontsize="medium")
    if result.strata:
        ax.text(0.02, 0.02, "each curve pools the strata; the estimate is the stratified one",
                transform=ax.transAxes, fontsize="small")
    ax.legend(loc="upper right", fontsize="small", frameon=False)
    return ax
