# R's conventions: coef, nobs, confint by test or name, broom's tidy and glance,
# numeric groups, control = for a third group, and the warning for a method
# that was refused. Values are checked against the CSV columns they come from,
# against the same data coded another way, and against the command line's
# numbers on colon (docs/command-line.md).
library(wlrci)
# The two approximations (exact = NA would add the exact method where it is cheap).

fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2, exact = FALSE)
precise <- fit$table[fit$table$interval == "precise", ]
regular <- fit$table[fit$table$interval == "regular", ]
names <- paste(precise$test, precise$approximation)

# coef: the precise estimates by name, as time ratios exp(-shift) (the default,
# as print shows them), their logs -shift, or in percent.
expect_identical(coef(fit), setNames(exp(-precise$estimate_shift), names))
expect_identical(coef(fit, scale = "log"), setNames(-precise$estimate_shift, names))
expect_equal(unname(coef(fit, scale = "percent")), precise$estimate_percent, tolerance = 1e-13)
expect_error(coef(fit, scale = "hazard"), "arg")
expect_identical(nobs(fit), 23L)

# confint: parm as test codes, as coef's names or as positions; precise ends by
# default, the grid's on request, on every scale.
expect_identical(rownames(confint(fit, "gwl")), c("gwl normal", "gwl saddlepoint"))
expect_identical(confint(fit, "lgr saddlepoint"), confint(fit, method = "all")[2, , drop = FALSE])
expect_identical(confint(fit, c(1, 4)), confint(fit, method = "all")[c(1, 4), ])
expect_identical(unname(confint(fit, method = "all")), unname(exp(-cbind(precise$from_shift, precise$to_shift))))
expect_identical(unname(confint(fit, method = "all", scale = "log")), unname(-cbind(precise$from_shift, precise$to_shift)))
expect_identical(unname(confint(fit, method = "all", type = "regular", scale = "percent")),
                 unname(cbind(regular$from_percent, regular$to_percent)))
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

# An open end: 0 / Inf as a time ratio, -100 % / Inf in percent, -Inf / Inf as a log.
open_above <- read.csv(system.file("tinytest", "print", "open_above.csv", package = "wlrci"))
open_fit <- wlrci(Surv(time, status) ~ group, data = open_above, test = "lgr", treated = 1, threads = 2, exact = FALSE)
expect_identical(unname(confint(open_fit, "lgr saddlepoint")[, 2]), Inf)
expect_identical(unname(confint(open_fit, "lgr saddlepoint", scale = "log")[, 2]), Inf)
open_below <- read.csv(system.file("tinytest", "print", "open_below.csv", package = "wlrci"))
below_fit <- wlrci(Surv(time, status) ~ group, data = open_below, test = "lgr", treated = 1, threads = 2, exact = FALSE)
lower <- confint(below_fit, method = "all")[, 1]
expect_true(any(lower == 0))
expect_identical(confint(below_fit, method = "all", scale = "percent")[lower == 0, 1], rep(-100, sum(lower == 0)), info = "open below")
expect_identical(confint(below_fit, method = "all", scale = "log")[lower == 0, 1], rep(-Inf, sum(lower == 0)), info = "open below")

# The standard error of the log time ratio: the normal method's precise
# two-sided interval's width on the log scale over 2 qnorm(0.975); vcov holds
# its square, NA where it is not defined (other methods, between tests).
se <- (precise$from_shift - precise$to_shift) / (2 * qnorm(0.975))
v <- vcov(fit)
expect_identical(dimnames(v), list(names, names))
expect_equal(unname(diag(v)), ifelse(precise$approximation == "normal", se^2, NA))
expect_true(all(is.na(v[row(v) != col(v)])))
expect_true(is.na(vcov(greater)["lgr normal", "lgr normal"]))  # one-sided: no width to read

