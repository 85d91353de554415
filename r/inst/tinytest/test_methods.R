# The methods show the same numbers as the CSV columns, in their own shapes.
library(wlrci)

# print's heading (the lines before the first blank one, wrapped to the console)
# as one line, and the lines after it; the command line's lines as print shows
# them, those wider than the console wrapped with a two-blank indent.
header_of <- function(lines) paste(trimws(lines[seq_len(match("", lines) - 1L)]), collapse = " ")
body_of <- function(lines) lines[-seq_len(match("", lines) - 1L)]
# The command line's lines with the option they name spelled as R spells it:
# each changed line unfolded and folded again as the library folds it.
in_r_words <- function(lines) {
  # Each line with the folded lines that continue it.
  groups <- list()
  for (line in lines) {
    if (startsWith(line, "  ") && length(groups)) {
      groups[[length(groups)]] <- c(groups[[length(groups)]], line)
    } else {
      groups[[length(groups) + 1L]] <- line
    }
  }
  unlist(lapply(groups, function(group) {
    joined <- paste(c(group[1L], substring(group[-1L], 3L)), collapse = " ")
    spelled <- gsub("--exact auto", "exact = NA", joined, fixed = TRUE)
    if (spelled == joined) group else strwrap(spelled, width = 81L, exdent = 2L)
  }))
}
as_printed <- function(lines) {
  lines <- body_of(lines)
  unlist(lapply(lines, function(line) {
    if (nchar(line) > getOption("width")) strwrap(line, width = getOption("width") + 1L, exdent = 2L) else line
  }))
}

# The two approximations only (exact = NA would add the exact method, n being small).
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = c("lgr", "gwl"), treated = "Maintained", threads = 2,
             exact = FALSE)
tab <- as.data.frame(fit)
expect_identical(names(tab), c("test", "approximation", "interval", "from_percent", "from_time_ratio", "from_cdf",
                               "to_percent", "to_time_ratio", "to_cdf", "from_shift", "to_shift", "end",
                               "zero_t_hat_shifts", "lower_edge_points", "upper_edge_points", "from_end", "to_end",
                               "estimate_percent", "estimate_time_ratio", "estimate_shift", "p_value", "log_p_value",
                               "centre_shifts", "exact_tail_shifts", "unavailable_shifts", "unavailable_reasons",
                               "from_check",
                               "from_check_se", "to_check", "to_check_se", "estimate_check", "estimate_check_se",
                               "from_check_flagged", "to_check_flagged", "estimate_check_flagged"))
expect_identical(nrow(tab), 12L)
# The time ratios are exp(-shift), 1 + percent / 100.
expect_identical(tab$from_time_ratio, exp(-tab$from_shift))
expect_equal(tab$to_time_ratio, 1 + tab$to_percent / 100, tolerance = 1e-14)
expect_equal(tab$estimate_time_ratio, 1 + tab$estimate_percent / 100, tolerance = 1e-14)
# Each end's effect is (exp(-shift) - 1) x 100 of its shift.
expect_equal(tab$from_percent, (exp(-tab$from_shift) - 1) * 100)
expect_equal(tab$to_percent, (exp(-tab$to_shift) - 1) * 100)

# "from" is the 0.975 crossing and "to" the 0.025 one; the conservative end is
# the grid point outside the interval, the regular one its neighbour inside.
ends <- function(interval) tab[tab$interval == interval & tab$from_end == "crossing" & tab$to_end == "crossing", ]
outside <- ends("conservative")
inside <- ends("regular")
expect_true(nrow(outside) > 0 && nrow(outside) == nrow(inside))
expect_true(all(outside$from_cdf >= 0.975 & inside$from_cdf <= 0.975))
expect_true(all(outside$to_cdf <= 0.025 & inside$to_cdf >= 0.025))
expect_equal(outside$from_shift - inside$from_shift, rep(0.001, nrow(inside)), tolerance = 1e-6)
expect_equal(inside$to_shift - outside$to_shift, rep(0.001, nrow(inside)), tolerance = 1e-6)

ci <- confint(fit, method = "all", type = "regular", scale = "percent")
regular <- tab[tab$interval == "regular", ]
expect_identical(dimnames(ci), list(paste(regular$test, regular$approximation), c("2.5 %", "97.5 %")))
expect_identical(unname(ci), unname(cbind(regular$from_percent, regular$to_percent)))
expect_identical(rownames(confint(fit, "gwl", type = "conservative")), c("gwl normal", "gwl saddlepoint"))
expect_identical(rownames(confint(fit, "gwl", type = "precise")), c("gwl normal", "gwl saddlepoint"))

