# The pictures: plot() to a PNG file, what it draws (read back from the
# device's display list), its zoom and ticks, graphical parameters passed
# through, and the Kaplan-Meier model check against survival::survfit.
library(wlrci)
# The two approximations (exact = NA would add the exact method where it is cheap).

# The graphics calls a plot makes, by name, with their arguments.
drawn <- function(expr) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 800, height = 600)
  grDevices::dev.control("enable")
  expr
  recorded <- grDevices::recordPlot()
  grDevices::dev.off()
  calls <- lapply(recorded[[1]], function(e) e[[2]])
  names(calls) <- vapply(calls, function(call) {
    f <- call[[1]]
    if (is.list(f) && !is.null(f$name)) f$name else ""
  }, "")
  list(calls = calls, file = file)
}

fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2, exact = FALSE)

# A PNG file is written, one panel per test, and the user's labels are taken.
picture <- drawn(plot(fit, xlab = "effect", main = "aml", ylab = "F", cex.axis = 0.9, las = 1))
expect_identical(readBin(picture$file, "raw", 8L), as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
titles <- picture$calls[names(picture$calls) == "C_title"]
expect_identical(length(titles), 2L)
expect_true(all(vapply(titles, function(t) identical(t[[2]], "aml") && identical(t[[4]], "effect"), TRUE)))

# A line at effect 0, the estimates, and an open side drawn as an arrow to the edge.
open_above <- read.csv(system.file("tinytest", "print", "open_above.csv", package = "wlrci"))
open_fit <- wlrci(Surv(time, status) ~ group, data = open_above, test = "lgr", treated = 1, threads = 2, exact = FALSE)
calls <- drawn(plot(open_fit))$calls
lines_at <- calls[names(calls) == "C_abline"]
expect_true(any(vapply(lines_at, function(a) identical(a$v, 0) || identical(a[[5]], 0), TRUE)))
arrows <- calls[names(calls) == "C_arrows"]
expect_identical(length(arrows), 1L)  # one precise interval open above
curve <- wlrci_curve(open_fit)
expect_true(all(vapply(arrows, function(a) a[[4]], 1) == max(-curve$shift)))
ring_at <- Filter(function(p) identical(p[[2]]$y, 0.5), calls[names(calls) == "C_plotXY"])
expect_true(length(ring_at) >= 2L)

# Ticks that follow xlim, on either scale; no tick reads -0.
axis_labels <- function(calls) {
  sides <- calls[names(calls) == "C_axis"]
  unname(unlist(lapply(Filter(function(a) identical(a[[2]], 1), sides), function(a) a[[4]])))
}
expect_identical(axis_labels(drawn(plot(fit, test = "lgr", xlim = c(-50, 400), scale = "percent"))$calls),
                 c("-50", "0", "100", "400"))
expect_identical(axis_labels(drawn(plot(fit, test = "lgr", xlim = c(0.5, 3), scale = "ratio"))$calls),
                 c("0.5", "1", "2"))
narrow <- wlrci:::axis_ticks(log1p(-0.03), log1p(0.04), "percent")
expect_true(0 %in% narrow && all(narrow >= -3 & narrow <= 4))
expect_identical(1 / narrow[narrow == 0], Inf)  # a positive zero
expect_error(plot(fit, xlim = c(-200, 10), scale = "percent"), "'xlim' must be two different effects above -100")
expect_error(plot(fit, xlim = c(-1, 10)), "'xlim' must be two different time ratios above 0")

# The levels drawn are the fit's own: 0.025 and 0.975 at 95% two-sided, 0.9
# alone for a 90% lower bound, said above the panel.
levels_of <- function(calls) {
  at <- Filter(function(a) !is.null(a[[4]]) && identical(a[[8]], 2), calls[names(calls) == "C_abline"])  # lty = 2
  sort(unname(unlist(lapply(at, function(a) a[[4]]))))
}
expect_equal(levels_of(drawn(plot(fit, test = "lgr"))$calls), c(0.025, 0.975))
greater <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2,
                 exact = FALSE, conf.level = 0.9, alternative = "greater")
