# The data read as the command line and Python read them: a status of 2 alone
# is every record an event (survival's Surv() reading), with a warning; a
# strata column read from a file with 1, 1.0, 01 and 1e0 is one stratum.
library(wlrci)

small <- data.frame(time = c(5, 8, 3, 9, 6, 4), arm = c(1, 0, 1, 0, 0, 1), two = 2, one = 1)
run <- function(f, data = small) wlrci(f, data = data, test = "lgr", treated = 1, exact = FALSE, threads = 2)
expect_warning(two <- run(Surv(time, two) ~ arm),
               "every status value is 2, so every record is taken as an event, as survival's Surv\\(\\) reads")
expect_identical(two$events, 6)
expect_identical(as.data.frame(two), as.data.frame(run(Surv(time, one) ~ arm)))
expect_warning(run(Surv(time = time, event = two) ~ arm), "every status value is 2")
expect_silent(run(Surv(time, two == 1) ~ arm))
# 1 and 2 together are survival's coding as R users write it: no warning.
expect_silent(run(Surv(time, c(2, 1, 2, 2, 1, 2)) ~ arm))

text <- "time,status,arm,s\n5,1,1,1\n8,0,0,1.0\n3,1,1,01\n9,1,0,1e0\n6,1,0,2\n4,1,1,2\n7,1,0,1\n"
spelled <- run(Surv(time, status) ~ arm + strata(s), data = read.csv(text = text))
expect_identical(spelled$strata$levels, c("s=1", "s=2"))