# print: the command line's table, one line per row: time ratios exp(-shift) to
# five significant digits, CDFs with 5 decimals.
options(width = 80)
shown <- capture.output(print(fit))
expect_true(any(shown == "Time ratio R: treated times are R times the control times ((R - 1) x 100 %)."))
row <- grep("^lgr +saddlepoint +regular", shown, value = TRUE)
expect_identical(length(row), 1L)
sad <- regular[regular$test == "lgr" & regular$approximation == "saddlepoint", ]
expect_identical(strsplit(trimws(row), " +")[[1]][4:8],
                 c(sprintf("%#.5g", exp(-sad$from_shift)), sprintf("%.5f", sad$from_cdf),
                   sprintf("%#.5g", exp(-sad$to_shift)), sprintf("%.5f", sad$to_cdf),
                   sprintf("%#.5g", 1 + sad$estimate_percent / 100)), info = "table row")
expect_true(any(grepl("^lgr: bracket -3 to 2, 5001 grid points 0.001 apart, all evaluated$", shown)))
expect_true(any(grepl("^gwl: p-value for no effect: normal 0.09984, saddlepoint 0.09903$", shown)))
# table(aml$x, aml$status): 7 deaths of the 11 maintained, 11 of the 12 others.
expect_true(grepl("11 treated (x = Maintained; 7 events, 4 censored), 12 control (x = Nonmaintained; 11 events, 1 censored)",
                  header_of(shown), fixed = TRUE))
expect_true(length(capture.output(summary(fit))) > 5)

# print against the command line's table for the same data, every line after the
# header, its lines wider than the console wrapped as print wraps them: open
# sides, grid shifts without a value, no estimate, t_hat 0, edges of the support,
# strata with and without both groups.
cases <- read.table(system.file("tinytest", "print", "cases.txt", package = "wlrci"), fill = TRUE,
                    col.names = c("name", "tests", "strata"), stringsAsFactors = FALSE)
for (i in seq_len(nrow(cases))) {
  case <- cases[i, ]
  file <- function(ext) system.file("tinytest", "print", paste0(case$name, ext), package = "wlrci")
  d <- read.csv(file(".csv"))
  f <- if (nzchar(case$strata)) Surv(time, status) ~ group + strata(stratum) else Surv(time, status) ~ group
  fit_case <- wlrci(f, data = d, test = case$tests, treated = 1, threads = 2)
  expect_identical(body_of(capture.output(print(fit_case))), as_printed(in_r_words(readLines(file(".txt")))),
                   info = case$name)
}

# With the exact method and the relabelling check: the exact rows and the table of checks.
remission <- read.table(system.file("tinytest", "remission.txt", package = "wlrci"),
                        col.names = c("time", "status", "group"))
fit_check <- wlrci(Surv(time, status) ~ group, data = remission, test = c("lgr", "ghn"), treated = 1, threads = 2,
                   exact = TRUE, check = 4000, seed = 3)
expect_identical(body_of(capture.output(print(fit_check))),
                 as_printed(readLines(system.file("tinytest", "print", "remission-exact.txt", package = "wlrci"))))

# The grid: its columns, one test's points, and the interval ends among its shifts.
curve <- wlrci_curve(fit, "lgr")
expect_identical(names(curve), c("test", "shift", "effect_percent", "normal_cdf", "saddle_cdf", "exact_cdf",
                                 "availability"))
expect_identical(unique(curve$test), "lgr")
expect_identical(nrow(curve), as.integer(fit$facts$grid_points[fit$facts$test == "lgr"]))
expect_true(all(curve$availability %in% c("both", "normal_only", "saddle_only", "neither", "lower_edge",
                                          "upper_edge")))
lgr <- tab[tab$test == "lgr" & tab$from_end == "crossing" & tab$interval != "precise", ]
expect_true(all(lgr$from_shift %in% curve$shift))
expect_true(all(curve$normal_cdf[match(lgr$from_shift[lgr$approximation == "normal"], curve$shift)] ==
                lgr$from_cdf[lgr$approximation == "normal"]))
expect_error(wlrci_curve(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained",
                               keep_curve = FALSE)), "keep_curve")

# plot draws on any device without complaint, one panel per test.
grDevices::pdf(NULL)
expect_silent(plot(fit))
expect_silent(plot(fit, test = "gwl"))
grDevices::dev.off()

# The exact method's rows and the relabelling check's columns go through every
# method; an exact method refused (60 records, 30 treated: over the limits) is
# said so and has no rows in the table.
exact_fit <- wlrci(Surv(time, status) ~ x, data = aml, test = c("lgr", "gwl"), treated = "Maintained",
                   threads = 2, exact = TRUE, check = 2000, seed = 5)
