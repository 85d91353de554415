# The formula front end: Surv(time, status) ~ group + strata(...) through
# model.frame, the group turned into 0/1 with the treated level named, the strata
# into stratum numbers, then one library run per test. Input problems are found
# here and reported with the rows they concern.

wlrci_tests <- c("lgr", "gwl", "ghn", "twr", "flh")

wlrci <- function(formula, data, subset, na.action, test = "all", treated = NULL, control = NULL,
                  threads = 0, exact = NA, classic = FALSE, check = 0, seed = 1, keep_curve = TRUE,
                  conf.level = 0.95, alternative = c("two.sided", "less", "greater"), rho = 0, gamma = 0,
                  progress = FALSE, exact_p = c("mid", "conventional"), ...) {
  call <- match.call()
  extra <- list(...)
  if (length(extra)) {
    given <- names(extra)
    if (is.null(given)) given <- rep("", length(extra))
    given[given == ""] <- "(unnamed)"
    stop("unknown argument(s) to wlrci(): ", paste(given, collapse = ", "), call. = FALSE)
  }
  if (missing(formula) || !inherits(formula, "formula")) {
    stop("'formula' must be a formula of the form Surv(time, status) ~ group", call. = FALSE)
  }
  tests <- wlrci_test_codes(test)
  conf.level <- confidence_level(conf.level, "conf.level")
  alternative <- match.arg(alternative)
  exact_p <- match.arg(exact_p)
  for (name in c("rho", "gamma")) {
    value <- get(name)
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value < 0) {
      stop("'", name, "' must be a finite number of 0 or more", call. = FALSE)
    }
    if (!eval(call("missing", as.name(name))) && !"fh" %in% tests) {
      stop("'", name, "' sets an exponent of the fh test's weight; give test = \"fh\" as well", call. = FALSE)
    }
  }
  threads <- thread_count(whole_number(threads, "threads"))
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    stop("'progress' must be TRUE or FALSE", call. = FALSE)
  }
  check <- whole_number(check, "check")
  seed <- whole_number(seed, "seed")
  if (!is.logical(exact) || length(exact) != 1L) {
    stop("'exact' must be NA (when affordable), TRUE or FALSE", call. = FALSE)
  }
  if (!is.logical(classic) || length(classic) != 1L || is.na(classic)) {
    stop("'classic' must be TRUE or FALSE", call. = FALSE)
  }
  exact_use <- if (is.na(exact)) "auto" else if (exact) "always" else "never"
  if (!is.logical(keep_curve) || length(keep_curve) != 1L || is.na(keep_curve)) {
    stop("'keep_curve' must be TRUE or FALSE", call. = FALSE)
  }

  mf <- match.call(expand.dots = FALSE)
  mf <- mf[c(1L, match(c("formula", "data", "subset", "na.action"), names(mf), 0L))]
  mf[[1L]] <- quote(stats::model.frame)
  mf$formula <- if (missing(data)) terms(formula, "strata") else terms(formula, "strata", data = data)
  mf <- eval(mf, parent.frame())
  mt <- attr(mf, "terms")

  y <- model.response(mf)
  if (!inherits(y, "Surv")) stop("the left side of the formula must be Surv(time, status)", call. = FALSE)
  if (!identical(attr(y, "type"), "right")) {
    stop("only right-censored data, Surv(time, status), are handled; this Surv object is of type '",
         attr(y, "type"), "'", call. = FALSE)
  }
  if (status_of_two_alone(formula, if (missing(data)) NULL else data, environment(formula))) {
    warning("every status value is 2, so every record is taken as an event, as survival's Surv() reads a ",
            "status whose values are 1 and 2; Surv(time, status == 1) takes them as censored", call. = FALSE)
  }
  labels <- attr(mt, "term.labels")
  special <- if (length(attr(mt, "specials")$strata)) untangle.specials(mt, "strata", 1L)
  if (!is.null(special)) labels <- labels[-special$terms]
  if (length(labels) != 1L) {
    stop("the right side of the formula must be one grouping variable (Surv(time, status) ~ group), ",
         "with strata(...) terms if any; it has ", length(labels), " other terms", call. = FALSE)
  }
  groups <- group_indicator(mf[[labels]], treated, control, labels)
  # The rows of further groups (with control =) are left out before anything is checked.
  keep <- groups$keep
  groups$indicator <- groups$indicator[keep]
  stratified <- if (!is.null(special)) stratum_codes(mf[keep, special$vars, drop = FALSE], rownames(mf)[keep])

  time <- as.numeric(y[keep, "time"])
  status <- as.numeric(y[keep, "status"])
  rows <- rownames(mf)[keep]
  # A time of 0 precedes every other at every shift; the classic arithmetic has none.
  bad <- which(!(if (classic) time > 0 else time >= 0) | !is.finite(time))
  if (length(bad)) {
    shown <- utils::head(bad, 5L)
    stop(wlrci_error("bad_time", paste0(
      if (classic) "every time must be positive and finite (classic = TRUE)" else "every time must be finite and 0 or more",
      "; not so in row(s) ", paste0(rows[shown], " (", format(time[shown]), ")", collapse = ", "),
      if (length(bad) > 5L) sprintf(" and %d more", length(bad) - 5L))))
  }
  stratum <- if (is.null(stratified)) integer(0) else stratified$code
  fitted <- wlrci_fit(time, status, groups$indicator, stratum, tests, threads, exact_use, classic, check, seed,
                      keep_curve, as.numeric(rho), as.numeric(gamma), conf.level,
                      library_alternative(alternative), if (progress) progress_bars(tests), exact_p)
  fits <- fitted$tests
  for (fit in fits) {
    if (fit$end == "bad_input") stop(wlrci_error(fit$reason, paste0("the observations were refused: ", fit$message)))
    if (fit$end == "failed") stop(wlrci_error(fit$reason, paste0("test ", fit$test, " could not run: ", fit$message)))
  }
  refused_methods_warning(fits)

  frame <- function(part) {
    out <- do.call(rbind, lapply(fits, function(fit) as.data.frame(fit[[part]], stringsAsFactors = FALSE)))
    rownames(out) <- NULL
    out
  }
  # The library's run facts of one value each, one row per test.
  facts <- do.call(rbind, lapply(fits, function(fit) data.frame(fit[fit$scalar_facts], stringsAsFactors = FALSE)))
  # Each test's lines, then the run's (the exact method left out by exact = NA, once).
  summary_lines <- c(unlist(lapply(fits, function(fit) fit$summary_lines)), fitted$run_lines)
  further_notes <- unlist(lapply(fits, function(fit) fit$further_notes))

  structure(list(
    call = call,
    formula = formula,
    terms = mt,
    model = mf,
    tests = facts$test,  # as the tables name them: fh with its exponents, "fh(1,0)"
    n = length(time),
    n1 = sum(groups$indicator),
    events = sum(status),
    events1 = sum(status * groups$indicator),  # in the treated group
    group = groups[c("variable", "levels", "treated", "control", "default", "left_out", "missing")],
    strata = if (is.null(stratified)) NULL else stratified[c("variables", "levels")],
    table = frame("rows"),
    methods = frame("methods"),
    facts = facts,
    summary_lines = summary_lines,
    further_notes = further_notes,
    lines = summary_lines,  # the names of earlier versions, kept
    notes = further_notes,
    text = list(table = fitted$table_text, checks = fitted$check_text),
    curve = if (keep_curve) frame("curve") else NULL,
    na.action = attr(mf, "na.action"),
    observations = data.frame(time = time, status = status, treated = groups$indicator,
                              stratum = if (is.null(stratified)) 0L else stratified$code),
    gaps = frame("gaps"),
    conf.level = conf.level,
    alternative = alternative,
    options = list(threads = threads, exact = exact, classic = classic, check = check, seed = seed, rho = rho,
                   gamma = gamma, exact_p = exact_p)
  ), class = "wlrci")
}

