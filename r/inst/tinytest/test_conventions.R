# R's conventions: coef, nobs, confint by test or name, broom's tidy and glance,
# numeric groups, control = for a third group, and the warning for a method
# that was refused. Values are checked against the CSV columns they come from,
# against the same data coded another way, and against the command line's
# numbers on colon (README).
library(wlrci)
# The two approximations (exact = NA would add the exact method where it is cheap).

fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2, exact = FALSE)
regular <- fit$table[fit$table$interval == "regular", ]
names <- paste(regular$test, regular$approximation)

# coef: the estimates by name, in percent or as time ratios exp(-shift) = 1 + percent/100.
expect_identical(coef(fit), setNames(regular$estimate_percent, names))
expect_identical(coef(fit, scale = "ratio"), setNames(exp(-regular$estimate_shift), names))
expect_equal(unname(coef(fit, scale = "ratio")), 1 + regular$estimate_percent / 100, tolerance = 1e-13)
expect_error(coef(fit, scale = "log"), "arg")
expect_identical(nobs(fit), 23L)

# confint: parm as test codes, as coef's names or as positions; on either scale.
expect_identical(rownames(confint(fit, "gwl")), c("gwl normal", "gwl saddlepoint"))
expect_identical(confint(fit, "lgr saddlepoint"), confint(fit, method = "all")[2, , drop = FALSE])
expect_identical(confint(fit, c(1, 4)), confint(fit, method = "all")[c(1, 4), ])
expect_identical(unname(confint(fit, method = "all", scale = "ratio")), unname(exp(-cbind(regular$from_shift, regular$to_shift))))
expect_error(confint(fit, "flh"), "no test or method 'flh'.*lgr normal")
expect_error(confint(fit, 5), "within 1..4")
# Another level computed on demand: 0.9 inside 0.95 inside 0.99, with its
# quantile names, and the same ends as a fit made at that level.
ci90 <- confint(fit, method = "all", level = 0.9)
ci99 <- confint(fit, method = "all", level = 0.99)
expect_identical(colnames(ci90), c("5 %", "95 %"))
expect_true(all(ci99[, 1] <= confint(fit, method = "all")[, 1] & confint(fit, method = "all")[, 1] <= ci90[, 1]))
expect_true(all(ci90[, 2] <= confint(fit, method = "all")[, 2] & confint(fit, method = "all")[, 2] <= ci99[, 2]))
fit90 <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2,
               exact = FALSE, conf.level = 0.9)
expect_identical(confint(fit90, method = "all"), ci90)
expect_identical(confint(fit90, method = "all", level = 0.95), confint(fit, method = "all"))
expect_error(confint(fit, method = "all", level = 1.5), "between 0 and 1")
# One-sided: the two p-values of the normal method sum to 1, the open side open.
less <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2,
              exact = FALSE, alternative = "less")
greater <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2,
                 exact = FALSE, alternative = "greater")
p_of <- function(f) f$table$p_value[f$table$approximation == "normal"][1]
expect_equal(p_of(less) + p_of(greater), 1, tolerance = 1e-14)
expect_true(all(greater$table$to_end == "open"))
expect_identical(colnames(confint(greater, method = "all")), c("5 %", "100 %"))

# An open end: -100 % / Inf as percent, 0 / Inf as a time ratio.
open_above <- read.csv(system.file("tinytest", "print", "open_above.csv", package = "wlrci"))
open_fit <- wlrci(Surv(time, status) ~ group, data = open_above, test = "lgr", treated = 1, threads = 2, exact = FALSE)
expect_identical(unname(confint(open_fit, "lgr saddlepoint")[, 2]), Inf)
expect_identical(unname(confint(open_fit, "lgr saddlepoint", scale = "ratio")[, 2]), Inf)
open_below <- read.csv(system.file("tinytest", "print", "open_below.csv", package = "wlrci"))
below_fit <- wlrci(Surv(time, status) ~ group, data = open_below, test = "lgr", treated = 1, threads = 2, exact = FALSE)
lower <- confint(below_fit, method = "all", scale = "ratio")[, 1]
expect_true(any(lower == 0))
expect_identical(confint(below_fit, method = "all")[lower == 0, 1], rep(-100, sum(lower == 0)), info = "open below")

# broom: one row per test and method, with the columns every tidier has.
if (requireNamespace("broom", quietly = TRUE)) {
  tidied <- as.data.frame(broom::tidy(fit))
  expect_identical(names(tidied), c("test", "method", "estimate", "conf.low", "conf.high", "p.value"))
  expect_identical(paste(tidied$test, tidied$method), names)
  expect_identical(tidied$estimate, regular$estimate_percent)
  expect_identical(tidied$conf.low, regular$from_percent)
  expect_identical(tidied$conf.high, regular$to_percent)
  expect_identical(tidied$p.value, regular$p_value)
  ratio <- as.data.frame(broom::tidy(fit, scale = "ratio"))
  expect_identical(ratio$estimate, unname(coef(fit, scale = "ratio")))
  expect_identical(unname(cbind(ratio$conf.low, ratio$conf.high)), unname(confint(fit, method = "all", scale = "ratio")))
  expect_identical(ratio$p.value, tidied$p.value)
  conservative <- as.data.frame(broom::tidy(fit, type = "conservative"))
  expect_identical(conservative$conf.low, fit$table$from_percent[fit$table$interval == "conservative"])
  expect_identical(names(broom::tidy(fit, conf.int = FALSE)), c("test", "method", "estimate", "p.value"))
  expect_identical(unname(as.matrix(as.data.frame(broom::tidy(fit, conf.level = 0.9))[c("conf.low", "conf.high")])),
                   unname(confint(fit, method = "all", level = 0.9)))
  expect_identical(as.data.frame(broom::glance(fit)),
                   data.frame(nobs = 23L, n.treated = 11L, n.control = 12L, events = 18L, strata = 1L, tests = 2L))
}

