# Writes inputs.csv (the samples) and survfit.csv (survival::survfit's
# Kaplan-Meier estimate of each, 17 significant digits), the fixture of
# tests/statistic/kaplan_meier_test.cpp. Run here: Rscript survfit_fixture.R
suppressMessages(library(survival))
lung2 <- lung
lung2$status <- lung2$status - 1
# Ties of events with events and of events with censorings, and a last time censored.
hand <- data.frame(time = c(1, 2, 2, 2, 3, 3, 5, 8, 8, 9), status = c(1, 1, 1, 0, 0, 0, 1, 1, 0, 0))
sets <- list(aml_maintained = aml[aml$x == "Maintained", c("time", "status")],
             aml_nonmaintained = aml[aml$x == "Nonmaintained", c("time", "status")],
             lung_female = lung2[lung2$sex == 2, c("time", "status")],
             lung_male = lung2[lung2$sex == 1, c("time", "status")],
             ties_hand = hand)
inputs <- do.call(rbind, lapply(names(sets), function(n) data.frame(case = n, sets[[n]])))
write.csv(inputs, "inputs.csv", row.names = FALSE, quote = FALSE)
out <- do.call(rbind, lapply(names(sets), function(n) {
  f <- survfit(Surv(time, status) ~ 1, data = sets[[n]])
  data.frame(case = n, time = f$time, n_risk = f$n.risk, n_event = f$n.event, n_censor = f$n.censor,
             surv = sprintf("%.17g", f$surv))
}))
write.csv(out, "survfit.csv", row.names = FALSE, quote = FALSE)