# A confidence level strictly between 0 and 1.
confidence_level <- function(level, argument) {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1) {
    stop("'", argument, "' must be a confidence level between 0 and 1 (e.g. 0.9)", call. = FALSE)
  }
  as.numeric(level)
}

# R's "two.sided" is the library's "two-sided".
library_alternative <- function(alternative) if (alternative == "two.sided") "two-sided" else alternative

# The intervals of a fit at another level: the library run again on the
# fit's observations with the same tests, alternative and options (fh's
# exponents included; no relabelling check, no curve); the rows table as
# x$table holds it.
table_at_level <- function(x, level) {
  obs <- x$observations
  stratum <- if (is.null(x$strata)) integer(0) else as.integer(obs$stratum)
  o <- x$options
  exact_use <- if (is.na(o$exact)) "auto" else if (o$exact) "always" else "never"
  # x$tests names fh as its results do, fh(rho,gamma); the library takes the code.
  codes <- ifelse(startsWith(x$tests, "fh("), "fh", x$tests)
  fitted <- wlrci_fit(obs$time, obs$status, obs$treated, stratum, codes, o$threads, exact_use, o$classic, 0,
                      o$seed, FALSE, if (is.null(o$rho)) 0 else o$rho, if (is.null(o$gamma)) 0 else o$gamma, level,
                      library_alternative(x$alternative), exact_p = if (is.null(o$exact_p)) "mid" else o$exact_p)
  out <- do.call(rbind, lapply(fitted$tests, function(fit) as.data.frame(fit$rows, stringsAsFactors = FALSE)))
  rownames(out) <- NULL
  out
}