calls <- drawn(plot(greater))$calls
expect_equal(levels_of(calls), 0.9)
said <- unlist(lapply(calls[names(calls) == "C_mtext"], function(m) m[[2]]))
expect_true("precise 90% lower bound (one-sided)" %in% said)

# Zoomed to where the functions rise: on lung the grid runs from -2 to 1 in the
# shift, the picture over a small part of it holding every end and estimate.
lung_fit <- wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", treated = 2, threads = 2, exact = FALSE)
g <- wlrci_curve(lung_fit)
shown <- wlrci:::shown_range(lung_fit, g[order(g$shift), ], "lgr")
rows <- lung_fit$table
marks <- -c(rows$from_shift, rows$to_shift, rows$estimate_shift)
expect_true(diff(shown) < 0.5 * diff(range(g$shift)))
expect_true(all(marks >= shown[1] & marks <= shown[2]))
outside <- g[-g$shift < shown[1] | -g$shift > shown[2], ]
expect_true(all(pmin(outside$normal_cdf, 1 - outside$normal_cdf) <= 0.001))

# The model check: the library's Kaplan-Meier estimate is survfit's.
for (group in c("Maintained", "Nonmaintained")) {
  d <- aml[aml$x == group, ]
  ours <- wlrci:::km_steps(d$time, d$status)
  theirs <- survfit(Surv(time, status) ~ 1, data = d)
  expect_identical(ours$time, theirs$time, info = group)
  expect_identical(ours$n.risk, theirs$n.risk, info = group)
  expect_identical(ours$n.censor, theirs$n.censor, info = group)
  expect_equal(ours$surv, theirs$surv, tolerance = 1e-14, info = group)
}
# plot(type = "km") draws the control curve, the treated one as observed and
# with its times divided by the estimate's time ratio, and says which estimate.
calls <- drawn(plot(fit, test = "lgr", type = "km", xlab = "days"))$calls
steps <- calls[names(calls) == "C_plotXY"]
step_x <- lapply(Filter(function(p) identical(p[[3]], "s"), steps), function(p) p[[2]]$x)
# The method read first (censored aml: the normal one) gives the estimate drawn.
first <- fit$facts$first_interval[fit$facts$test == "lgr"]
ratio <- exp(-fit$table$estimate_shift[fit$table$test == "lgr" & fit$table$approximation == first &
                                       fit$table$interval == "precise"])
treated <- aml$time[aml$x == "Maintained"]
expect_identical(length(step_x), 3L)
expect_true(any(vapply(step_x, function(x) isTRUE(all.equal(x, c(0, sort(unique(treated)) / ratio))), TRUE)))
expect_true(any(vapply(step_x, function(x) isTRUE(all.equal(x, c(0, sort(unique(treated))))), TRUE)))
said <- unlist(lapply(calls[names(calls) == "C_mtext"], function(m) m[[2]]))
expect_true(any(grepl(sprintf("divided by %.4g, the lgr %s estimate of the time ratio", ratio, first), said)))
expect_true(any(vapply(calls[names(calls) == "C_title"], function(t) identical(t[[4]], "days"), TRUE)))
expect_error(plot(fit, type = "km", method = "exact"), "no exact method for test lgr.*exact = TRUE")
expect_error(plot(fit, type = "km", method = "median"), "'method' must be")
refused <- suppressWarnings(wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", treated = 2, exact = TRUE,
                                  threads = 2))
# A refused method: the curves as observed, a short subtitle, the reason in a
# warning, and an x label that claims no division.
expect_warning(calls <- drawn(plot(refused, type = "km", method = "exact"))$calls, "lgr exact: no estimate: n = 228")
said <- unlist(lapply(calls[names(calls) == "C_mtext"], function(m) m[[2]]))
expect_true("no lgr exact estimate: the treated curve as observed only" %in% said)
expect_true(any(vapply(calls[names(calls) == "C_title"], function(t) identical(t[[4]], "time"), TRUE)))