# broom: one row per test and method, with the columns every tidier has;
# exponentiate = TRUE (the default) gives time ratios, FALSE their logs.
if (requireNamespace("broom", quietly = TRUE)) {
  tidied <- as.data.frame(broom::tidy(fit))
  expect_identical(names(tidied), c("test", "method", "estimate", "std.error", "conf.low", "conf.high", "p.value"))
  expect_identical(paste(tidied$test, tidied$method), names)
  expect_identical(tidied$estimate, unname(coef(fit)))
  expect_identical(unname(cbind(tidied$conf.low, tidied$conf.high)), unname(confint(fit, method = "all")))
  expect_identical(tidied$std.error, sqrt(unname(diag(v))))
  expect_identical(tidied$p.value, precise$p_value)
  logged <- as.data.frame(broom::tidy(fit, exponentiate = FALSE))
  expect_identical(logged$estimate, unname(coef(fit, scale = "log")))
  expect_identical(unname(cbind(logged$conf.low, logged$conf.high)), unname(confint(fit, method = "all", scale = "log")))
  expect_identical(logged$std.error, tidied$std.error)
  percent <- as.data.frame(broom::tidy(fit, scale = "percent", type = "regular"))
  expect_identical(percent$conf.low, regular$from_percent)
  expect_identical(names(broom::tidy(fit, conf.int = FALSE)), c("test", "method", "estimate", "std.error", "p.value"))
  expect_identical(unname(as.matrix(as.data.frame(broom::tidy(fit, conf.level = 0.9))[c("conf.low", "conf.high")])),
                   unname(confint(fit, method = "all", level = 0.9)))
  expect_error(broom::tidy(fit, exponentiate = NA), "'exponentiate' must be TRUE")
  expect_identical(as.data.frame(broom::glance(fit)),
                   data.frame(nobs = 23L, n.treated = 11L, n.control = 12L, events = 18L, strata = 1L, tests = 2L,
                              conf.level = 0.95, alternative = "two.sided"))
}

# As a model fit: format() is print's lines, model.frame() and terms() the
# formula's; no residuals or fitted values pretend to exist.
expect_identical(format(fit), capture.output(print(fit)))
expect_identical(dim(model.frame(fit)), c(23L, 2L))
expect_true(inherits(model.frame(fit)[[1]], "Surv"))
expect_identical(attr(terms(fit), "term.labels"), "x")
expect_error(residuals(fit), "no residuals")
expect_error(fitted(fit), "no fitted values")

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
# The command line's lung table (docs/command-line.md): women's times 50.00523 % longer (regular estimate).
grid_estimate <- function(f) f$table$estimate_percent[f$table$interval == "regular"]
expect_equal(grid_estimate(by_factor), c(50.00523, 50.00523), tolerance = 1e-7)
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
# The command line's numbers (docs/command-line.md: --strata extent on examples/colon/colon.csv).
expect_equal(grid_estimate(three_arms), c(62.66131, 62.66131), tolerance = 1e-7)
expect_equal(unname(confint(three_arms, method = "all", type = "regular", scale = "percent")[2, ]), c(18.64907, 121.66565),
             tolerance = 1e-7)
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

# summary() says the fit's own level and side over rows that hold them.
greater90 <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2,
                   exact = FALSE, conf.level = 0.9, alternative = "greater")
said <- paste(capture.output(summary(greater90)), collapse = " ")
expect_true(grepl("the precise one-sided 90% lower bound (R > 1), and the one-sided p-value", gsub(" +", " ", said),
                  fixed = TRUE))
expect_false(grepl("95%|two-sided", said))
expect_identical(summary(greater90)$methods$upper_end, c("open", "open"))
expect_identical(summary(greater90)$methods$lower, unname(confint(greater90, method = "all", level = 0.9)[, 1]))

# na.pass: a row with a missing group is said to be missing, not a further group.
with_na <- aml
with_na$x[3] <- NA
passed <- wlrci(Surv(time, status) ~ x, data = with_na, test = "lgr", treated = "Maintained", threads = 2,
                exact = FALSE, na.action = na.pass)
heading <- paste(trimws(capture.output(print(passed))[1:3]), collapse = " ")
expect_true(grepl("(1 with a missing group left out)", heading, fixed = TRUE))
expect_false(grepl("further groups", heading))
expect_identical(nobs(passed), 22L)