# "all", a vector of codes, or codes separated by commas as on the command line;
# "all" is the five fixed weights, fh is asked for by name.
wlrci_test_codes <- function(test) {
  if (!is.character(test) || !length(test) || anyNA(test)) {
    stop("'test' must be \"all\" or test codes among ", paste(wlrci_tests, collapse = ", "), call. = FALSE)
  }
  codes <- trimws(unlist(strsplit(test, ",", fixed = TRUE)))
  if (identical(codes, "all")) return(wlrci_tests)
  unknown <- setdiff(codes, c(wlrci_tests, "fh"))
  if (length(unknown)) {
    stop("unknown test code(s) ", paste0("'", unknown, "'", collapse = ", "), "; the tests are ",
         paste(wlrci_tests, collapse = ", "), ", fh or \"all\"", call. = FALSE)
  }
  if (anyDuplicated(codes)) stop("test ", codes[anyDuplicated(codes)], " is named twice", call. = FALSE)
  codes
}

# The threads asked for: 0 reads WLRCI_THREADS by the library's rule (a
# malformed value is an error); a count above the CPUs this process may run on
# is capped at them, with a message.
thread_count <- function(threads) {
  name <- paste0("threads = ", format(threads, scientific = FALSE))
  if (threads == 0) {
    value <- Sys.getenv("WLRCI_THREADS", unset = NA)
    read <- wlrci_threads_from_environment(if (is.na(value)) "" else value, !is.na(value))
    if (nzchar(read$problem)) stop(read$problem, call. = FALSE)
    threads <- read$threads
    name <- paste0("WLRCI_THREADS=", value)
  }
  capped <- wlrci_threads_capped_words(threads)
  if (nzchar(capped)) message(name, ": ", capped)
  threads
}

# A text progress bar per test (utils::txtProgressBar on standard error) as the
# grid runs, at the fraction of its points evaluated of those scheduled; called
# from R's thread while the library works.
progress_bars <- function(tests) {
  bar <- NULL
  current <- 0L
  started <- NULL
  function(test, done, total, finished) {
    if (total == 0) return(invisible())
    if (test != current) {
      if (!is.null(bar)) close(bar)
      bar <<- NULL
      current <<- test
      started <<- Sys.time()
    }
    # A grid done within half a second shows nothing.
    if (is.null(bar)) {
      if (finished || difftime(Sys.time(), started, units = "secs") < 0.5) return(invisible())
      message("wlrci: ", tests[test], " grid")
      bar <<- utils::txtProgressBar(min = 0, max = 1, style = 3, file = stderr())
    }
    utils::setTxtProgressBar(bar, done / total)
    if (finished) {
      close(bar)
      bar <<- NULL
      current <<- 0L
    }
    invisible()
  }
}

# A whole-number option's value, within the range of the library's option table.
whole_number <- function(x, name) {
  shown <- paste(deparse(x), collapse = " ")
  value <- if (is.numeric(x) && length(x) == 1L && !is.na(x)) as.numeric(x) else NaN
  problem <- wlrci_whole_option_problem(name, value, shown)
  if (nzchar(problem)) stop(problem, call. = FALSE)
  value
}

# The library's refusal as an R error of class wlrci_<reason> (wlrci_bad_time,
# wlrci_one_group, wlrci_out_of_memory, ...: the library's failure names), then
# wlrci_error, so that a caller decides by the class, never by the message.
wlrci_error <- function(reason, message) {
  structure(class = c(paste0("wlrci_", reason), "wlrci_error", "error", "condition"),
            list(message = message, call = NULL, reason = reason))
}

# survival's Surv() subtracts 1 from a status whose largest value is 2, so a
# status of 2 alone is every record an event, silently; the command line and
# Python say so, and so does wlrci(). The status is the Surv() call's event
# argument (its second, time2, when unnamed), evaluated as model.frame would.
status_of_two_alone <- function(formula, data, env) {
  lhs <- if (length(formula) == 3L) formula[[2L]] else NULL
  if (!is.call(lhs) || length(lhs) < 3L) return(FALSE)
  matched <- tryCatch(match.call(survival::Surv, lhs), error = function(e) NULL)
  expr <- if (is.null(matched)) NULL else if (!is.null(matched$event)) matched$event else matched$time2
  if (is.null(expr)) return(FALSE)
  event <- tryCatch(eval(expr, if (is.null(data)) env else data, env), error = function(e) NULL)
  is.numeric(event) && any(!is.na(event)) && all(event[!is.na(event)] == 2)
}

