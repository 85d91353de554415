# The distribution functions against the effect, one panel per test, zoomed as
# the command line's picture is to where the functions rise; or, with
# type = "km", the model check of km.R. The axis is u = log(1 + effect/100),
# minus the shift, labelled as effects in percent or as time ratios; xlim is
# given on the labels' scale.

plot.wlrci <- function(x, test = x$tests, type = c("cdf", "km"), method = NULL,
                       scale = c("ratio", "percent"), xlim = NULL, ...) {
  type <- match.arg(type)
  scale <- match.arg(scale)
  test <- result_tests(x, test)
  unknown <- setdiff(test, x$tests)
  if (length(unknown)) stop("no test ", paste(unknown, collapse = ", "), " in this result", call. = FALSE)
  if (length(test) > 1L) {
    old <- par(mfrow = grDevices::n2mfrow(length(test)))
    on.exit(par(old))
  }
  if (type == "km") {
    for (code in test) plot_km(x, code, if (is.null(method)) first_method(x, code) else method, xlim = xlim, ...)
    return(invisible(x))
  }
  curve <- wlrci_curve(x, test)
  for (code in test) plot_one_test(x, curve[curve$test == code, ], code, scale, xlim, ...)
  invisible(x)
}

# Each method's look, chosen so that curves lying on each other stay apart: the
# saddlepoint broad and pale under the exact one, which is dashed, the normal thin.
method_style <- list(
  normal = list(col = "#1f5fa8", lwd = 1.5, lty = 1),
  saddlepoint = list(col = grDevices::adjustcolor("#d2461e", alpha.f = 0.55), lwd = 4.5, lty = 1),
  exact = list(col = "#2a8a3a", lwd = 1.5, lty = 2)
)
method_colour <- c(normal = "#1f5fa8", saddlepoint = "#d2461e", exact = "#2a8a3a")

# Where a function lies strictly between these, the grid is worth showing.
flat_below <- 0.001
flat_above <- 0.999

# The grid points shown: where some function rises or an interval ends or an
# estimate lies, widened by a fifth of that span on each side (the command
# line's rule), as a range of u.
shown_range <- function(x, g, code) {
  cdfs <- cbind(g$normal_cdf, g$saddle_cdf, g$exact_cdf)
  rising <- which(rowSums(!is.na(cdfs) & cdfs > flat_below & cdfs < flat_above) > 0)
  rows <- x$table[x$table$test == code, ]
  marks <- c(rows$from_shift[rows$from_end == "crossing"], rows$to_shift[rows$to_end == "crossing"],
             rows$estimate_shift)
  marks <- marks[is.finite(marks)]
  at <- vapply(marks, function(s) which(g$shift >= s)[1L], 1L)
  taken <- c(rising, at[!is.na(at)])
  if (length(taken) < 2L || min(taken) == max(taken)) return(range(-g$shift))
  pad <- (max(taken) - min(taken)) %/% 5L + 1L
  first <- max(1L, min(taken) - pad)
  last <- min(nrow(g), max(taken) + pad)
  range(-g$shift[first:last])
}

# Tick values on the labels' scale for u in [lo, hi]: 1, 2 and 5 times the powers
# of ten in the time ratio (fewer powers over a wide range), and over a range
# too narrow for three of them evenly spaced values 1, 2 or 5 times a power of
# ten apart, on the scale shown.
axis_ticks <- function(lo, hi, scale) {
  on_scale <- function(ratio) if (scale == "ratio") ratio else (ratio - 1) * 100
  powers <- function(multipliers, every) {
    e <- seq(floor(lo / log(10)) - 1, ceiling(hi / log(10)) + 1)
    e <- e[e %% every == 0]
    r <- as.vector(outer(multipliers, 10^e))
    sort(r[log(r) >= lo & log(r) <= hi])
  }
  r <- powers(c(1, 2, 5), 1)
  if (length(r) >= 3L) {
    every <- 1
    while (length(r) > 12L) {
      r <- powers(1, every)
      every <- every + 1
    }
    return(on_scale(r))
  }
  low <- on_scale(exp(lo))
  high <- on_scale(exp(hi))
  magnitude <- 10^floor(log10((high - low) / 6))
  step <- magnitude * c(1, 2, 5, 10)
  step <- step[which((high - low) / step <= 8)[1L]]
  ticks <- seq(ceiling(low / step), floor(high / step)) * step
  ticks[abs(ticks) < step * 1e-9] <- 0  # a tick at no effect reads 0, not -0 or 1e-17
  ticks
}

# The values of the distribution function beyond which a shift is rejected:
# (1 -+ L) / 2 two-sided, 1 - L for "less" (an upper bound), L for "greater".
rejection_levels <- function(level, side) {
  switch(side, two.sided = c((1 - level) / 2, (1 + level) / 2), less = 1 - level, greater = level)
}

# The method to read first: the library's choice by the data (first_interval),
# else the exact one where it was computed, else the saddlepoint.
first_method <- function(x, code) {
  first <- x$facts$first_interval[x$facts$test == code]
  if (length(first) == 1L && !is.na(first) && nzchar(first)) return(first)
  m <- x$methods[x$methods$test == code, ]
  if (any(m$approximation == "exact" & m$computed)) "exact" else "saddlepoint"
}

