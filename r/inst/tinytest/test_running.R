# How a run goes: WLRCI_THREADS read by the library's rule, threads capped at
# the CPUs the process may run on, an interrupt ending a large run within a
# second, and a progress that ends at the grid points evaluated.
library(wlrci)
library(survival)

sample_of <- function(n, seed) {
  set.seed(seed)
  group <- rep(0:1, length.out = n)
  event <- rexp(n) * exp(0.1 * group)
  censor <- rexp(n, 0.5)
  data.frame(time = round(pmin(event, censor), 3) + 0.001, status = as.numeric(event <= censor), group = group)
}
small <- sample_of(60, 1)
fit_of <- function(...) wlrci(Surv(time, status) ~ group, data = small, test = "lgr", treated = 1, exact = FALSE, ...)
one <- fit_of(threads = 1)$table

# WLRCI_THREADS: a malformed value is an error in the library's words; an
# empty one is unset; a count given as threads leaves it unread.
old <- Sys.getenv("WLRCI_THREADS", unset = NA)
for (value in c("abc", "0", "4x", "1e9", "1025")) {
  Sys.setenv(WLRCI_THREADS = value)
  expect_error(fit_of(), paste0("WLRCI_THREADS=", value, " is not a thread count; give a whole number 1..1024 ",
                                "or unset it"), fixed = TRUE, info = value)
  expect_equal(fit_of(threads = 2)$table, one, info = value)
}
for (value in c("", "3")) {
  Sys.setenv(WLRCI_THREADS = value)
  expect_equal(fit_of()$table, one, info = value)
}
if (is.na(old)) Sys.unsetenv("WLRCI_THREADS") else Sys.setenv(WLRCI_THREADS = old)

# A request beyond the CPUs is capped, with a message, and the numbers are the same.
if (wlrci:::wlrci_usable_cpus() < 1000) {
  expect_message(capped <- fit_of(threads = 1000), "^threads = 1000: capped at [0-9]+ threads?, the CPUs this process may run on")
  expect_equal(capped$table, one)
}

# The progress handed over from R's thread: each test's last call is its end,
# with done = total = the grid points evaluated (a scan of 20,000 records too).
for (n in c(300, 20000)) {
  calls <- list()
  data <- sample_of(n, 4)
  fitted <- wlrci:::wlrci_fit(data$time, data$status, data$group, integer(0), c("lgr", "gwl"), 2, "never", FALSE,
                              0, 1, FALSE, 0, 0, 0.95, "two-sided",
                              function(test, done, total, finished) calls[[length(calls) + 1L]] <<- c(test, done, total, finished))
  calls <- do.call(rbind, calls)
  for (t in 1:2) {
    mine <- calls[calls[, 1] == t, , drop = FALSE]
    last <- mine[nrow(mine), ]
    expect_equal(unname(last[4]), 1, info = paste(n, t))
    expect_equal(sum(mine[, 4]), 1, info = paste(n, t))
    expect_equal(unname(last[2:3]), rep(fitted$tests[[t]]$grid_points, 2), info = paste(n, t))
  }
}

# An interrupt (SIGINT) a second into the library's work on 10^6 records,
# which takes tens of seconds, ends the run with R's interrupt condition well
# within the bound. The child says it is computing from the progress, handed
# over from within the call.
if (.Platform$OS.type == "unix") {
  big <- sample_of(1e6, 3)
  ready <- tempfile()
  job <- parallel::mcparallel(tryCatch({
    wlrci:::wlrci_fit(big$time, big$status, big$group, integer(0), wlrci:::wlrci_tests, 2, "never", FALSE, 0, 1,
                      FALSE, 0, 0, 0.95, "two-sided",
                      function(...) if (!file.exists(ready)) file.create(ready))
    "finished"
  }, interrupt = function(e) "interrupted"))
  for (i in 1:600) if (!file.exists(ready)) Sys.sleep(0.1)
  Sys.sleep(1)
  sent <- Sys.time()
  tools::pskill(job$pid, tools::SIGINT)
  outcome <- parallel::mccollect(job, wait = TRUE)[[1]]
  stopped <- as.numeric(difftime(Sys.time(), sent, units = "secs"))
  unlink(ready)
  expect_equal(outcome, "interrupted")
  # Generous: the flag is read between grid points, the interrupt looked for every 50 ms.
  expect_true(stopped < 2, info = sprintf("stopped %.2f s after the interrupt", stopped))
}

# Under a limit on address space a little above what R holds once its data are
# made, a run of 100,000 records asking for every CPU finds no room for all
# their threads' stacks and workspaces: an error of class wlrci_no_threads or
# wlrci_out_of_memory, not an abort of R. The limit is found by a first run
# that stops where the second calls wlrci.
if (.Platform$OS.type == "unix" && file.exists("/proc/self/status") && nzchar(Sys.which("sh"))) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressMessages({library(wlrci); library(survival)})",
    "set.seed(5); n <- 1e5; g <- rep(0:1, length.out = n); e <- rexp(n); cs <- rexp(n, 0.5)",
    "d <- data.frame(time = pmin(e, cs) + 0.001, status = as.numeric(e <= cs), group = g)",
    "if (nzchar(Sys.getenv('MEASURE'))) {",
    "  cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmSize:', readLines('/proc/self/status'), value = TRUE)))",
    "  quit(save = 'no')",
    "}",
    "out <- tryCatch({wlrci(Surv(time, status) ~ group, data = d, test = 'lgr', treated = 1, exact = FALSE,",
    "                       threads = 1024); 'finished'},",
    "                error = function(e) paste(class(e)[1], conditionMessage(e)))",
    "cat(out)"), script)
  libraries <- paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":")))
  rscript <- shQuote(file.path(R.home("bin"), "Rscript"))
  held <- as.numeric(system(paste(libraries, "MEASURE=1", rscript, shQuote(script)), intern = TRUE))
  outcome <- system(paste0("ulimit -v ", held + 60 * 1024, "; ", libraries, " ", rscript, " ", shQuote(script),
                           " 2>/dev/null"), intern = TRUE)
  expect_equal(length(outcome), 1L)
  expect_true(grepl("^(finished|wlrci_(no_threads|out_of_memory) test lgr could not run: )", outcome), info = outcome)
  if (wlrci:::wlrci_usable_cpus() >= 8) expect_true(grepl("^wlrci_(no_threads|out_of_memory) ", outcome), info = outcome)
}
