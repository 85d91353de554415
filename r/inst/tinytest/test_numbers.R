# The package's numbers against the command line's CSV on the same data, and
# the log-rank normal p-value against survdiff's chi-square p-value.
library(wlrci)

# Every column of the expected file, in the same rows: strings exactly, numbers
# to a few ulps (the CSV holds each value exactly; R's reading may round the
# last bit).
same_as_csv <- function(fit, file) {
  expected <- read.csv(file, stringsAsFactors = FALSE, na.strings = "")
  got <- as.data.frame(fit)
  expect_equal(nrow(got), nrow(expected), info = file)
  for (column in names(expected)) {
    if (is.numeric(expected[[column]])) {
      expect_equal(as.numeric(got[[column]]), as.numeric(expected[[column]]), tolerance = 1e-14,
                   info = paste(file, column))
    } else {
      # Text columns: an empty field reads back as NA.
      got_text <- as.character(got[[column]])
      expected_text <- as.character(expected[[column]])
      got_text[is.na(got_text)] <- ""
      expected_text[is.na(expected_text)] <- ""
      expect_identical(got_text, expected_text, info = paste(file, column))
    }
  }
}

remission <- read.table(system.file("tinytest", "remission.txt", package = "wlrci"),
                        col.names = c("time", "status", "group"))
same_as_csv(wlrci(Surv(time, status) ~ group, data = remission, treated = 1, threads = 2),
            system.file("tinytest", "remission.csv", package = "wlrci"))

# The exact method and the relabelling check: the same rows, the same draws.
same_as_csv(wlrci(Surv(time, status) ~ group, data = remission, test = c("lgr", "ghn"), treated = 1, threads = 2,
                  exact = TRUE, check = 4000, seed = 3),
            system.file("tinytest", "remission-exact.csv", package = "wlrci"))

# aml: maintained chemotherapy as the treated group (group 1 of the command line's file).
same_as_csv(wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2),
            system.file("tinytest", "aml.csv", package = "wlrci"))

# The normal law at no effect with the hypergeometric variance of tied risk
# sets gives survdiff's p-value, on tied data too, in double precision: lgr is
# survdiff's, flh survdiff(rho = 1)'s.
for (seed in 1:6) {
  set.seed(seed)
  n <- 20 + 10 * seed
  tied <- seed > 2
  d <- data.frame(time = if (tied) sample(12, n, replace = TRUE) else sample(1000, n) / 7,
                  status = rbinom(n, 1, 0.75), arm = rep(c("a", "b"), length.out = n))
  if (seed == 4) d$status <- 1
  fit <- wlrci(Surv(time, status) ~ arm, data = d, test = c("lgr", "flh"), treated = "b", threads = 2,
               exact = FALSE)
  tab <- as.data.frame(fit)
  for (rho in 0:1) {
    chisq <- survdiff(Surv(time, status) ~ arm, data = d, rho = rho)$chisq
    p <- tab$p_value[tab$approximation == "normal" & tab$test == c("lgr", "flh")[rho + 1]]
    expect_equal(p, rep(pchisq(chisq, 1, lower.tail = FALSE), 3), tolerance = 1e-12,
                 info = paste("seed", seed, "rho", rho))
  }
}
# Below the double range the p-value is 0 but its log is survdiff's: 4,000
# records, the treated times about three times the controls' (z about 42).
i <- 0:3999
far <- data.frame(time = ifelse(i %% 2 == 0, 3 * (1 + ((i * 53) %% 1000) / 10), 1 + ((i * 37) %% 1000) / 10),
                  status = as.integer(i %% 5 != 0), arm = ifelse(i %% 2 == 0, "b", "a"))
tab <- as.data.frame(wlrci(Surv(time, status) ~ arm, data = far, test = "lgr", treated = "b", threads = 2,
                           exact = FALSE))
normal <- tab[tab$approximation == "normal", ]
chisq <- survdiff(Surv(time, status) ~ arm, data = far)$chisq
expect_equal(normal$p_value, rep(0, 3))
expect_equal(normal$log_p_value, rep(pchisq(chisq, 1, lower.tail = FALSE, log.p = TRUE), 3), tolerance = 1e-12)
expect_true(all(is.finite(tab$log_p_value) & tab$log_p_value < -600))

# classic = TRUE keeps the classic arithmetic: ties broken in row order, so on
# tied data its p-value is not survdiff's.
classic <- as.data.frame(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained",
                               threads = 2, exact = FALSE, classic = TRUE))
expect_true(abs(classic$p_value[1] - 0.065339322040505132) > 1e-4)
expect_equal(as.data.frame(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained",
                                 threads = 2, exact = FALSE))$p_value[1], 0.065339322040505132, tolerance = 1e-12)

# Stratified, survdiff sums the observed minus expected and the variances over
# the strata, as the library sums the strata's score sums and variances.
for (seed in 5:7) {
  set.seed(seed)
  n <- 30 + 10 * seed
  d <- data.frame(time = sample(1000, n) / 7, status = rbinom(n, 1, 0.7), arm = rep(c("a", "b"), length.out = n),
                  centre = sample(c("x", "y", "z"), n, replace = TRUE), sex = sample(c("f", "m"), n, replace = TRUE))
  fit <- wlrci(Surv(time, status) ~ arm + strata(centre, sex), data = d, test = "lgr", treated = "b", threads = 2)
  chisq <- survdiff(Surv(time, status) ~ arm + strata(centre, sex), data = d)$chisq
  tab <- as.data.frame(fit)
  expect_equal(tab$p_value[tab$approximation == "normal"], rep(pchisq(chisq, 1, lower.tail = FALSE), 3),
               tolerance = 1e-12, info = paste("strata, seed", seed))
}
