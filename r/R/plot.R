# The distribution functions against the effect, one panel per test. The axis is
# log(1 + effect/100), that is minus the shift, so the whole grid fits however
# far the bracket reaches; its labels are effects in percent.

plot.wlrci <- function(x, test = x$tests, ...) {
  curve <- wlrci_curve(x, test)
  if (length(test) > 1L) {
    old <- par(mfrow = grDevices::n2mfrow(length(test)))
    on.exit(par(old))
  }
  for (code in test) plot_one_test(x, curve[curve$test == code, ], code, ...)
  invisible(x)
}

effect_ticks <- c(-99.99, -99.9, -99, -95, -90, -75, -50, 0, 100, 300, 1000, 3000, 1e4, 3e4, 1e5, 1e6, 1e7)

plot_one_test <- function(x, g, code, main = NULL, ...) {
  u <- -g$shift
  if (is.null(main)) main <- sprintf("%s: %s = %s against %s", code, x$group$variable, x$group$treated,
                                     paste(x$group$control, collapse = ""))
  rows <- x$table[x$table$test == code, ]
  low <- -0.04 * (nrow(rows) + 2)
  plot(range(u), c(low, 1), type = "n", xaxt = "n", yaxt = "n", xlab = "effect (%)",
       ylab = "distribution function", main = main, ...)
  levels <- c(0.025, 0.25, 0.5, 0.75, 0.975)
  axis(2, at = levels, labels = format(levels, drop0trailing = TRUE), las = 1, cex.axis = 0.7)
  at <- log1p(effect_ticks / 100)
  keep <- at >= min(u) & at <= max(u)
  axis(1, at = at[keep], labels = format(effect_ticks[keep], scientific = FALSE, drop0trailing = TRUE, trim = TRUE))
  abline(h = c(0.025, 0.975), lty = 2, col = "grey50")
  abline(h = 0.5, lty = 3, col = "grey80")
  colours <- c(normal = "blue", saddlepoint = "red", exact = "darkgreen")
  lines(u, g$normal_cdf, col = colours[["normal"]])
  lines(u, g$saddle_cdf, col = colours[["saddlepoint"]])
  drawn <- c("normal", "saddlepoint")
  # The exact values exist where they were computed: joined through those shifts,
  # each one marked where there are few.
  exact <- !is.na(g$exact_cdf)
  if (any(exact)) {
    lines(u[exact], g$exact_cdf[exact], col = colours[["exact"]], type = if (sum(exact) < 100) "o" else "l",
          pch = 20, cex = 0.5)
    drawn <- c(drawn, "exact")
  }

  # The intervals below the curves, clipped at the grid's ends where a side is open.
  y <- -0.04 - 0.04 * (seq_len(nrow(rows)) - 1)
  for (i in seq_len(nrow(rows))) {
    ends <- -c(rows$from_shift[i], rows$to_shift[i])
    if (anyNA(ends)) next
    ends <- pmin(pmax(ends, min(u)), max(u))
    regular <- rows$interval[i] == "regular"
    segments(ends[1], y[i], ends[2], y[i], col = colours[[rows$approximation[i]]], lwd = if (regular) 3 else 1.5,
             lty = if (regular) 1 else 2)
  }
  legend("topright", legend = c(drawn, "regular interval", "conservative interval"),
         col = c(colours[drawn], "black", "black"), lty = c(rep(1, length(drawn)), 1, 2),
         lwd = c(rep(1, length(drawn)), 3, 1.5), bty = "n", cex = 0.75)
}
