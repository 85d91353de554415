# The formula front end: the group in each of its forms, the treated level,
# missing values, subsets, and the refusals with what they name.
library(wlrci)

tables_equal <- function(a, b, info) expect_identical(as.data.frame(a), as.data.frame(b), info = info)

# One comparison in every form of the group gives the same numbers.
a <- aml
a$maintained01 <- as.numeric(a$x == "Maintained")
a$maintained <- a$x == "Maintained"
a$arm <- as.character(a$x)
a$reversed <- factor(a$x, levels = c("Nonmaintained", "Maintained"))
reference <- wlrci(Surv(time, status) ~ x, data = a, test = "lgr", treated = "Maintained", threads = 2)
expect_identical(reference$group$treated, "Maintained")
expect_identical(reference$n1, 11)
forms <- list(
  list(f = Surv(time, status) ~ maintained01, treated = NULL),
  list(f = Surv(time, status) ~ maintained01, treated = 1),
  list(f = Surv(time, status) ~ maintained, treated = NULL),
  list(f = Surv(time, status) ~ maintained, treated = TRUE),
  list(f = Surv(time, status) ~ arm, treated = "Maintained"),
  list(f = Surv(time, status) ~ reversed, treated = NULL)
)
for (form in forms) {
  fit <- suppressMessages(wlrci(form$f, data = a, test = "lgr", treated = form$treated, threads = 2))
  tables_equal(fit, reference, info = deparse(form$f))
}

# The default is the second level, and the message says which one was taken.
expect_message(fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", threads = 2),
               "treated group x = Nonmaintained")
expect_identical(fit$group$treated, "Nonmaintained")
expect_true(fit$group$default)
expect_silent(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2))
expect_error(wlrci(Surv(time, status) ~ x, data = aml, treated = "maintained"), "Maintained, Nonmaintained")

# Missing values: na.omit (the default) drops the rows, as if they were not
# there, and the result records which; na.fail refuses.
holes <- aml
holes$x[3] <- NA
holes$time[10] <- NA
complete <- aml[-c(3, 10), ]
dropped <- wlrci(Surv(time, status) ~ x, data = holes, test = "lgr", treated = "Maintained", threads = 2)
tables_equal(dropped, wlrci(Surv(time, status) ~ x, data = complete, test = "lgr", treated = "Maintained",
                            threads = 2), info = "na.omit")
expect_identical(dropped$n, 21L)
expect_identical(as.integer(dropped$na.action), c(3L, 10L))
expect_true(any(grepl("2 observations deleted", capture.output(print(dropped)))))
expect_error(wlrci(Surv(time, status) ~ x, data = holes, na.action = na.fail, treated = "Maintained"), "missing")

# subset, and test codes as a vector or as the command line's list.
tables_equal(wlrci(Surv(time, status) ~ x, data = aml, subset = time < 40, test = "lgr", treated = "Maintained",
                   threads = 2),
             wlrci(Surv(time, status) ~ x, data = aml[aml$time < 40, ], test = "lgr", treated = "Maintained",
                   threads = 2), info = "subset")
two <- wlrci(Surv(time, status) ~ x, data = aml, test = "ghn,lgr", treated = "Maintained", threads = 2)
expect_identical(unique(as.data.frame(two)$test), c("ghn", "lgr"))
tables_equal(two, wlrci(Surv(time, status) ~ x, data = aml, test = c("ghn", "lgr"), treated = "Maintained",
                        threads = 2), info = "test list")

# Strata as survdiff takes them: one stratum is the unstratified comparison;
# several variables in one strata(), several strata() terms and one variable
# holding their combinations are the same strata.
s <- aml
s$one <- "all"
s$site <- rep(c("north", "south"), length.out = nrow(s))
s$ward <- rep(c(1, 2, 2), length.out = nrow(s))
s$both <- paste(s$site, s$ward)
tables_equal(wlrci(Surv(time, status) ~ x + strata(one), data = s, test = "lgr", treated = "Maintained",
                   threads = 2), reference, info = "one stratum")
combined <- wlrci(Surv(time, status) ~ x + strata(both), data = s, test = "lgr", treated = "Maintained",
                  threads = 2)