# The weights are coin's: each test's exact mid-p value for no effect is that of
# coin's logrank_test scores (ties.method "mid-ranks", its default) counted here
# over every relabelling of aml's 23 records (choose(23, 11) of them).
if (requireNamespace("coin", quietly = TRUE)) {
  exact_fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", exact = TRUE, threads = 2)
  ours <- setNames(exact_fit$methods$p_value[exact_fit$methods$approximation == "exact"], exact_fit$tests)
  treated <- aml$x == "Maintained"
  subsets <- utils::combn(nrow(aml), sum(treated))
  coin_mid_p <- function(type) {
    s <- coin::logrank_trafo(Surv(aml$time, aml$status), type = type)
    sums <- colSums(matrix(s[subsets], nrow = nrow(subsets)))
    t <- sum(s[treated])
    tie <- 1e-9 * sum(abs(s))
    f <- mean(sums < t - tie) + mean(abs(sums - t) <= tie) / 2
    2 * min(f, 1 - f)
  }
  coin_types <- c(lgr = "logrank", gwl = "Prentice-Marek", ghn = "Gehan-Breslow", twr = "Tarone-Ware",
                  flh = "Peto-Peto")
  for (code in names(coin_types)) {
    expect_equal(unname(ours[code]), coin_mid_p(coin_types[[code]]), tolerance = 1e-12, info = code)
  }
  # On tied data gwl is Prentice-Marek's, not Prentice's.
  expect_true(abs(ours[["gwl"]] - coin_mid_p("Prentice")) > 1e-4)
}
# survdiff's chi-squares are the standardized statistic's squares (lgr; flh with rho = 1).
normal_fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", test = "lgr,flh", exact = FALSE)
expect_equal(normal_fit$facts$statistic^2, c(survdiff(Surv(time, status) ~ x, data = aml)$chisq,
                                             survdiff(Surv(time, status) ~ x, data = aml, rho = 1)$chisq),
             tolerance = 1e-12)
expect_true(all(normal_fit$facts$statistic > 0))  # the maintained group lives longer
# ... and within strata, survdiff's stratified chi-square.
colon_arms <- droplevels(colon[colon$etype == 2 & colon$rx != "Lev", ])
stratified <- wlrci(Surv(time, status) ~ rx + strata(extent), data = colon_arms, treated = "Lev+5FU", test = "lgr",
                    exact = FALSE, threads = 2)
expect_equal(stratified$facts$statistic^2,
             survdiff(Surv(time, status) ~ rx + strata(extent), data = colon_arms)$chisq, tolerance = 1e-12)

# An interval that is not determined: 1,000 matched pairs beside one stratum of
# 20 records, where the saddlepoint has no value at grid shifts beyond its ends
# (u is zero) and the strata's laws are too many to convolve. Its ends are NA
# in confint and tidy, each with a warning naming the method and the reason;
# the normal method keeps its interval.
set.seed(31)
frailty <- rep(exp(runif(1000, -1, 1)), each = 2)
pairs <- data.frame(time = frailty * rexp(2000) * rep(c(1, 0.95), 1000), status = 1,
                    arm = rep(0:1, 1000), pair = rep(seq_len(1000), each = 2))
wide <- data.frame(time = rexp(20), status = 1, arm = rep(0:1, 10), pair = 0L)
nd <- wlrci(Surv(time, status) ~ arm + strata(pair), data = rbind(pairs, wide), test = "lgr", treated = 1,
            threads = 2, exact = FALSE)
m <- nd$methods
expect_identical(m$not_determined, c(FALSE, TRUE))
# No censoring, but the saddlepoint's interval is not determined: the normal one is read first.
expect_identical(nd$facts$first_interval, "normal")
expect_identical(rownames(confint(nd)), "lgr normal")
expect_warning(ci <- confint(nd, method = "all"), "lgr saddlepoint: the interval is not determined: the method has no value at")
expect_true(anyNA(ci["lgr saddlepoint", ]))
expect_false(anyNA(ci["lgr normal", ]))
expect_true(any(c(m$from_reason[2], m$to_reason[2]) != ""))
if (requireNamespace("broom", quietly = TRUE)) {
  expect_warning(broom::tidy(nd), "lgr saddlepoint: the interval is not determined")
}
expect_silent(confint(fit))