# The strata() columns of the model frame as stratum numbers 0, 1, ...: one per
# combination of their values that occurs, in the order of the combined levels.
stratum_codes <- function(columns, rows) {
  combined <- if (length(columns) == 1L) columns[[1L]] else strata(columns, shortlabel = TRUE)
  combined <- droplevels(as.factor(combined))
  missing <- which(is.na(combined))
  if (length(missing)) {
    shown <- utils::head(missing, 5L)
    stop("the strata have missing values in row(s) ", paste(rows[shown], collapse = ", "),
         if (length(missing) > 5L) sprintf(" and %d more", length(missing) - 5L),
         "; leave them out with na.action = na.omit", call. = FALSE)
  }
  list(code = as.integer(combined) - 1L, variables = sub("^strata\\((.*)\\)$", "\\1", names(columns)),
       levels = levels(combined))
}

# A warning naming each method asked for that the library refused (the exact
# method beyond its reach): it has no rows. exact = NA leaves it out where it
# costs too much or is beyond reach, and print says so once; that is no warning.
refused_methods_warning <- function(fits) {
  lines <- unlist(lapply(fits, function(fit) {
    m <- fit$methods
    refused <- !m$computed & nzchar(m$refusal) & !m$automatic
    if (any(refused)) paste0(fit$test, " ", m$approximation[refused], ": not computed (no rows): ",
                             m$refusal[refused])
  }))
  if (length(lines)) warning(paste(lines, collapse = "\n"), call. = FALSE)
}

# The group as 1 (treated) / 0 (control), and which rows belong to one of the
# two. The levels are those that occur: a factor's levels in their order,
# FALSE/TRUE, sorted numbers, or sorted character values. A number given as
# treated or control matches its value however it is written (2, 2.0, "2").
# With control = the rows of further groups are left out (keep is FALSE there).
group_indicator <- function(g, treated, control, variable) {
  if (is.factor(g)) {
    levels <- levels(droplevels(g))
  } else if (is.logical(g)) {
    levels <- intersect(c("FALSE", "TRUE"), as.character(g))
  } else if (is.numeric(g)) {
    levels <- as.character(sort(unique(g)))
  } else if (is.character(g)) {
    levels <- sort(unique(g))
  } else {
    stop("the group '", variable, "' must be a factor, a character, logical or numeric vector", call. = FALSE)
  }
  labels <- as.character(g)
  counts <- as.vector(table(factor(labels, levels)))
  sizes <- paste0("(", paste(levels, collapse = ", "), ") of ",
                  paste(c(utils::head(counts, -1L), paste("and", utils::tail(counts, 1L))), collapse = ", "),
                  " records")
  chosen <- function(value, argument) {
    if (is.null(value)) return(NULL)
    key <- if (is.numeric(g) && length(value) == 1L && !is.na(suppressWarnings(as.numeric(value)))) {
      as.character(as.numeric(value))
    } else as.character(value)
    if (length(key) != 1L || is.na(key) || !(key %in% levels)) {
      stop("'", argument, "' must name one of the groups of '", variable, "': ", paste(levels, collapse = ", "),
           call. = FALSE)
    }
    key
  }
  treated <- chosen(treated, "treated")
  control <- chosen(control, "control")
  if (length(levels) < 2L) {
    stop(wlrci_error("one_group", paste0("the group '", variable, "' has only one group (",
                                         paste(levels, collapse = ""), ") among the observations used")))
  }
  if (!is.null(treated) && identical(treated, control)) {
    stop("'treated' and 'control' name the same group (", treated, ")", call. = FALSE)
  }
  if (length(levels) > 2L && (is.null(control) || is.null(treated))) {
    stop("the group '", variable, "' has ", length(levels), " groups ", sizes, "; wlrci compares two: ",
         "name them with treated = and control = (the rows of further groups are left out)", call. = FALSE)
  }
  default <- is.null(treated) && is.null(control)
  if (default) {
    treated <- levels[2L]
    message("wlrci: treated group ", variable, " = ", treated,
            " (the second level; set 'treated' to choose the other)")
  }
  if (is.null(treated)) treated <- setdiff(levels, control)
  if (is.null(control)) control <- setdiff(levels, treated)
  keep <- !is.na(labels) & (labels == treated | labels == control)
  # A missing group (na.action = na.pass keeps such rows) is missing, not a further group.
  list(indicator = as.numeric(labels == treated), keep = keep, variable = variable, levels = levels,
       treated = treated, control = control, default = default, left_out = sum(!keep & !is.na(labels)),
       missing = sum(is.na(labels)))
}

# Tests named as a result names them, "fh" standing for its fh(rho,gamma).
result_tests <- function(x, test) {
  fh <- grep("^fh\\(", x$tests, value = TRUE)
  if (length(fh)) test[test == "fh"] <- fh
  test
}
