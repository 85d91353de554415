# The method to read first follows the data: with censoring (aml) the normal
# interval and the exact p-value, without it (aml's times, all events) the exact
# interval; print says which and why, confint gives it by default, and the
# conventional exact p-value is at least the mid-p one.
library(wlrci)
library(survival)

fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", exact = TRUE, threads = 2)
expect_identical(fit$facts$first_interval, "normal")
expect_identical(fit$facts$first_p_value, "exact")
expect_identical(rownames(confint(fit)), "lgr normal")
expect_identical(confint(fit), confint(fit, "lgr normal"))
shown <- paste(capture.output(print(fit)), collapse = " ")
expect_true(grepl("lgr: read first: the normal interval (censoring:", shown, fixed = TRUE))

events <- transform(aml, status = 1)
all_events <- wlrci(Surv(time, status) ~ x, data = events, test = "lgr,ghn", treated = "Maintained", exact = TRUE,
                    threads = 2)
expect_identical(all_events$facts$first_interval, c("exact", "exact"))
expect_identical(rownames(confint(all_events)), c("lgr exact", "ghn exact"))
expect_identical(nrow(confint(all_events, method = "all")), 6L)

conventional <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", exact = TRUE,
                      threads = 2, exact_p = "conventional")
p <- function(f) f$table$p_value[f$table$approximation == "exact" & f$table$interval == "regular"]
expect_true(p(conventional) > p(fit))
expect_identical(conventional$facts$exact_p, "conventional")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, exact_p = "exact"), "should be one of")
