# The R package's print, summary and as.data.frame on the repository's examples
# and on random data sets, written to one file, so that two builds of the
# package can be compared byte for byte (a refactoring's check):
#   Rscript scripts/compare_r_outputs.R LIBRARY OUT [COUNT]
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[1], .libPaths()))
suppressMessages(library(wlrci))
count <- if (length(args) > 2) as.integer(args[3]) else 200L
out <- file(args[2], "w")
show <- function(label, fit) {
  writeLines(paste("=====", label), out)
  writeLines(capture.output(print(fit)), out)
  writeLines(capture.output(print(summary(fit))), out)
  writeLines(capture.output(print(as.data.frame(fit), digits = 17)), out)
}
cases <- 0L
run <- function(label, ...) {
  fit <- tryCatch(suppressMessages(wlrci(..., threads = 2)), error = function(e) conditionMessage(e))
  if (is.character(fit)) writeLines(c(paste("=====", label), fit), out) else show(label, fit)
  cases <<- cases + 1L
}
run("aml", Surv(time, status) ~ x, data = aml, treated = "Maintained")
run("aml exact", Surv(time, status) ~ x, data = aml, test = "lgr,ghn", exact = TRUE, check = 3000, seed = 2)
remission <- read.table("r/inst/tinytest/remission.txt", col.names = c("time", "status", "group"))
run("remission", Surv(time, status) ~ group, data = remission, treated = 1)
colon <- read.csv("examples/colon/colon.csv")
colon <- colon[colon$rx != "Lev", ]
run("colon strata", Surv(time, status) ~ rx + strata(extent, node4), data = colon, test = "lgr", treated = "Lev+5FU")
cases_file <- read.table("r/inst/tinytest/print/cases.txt", fill = TRUE, col.names = c("name", "tests", "strata"),
                         stringsAsFactors = FALSE)
for (i in seq_len(nrow(cases_file))) {
  d <- read.csv(file.path("r/inst/tinytest/print", paste0(cases_file$name[i], ".csv")))
  f <- if (nzchar(cases_file$strata[i])) Surv(time, status) ~ group + strata(stratum) else Surv(time, status) ~ group
  run(cases_file$name[i], f, data = d, test = cases_file$tests[i], treated = 1)
}
set.seed(22)
for (i in seq_len(count)) {
  n <- sample(4:50, 1)
  group <- sample(c(rep(1, sample(1:(n - 1), 1))), n, replace = TRUE)
  group <- sample(rep(0:1, c(n - (k <- sample(1:(n - 1), 1)), k)))
  time <- if (runif(1) < 0.4) sample(1:10, n, replace = TRUE) else round(rexp(n, 1 + 0.7 * group) * 100 + 0.01, 3)
  d <- data.frame(time = time, status = as.numeric(runif(n) < 0.75), group = group, centre = sample(1:3, n, TRUE))
  f <- if (runif(1) < 0.3) Surv(time, status) ~ group + strata(centre) else Surv(time, status) ~ group
  tests <- paste(sample(c("lgr", "gwl", "ghn", "twr", "flh"), sample(1:5, 1)), collapse = ",")
  exact <- n <= 20 && runif(1) < 0.5
  check <- if (runif(1) < 0.2) 300 else 0
  run(paste("random", i), f, data = d, test = tests, treated = 1, exact = exact, check = check, seed = i)
}
close(out)
cat(cases, "cases\n")