expect_identical(combined$facts$strata, 4L)
expect_identical(combined$strata$levels, c("north 1", "north 2", "south 1", "south 2"))
expect_false(isTRUE(all.equal(as.data.frame(combined)$p_value, as.data.frame(reference)$p_value)))
for (f in list(Surv(time, status) ~ x + strata(site, ward), Surv(time, status) ~ strata(site) + x + strata(ward))) {
  tables_equal(wlrci(f, data = s, test = "lgr", treated = "Maintained", threads = 2), combined, info = deparse(f))
}
expect_identical(wlrci(Surv(time, status) ~ x + strata(site, ward), data = s, test = "lgr", treated = "Maintained",
                       threads = 2)$strata$variables, "site, ward")
# A missing stratum follows na.action, as any missing value does.
holes <- s
holes$site[c(4, 7)] <- NA
tables_equal(wlrci(Surv(time, status) ~ x + strata(both), data = transform(holes, both = ifelse(is.na(site), NA, both)),
                   test = "lgr", treated = "Maintained", threads = 2),
             wlrci(Surv(time, status) ~ x + strata(both), data = s[-c(4, 7), ], test = "lgr",
                   treated = "Maintained", threads = 2), info = "stratum missing")
expect_error(wlrci(Surv(time, status) ~ x + strata(site), data = holes, na.action = na.fail, treated = "Maintained"),
             "missing")
# A stratum with one group only is left out and counted; with none of both the
# observations are refused.
lonely <- s
lonely$both[lonely$x == "Maintained"][1:2] <- "alone"
kept <- wlrci(Surv(time, status) ~ x + strata(both), data = lonely, test = "lgr", treated = "Maintained", threads = 2)
expect_identical(c(kept$facts$strata, kept$facts$strata_without_contrast), c(4L, 1L))
expect_true(any(grepl("^strata\\(both\\): 5 strata, 4 with both groups, 1 without \\(left out\\)$",
                      capture.output(summary(kept)))))
expect_error(wlrci(Surv(time, status) ~ x + strata(seq_along(time)), data = s, treated = "Maintained"),
             "no stratum has records of both groups")

# Refusals, each naming what is wrong.
three <- aml
three$arm <- rep(c("a", "b", "c"), length.out = nrow(three))
expect_error(wlrci(Surv(time, status) ~ arm, data = three), "3 groups \\(a, b, c\\)")
expect_error(wlrci(Surv(time, status) ~ arm, data = three[three$arm == "a", ]), "only one group")
numeric <- aml
numeric$dose <- rep(c(0, 1, 2), length.out = nrow(numeric))
expect_error(wlrci(Surv(time, status) ~ dose, data = numeric), "3 groups \\(0, 1, 2\\).*treated = and control =")
# A time of 0 is a time (before every other at every shift); the classic arithmetic refuses it.
zero <- aml
zero$time[5] <- 0
expect_silent(wlrci(Surv(time, status) ~ x, data = zero, treated = "Maintained", test = "lgr", threads = 2))
expect_error(wlrci(Surv(time, status) ~ x, data = zero, treated = "Maintained", classic = TRUE),
             "positive and finite \\(classic = TRUE\\); not so in row\\(s\\) 5 \\(0\\)")
negative <- aml
negative$time[5] <- -1
expect_error(wlrci(Surv(time, status) ~ x, data = negative, treated = "Maintained"), "row\\(s\\) 5 \\(-1\\)")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, exact = "yes"), "'exact' must be NA")
expect_error(wlrci(time ~ x, data = aml), "Surv\\(time, status\\)")
expect_error(wlrci(Surv(time, status) ~ x + I(time > 10), data = aml), "one grouping variable")
expect_error(wlrci(Surv(time, time + 1, status) ~ x, data = aml), "right-censored")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,xyz"), "'xyz'")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, threads = -1), "threads")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, colour = 2), "unknown argument\\(s\\) to wlrci\\(\\): colour")

# The run facts from the library's table: fh's exponents (NA for the other
# tests), the level and alternative; the summary lines under their canonical
# name and the earlier one.
fh_fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,fh", rho = 0.5, gamma = 2, treated = "Maintained",
                threads = 2, exact = FALSE)
expect_identical(fh_fit$facts$test, c("lgr", "fh(0.5,2)"))
expect_identical(fh_fit$facts$rho, c(NA, 0.5))
expect_identical(fh_fit$facts$gamma, c(NA, 2))
expect_identical(fh_fit$facts$alternative, c("two-sided", "two-sided"))
expect_identical(fh_fit$lines, fh_fit$summary_lines)
expect_identical(fh_fit$notes, fh_fit$further_notes)
expect_identical(fh_fit$methods$p_value, fh_fit$table$p_value[fh_fit$table$interval == "regular"])