to_u <- function(v, scale) if (scale == "ratio") log(v) else log1p(v / 100)

plot_one_test <- function(x, g, code, scale, xlim, ...) {
  g <- g[order(g$shift), ]
  u <- -g$shift
  rows <- x$table[x$table$test == code, ]
  m <- x$methods[x$methods$test == code, ]
  drawn <- m$approximation[m$computed]
  range_u <- if (is.null(xlim)) shown_range(x, g, code) else suppressWarnings(to_u(xlim, scale))
  if (length(range_u) != 2L || !all(is.finite(range_u)) || range_u[1] == range_u[2]) {
    stop("'xlim' must be two different ", if (scale == "ratio") "time ratios above 0" else "effects above -100 (%)",
         call. = FALSE)
  }
  range_u <- sort(range_u)
  low <- -0.04 * (nrow(rows[rows$approximation %in% drawn & rows$interval == "precise", ]) + 2)
  level <- fit_level(x)
  side <- fit_side(x)
  beyond <- rejection_levels(level, side)
  defaults <- list(main = sprintf("%s: %s = %s against %s", code, x$group$variable, x$group$treated,
                                  paste(x$group$control, collapse = "")),
                   xlab = if (scale == "ratio") "time ratio, treated / control (log scale)"
                          else "effect (%), on a log scale of 1 + effect/100",
                   ylab = "distribution function")
  args <- utils::modifyList(c(list(x = range_u, y = c(low, 1), type = "n", xaxt = "n", yaxt = "n",
                                   xlim = range_u, ylim = c(low, 1)), defaults), list(...))
  do.call(plot, args)
  # 0 to 1 on the left; the two levels on the right, where they do not crowd 0 and 1.
  axis(2, at = c(0, 0.25, 0.5, 0.75, 1), labels = c("0", "0.25", "0.5", "0.75", "1"), las = 1, cex.axis = 0.8)
  axis(4, at = beyond, labels = format(beyond, trim = TRUE), las = 1, cex.axis = 0.7, tick = FALSE, line = -0.6)
  graphics::mtext(sprintf("precise %s%% %s", format(100 * level, trim = TRUE, digits = 4),
                          switch(side, two.sided = "interval", less = "upper bound (one-sided)",
                                 greater = "lower bound (one-sided)")), side = 3, line = 0.3, cex = 0.75)
  ticks <- axis_ticks(range_u[1], range_u[2], scale)
  axis(1, at = to_u(ticks, scale), labels = format(ticks, scientific = FALSE, drop0trailing = TRUE, trim = TRUE))
  abline(h = beyond, lty = 2, col = "grey50")
  abline(h = 0.5, lty = 3, col = "grey70")
  abline(v = 0, col = "grey25")  # no effect, where the p-value is read
  columns <- c(normal = "normal_cdf", saddlepoint = "saddle_cdf", exact = "exact_cdf")
  for (method in drawn) {
    s <- method_style[[method]]
    y <- g[[columns[[method]]]]
    # The exact values exist where they were computed: joined through those shifts.
    keep <- if (method == "exact") !is.na(y) else rep(TRUE, length(y))
    lines(u[keep], y[keep], col = s$col, lwd = s$lwd, lty = s$lty)
  }
  # Each estimate: a ring on the 0.5 level.
  for (method in drawn) {
    e <- rows$estimate_shift[rows$approximation == method][1L]
    if (is.finite(e)) graphics::points(-e, 0.5, pch = 21, bg = "white", col = method_colour[[method]],
                                       cex = 1.3, lwd = 2)
  }

  # The intervals below the curves; an open side runs to the edge as an arrow,
  # an end beyond the range shown runs to the edge without one.
  # The precise intervals (ends at the change points).
  shown <- rows[rows$approximation %in% drawn & rows$interval == "precise", ]
  y <- -0.04 - 0.04 * (seq_len(nrow(shown)) - 1)
  for (i in seq_len(nrow(shown))) {
    ends <- -c(shown$from_shift[i], shown$to_shift[i])
    if (anyNA(ends)) next
    clipped <- pmin(pmax(ends, range_u[1]), range_u[2])
    colour <- method_colour[[shown$approximation[i]]]
    segments(clipped[1], y[i], clipped[2], y[i], col = colour, lwd = 3, lty = 1)
    open <- c(shown$from_end[i], shown$to_end[i]) == "open"
    for (k in 1:2) {
      if (open[k]) {
        graphics::arrows(mean(clipped), y[i], clipped[k], y[i], length = 0.08, col = colour, lwd = 1.5)
      } else if (ends[k] == clipped[k]) {
        segments(ends[k], y[i] - 0.012, ends[k], y[i] + 0.012, col = colour, lwd = 1.5)
      }
    }
  }
  styles <- method_style[drawn]
  legend("topright", legend = c(drawn, "estimate", "interval"),
         col = c(vapply(styles, `[[`, "", "col"), "grey25", "black"),
         lty = c(vapply(styles, `[[`, 1, "lty"), NA, 1), lwd = c(vapply(styles, `[[`, 1, "lwd"), 2, 3),
         pch = c(rep(NA, length(drawn)), 21, NA), pt.bg = "white", bty = "n", cex = 0.75)
}
