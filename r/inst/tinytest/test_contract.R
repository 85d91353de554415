# The library's contract in R's words: the whole-number options take the ranges
# of the library's option table (as the command line does, with 0 for R's
# defaults), and a refusal is an error of class wlrci_<reason>.
library(wlrci)
fit_with <- function(...) {
  wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", exact = FALSE, ...)
}

expect_error(fit_with(check = 2^60), "'check' must be a number of relabellings in 1..1000000000 (or 0: none); not",
             fixed = TRUE)
expect_error(fit_with(check = 2.5), "not 2.5", fixed = TRUE)
expect_error(fit_with(threads = 1e9), "'threads' must be a thread count in 1..1024 (or 0: every core)", fixed = TRUE)
expect_error(fit_with(seed = -1), "'seed' must be a seed in 0..18446744073709551615; not -1", fixed = TRUE)
expect_error(fit_with(seed = 2^64), "'seed' must be a seed", fixed = TRUE)
# 2^60 is a whole number and a seed.
expect_silent(fit_with(threads = 2, check = 50, seed = 2^60))

# Each refusal's reason as the error's class.
classes <- function(expr) tryCatch({ expr; character(0) }, error = function(e) class(e))
bad_time <- aml
bad_time$time[3] <- -1
expect_true("wlrci_bad_time" %in% classes(wlrci(Surv(time, status) ~ x, data = bad_time, treated = "Maintained")))
one_group <- aml[aml$x == "Maintained", ]
one_group$x <- factor(as.character(one_group$x))
expect_true("wlrci_one_group" %in% classes(wlrci(Surv(time, status) ~ x, data = one_group)))
expect_true("wlrci_error" %in% classes(wlrci(Surv(time, status) ~ x, data = bad_time, treated = "Maintained")))