shown <- capture.output(print(exact_fit))
expect_identical(length(grep("^(lgr|gwl) +exact +(conservative|regular) ", shown)), 4L)
expect_true(any(grepl("^lgr: p-value for no effect: exact 0.06624, normal 0.06534, saddlepoint 0.06624$", shown)))
expect_identical(rownames(confint(exact_fit, "gwl")), c("gwl exact", "gwl normal", "gwl saddlepoint"))
summary_text <- capture.output(summary(exact_fit))
expect_true(any(grepl("^lgr +exact +[0-9.]+ +[0-9.]+ \\(0\\.00[0-9]+\\) ", summary_text)))
large <- data.frame(time = (1:60 * 37) %% 101 + 1, status = rep(c(1, 1, 0), 20), group = rep(0:1, 30))
expect_warning(refused_fit <- wlrci(Surv(time, status) ~ group, data = large, test = "lgr", treated = 1,
                                   threads = 2, exact = TRUE), "lgr exact: not computed")
refused <- capture.output(print(refused_fit))
expect_false(any(grepl("^lgr +exact +(conservative|regular)", refused)))
expect_true(any(grepl("^lgr exact: not computed: n = 60 with n1 = 30 ", refused)))
expect_true(any(grepl("^lgr: p-value for no effect: normal [0-9.e-]+, saddlepoint [0-9.e-]+$", refused)))
grDevices::pdf(NULL)
expect_silent(plot(exact_fit))
grDevices::dev.off()

# Asking for the exact method and the check leaves the two approximations' rows as they are.
asked <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2,
               exact = TRUE, check = 200, seed = 7)
plain <- as.data.frame(fit)
plain <- plain[plain$test == "lgr", 1:21]
got <- as.data.frame(asked)
approximations <- got[got$approximation != "exact", 1:21]
rownames(approximations) <- NULL
rownames(plain) <- NULL
expect_identical(approximations, plain)
expect_identical(asked$options[c("exact", "check", "seed")], list(exact = TRUE, check = 200, seed = 7))
expect_true(all(is.na(got$from_check) | (got$from_check >= 0 & got$from_check <= 1 & got$from_check_se >= 0)))

# print fits an 80-column console: every test, fh with long exponents, strata
# (colon's extent), open ends; the time ratios lead.
options(width = 80)
wide <- list(
  wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2, check = 200),
  wlrci(Surv(time, status) ~ x, data = aml, test = "fh", rho = 0, gamma = 1, treated = "Maintained",
        threads = 2),
  wlrci(Surv(time, status) ~ rx + strata(extent), data = colon[colon$etype == 2, ], test = "lgr,flh",
        treated = "Lev+5FU", control = "Obs", threads = 2))
for (w in wide) {
  printed <- capture.output(print(w))
  expect_true(max(nchar(printed)) <= 80, info = paste(printed[nchar(printed) > 80], collapse = "\n"))
}

# fh: asked for by name, named by its exponents, fh(0,0) is lgr and fh(1,0) flh
# in every column; "fh" stands for its name where a test is chosen.
fh <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,flh,fh", rho = 1, treated = "Maintained",
            threads = 2)
expect_identical(fh$tests, c("lgr", "flh", "fh(1,0)"))
without_test <- function(x, code) { r <- x$table[x$table$test == code, -1L]; rownames(r) <- NULL; r }
expect_identical(without_test(fh, "fh(1,0)"), without_test(fh, "flh"))
fh0 <- wlrci(Surv(time, status) ~ x, data = aml, test = "fh", treated = "Maintained", threads = 2)
expect_identical(without_test(fh0, "fh(0,0)"), without_test(fh, "lgr"))
expect_identical(rownames(confint(fh, "fh")), c("fh(1,0) exact", "fh(1,0) normal", "fh(1,0) saddlepoint"))
# survdiff(rho = 0.5)'s p-value is the normal method's for fh(0.5, 0).
half <- wlrci(Surv(time, status) ~ x, data = aml, test = "fh", rho = 0.5, treated = "Maintained", threads = 2)
sd <- survdiff(Surv(time, status) ~ x, data = aml, rho = 0.5)
expect_equal(half$table$p_value[half$table$approximation == "normal"][1],
             pchisq(sd$chisq, 1, lower.tail = FALSE), tolerance = 1e-12)
expect_error(wlrci(Surv(time, status) ~ x, data = aml, rho = 1), "give test = \"fh\" as well")
expect_error(wlrci(Surv(time, status) ~ x, data = aml, test = "fh", gamma = -1), "'gamma' must be a finite number")