# Numeric groups: lung's sex (1 male, 2 female) with treated = 2, however the 2
# is written, gives the numbers of the same groups as a factor.
as_factor <- transform(lung, sex = factor(sex, levels = 1:2, labels = c("male", "female")))
by_factor <- wlrci(Surv(time, status) ~ sex, data = as_factor, test = "lgr", treated = "female", threads = 2)
for (treated in list(2, 2L, "2", "2.0")) {
  by_number <- wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", treated = treated, threads = 2)
  expect_identical(by_number$table, by_factor$table, info = paste("treated =", treated))
  expect_identical(by_number$group$treated, "2")
}
expect_identical(nobs(by_factor), 228L)
# The command line's lung table (README): women's times 50.00523 % longer.
expect_equal(unname(coef(by_factor)), c(50.00523, 50.00523), tolerance = 1e-7)
expect_message(wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", threads = 2), "treated group sex = 2")
expect_error(wlrci(Surv(time, status) ~ sex, data = lung, treated = 3), "'treated' must name one of the groups of 'sex': 1, 2")

# control =: the rows of a third group are left out before anything else, strata
# included: the same numbers as the two groups' rows alone.
colon2 <- colon[colon$etype == 2, ]
three_arms <- wlrci(Surv(time, status) ~ rx + strata(extent), data = colon2, test = "lgr", treated = "Lev+5FU",
                    control = "Obs", threads = 2)
two_arms <- wlrci(Surv(time, status) ~ rx + strata(extent), data = droplevels(colon2[colon2$rx != "Lev", ]),
                  test = "lgr", treated = "Lev+5FU", threads = 2)
expect_identical(three_arms$table, two_arms$table)
expect_identical(nobs(three_arms), 619L)
expect_identical(three_arms$group$left_out, 310L)
expect_true(grepl("304 treated (rx = Lev+5FU; 123 events, 181 censored), 315 control (rx = Obs; 168 events, 147 censored) (310 in further groups left out)",
                  paste(trimws(capture.output(print(three_arms))[1:3]), collapse = " "), fixed = TRUE))
# The command line's numbers (README: --strata extent on examples/colon/colon.csv).
expect_equal(unname(coef(three_arms)), c(62.66131, 62.66131), tolerance = 1e-7)
expect_equal(unname(confint(three_arms, method = "all")[2, ]), c(18.64907, 121.66565), tolerance = 1e-7)
if (requireNamespace("broom", quietly = TRUE)) {
  expect_identical(broom::glance(three_arms)$strata, 4L)
}
# control alone is enough with two groups; with three both must be named.
expect_identical(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", control = "Nonmaintained",
                       threads = 2)$group$treated, "Maintained")
expect_error(wlrci(Surv(time, status) ~ rx, data = colon2, treated = "Obs"),
             "3 groups \\(Obs, Lev, Lev\\+5FU\\) of 315, 310, and 304 records.*control =")
expect_error(wlrci(Surv(time, status) ~ rx, data = colon2, treated = "Obs", control = "Obs"), "the same group")
expect_error(wlrci(Surv(time, status) ~ rx, data = colon2, treated = "Obs", control = "none"), "'control' must name")

# A method asked for and refused: a warning, and it has no rows.
expect_warning(refused <- wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", treated = 2, exact = TRUE,
                                threads = 2),
               "lgr exact: not computed \\(no rows\\): n = 228")
expect_identical(names(coef(refused)), c("lgr normal", "lgr saddlepoint"))
expect_false(any(refused$table$approximation == "exact"))
# Left out by exact = NA: no warning, no rows, one line for the run under the table.
expect_silent(auto <- wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr,flh", treated = 2, threads = 2))
expect_false(any(auto$table$approximation == "exact"))
expect_identical(length(grep("not computed", auto$lines)), 1L)
expect_identical(length(grep("^exact: not computed by exact = NA: n = 228 ", auto$lines)), 1L)
expect_silent(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", exact = TRUE,
                    threads = 2))

# Another level on demand for fh: fh(1,0) is flh, at 0.9 as at 0.95.
fh10 <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", test = "fh", rho = 1, exact = FALSE)
flh <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", test = "flh", exact = FALSE)
expect_equal(unname(confint(fh10, method = "all", level = 0.9)), unname(confint(flh, method = "all", level = 0.9)))
expect_true(all(is.finite(confint(fh10, method = "all", level = 0.9))))
