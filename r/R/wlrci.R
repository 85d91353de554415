# The formula front end: Surv(time, status) ~ group + strata(...) through
# model.frame, the group turned into 0/1 with the treated level named, the strata
# into stratum numbers, then one library run per test. Input problems are found
# here and reported with the rows they concern.

wlrci_tests <- c("lgr", "gwl", "ghn", "twr", "flh")

wlrci <- function(formula, data, subset, na.action, test = "all", treated = NULL,
                  threads = 0, exact = FALSE, check = 0, seed = 1, keep_curve = TRUE, ...) {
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
  threads <- whole_number(threads, "threads")
  check <- whole_number(check, "check")
  seed <- whole_number(seed, "seed")
  if (!is.logical(exact) || length(exact) != 1L || is.na(exact)) stop("'exact' must be TRUE or FALSE", call. = FALSE)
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
  labels <- attr(mt, "term.labels")
  stratified <- NULL
  if (length(attr(mt, "specials")$strata)) {
    special <- untangle.specials(mt, "strata", 1L)
    stratified <- stratum_codes(mf[special$vars], rownames(mf))
    labels <- labels[-special$terms]
  }
  if (length(labels) != 1L) {
    stop("the right side of the formula must be one grouping variable (Surv(time, status) ~ group), ",
         "with strata(...) terms if any; it has ", length(labels), " other terms", call. = FALSE)
  }
  groups <- group_indicator(mf[[labels]], treated, labels)

  time <- as.numeric(y[, "time"])
  status <- as.numeric(y[, "status"])
  rows <- rownames(mf)
  bad <- which(!(time > 0) | !is.finite(time))
  if (length(bad)) {
    shown <- utils::head(bad, 5L)
    stop("every time must be positive and finite; not so in row(s) ",
         paste0(rows[shown], " (", format(time[shown]), ")", collapse = ", "),
         if (length(bad) > 5L) sprintf(" and %d more", length(bad) - 5L), call. = FALSE)
  }
  largest <- wlrci_largest_sample()
  if (length(time) > largest) {
    stop(sprintf("%d observations: wlrci takes at most %d", length(time), largest), call. = FALSE)
  }

  stratum <- if (is.null(stratified)) integer(0) else stratified$code
  fits <- wlrci_fit(time, status, groups$indicator, stratum, tests, threads, exact, check, seed, keep_curve)
  for (fit in fits) {
    if (fit$end == "bad_input") stop("the observations were refused: ", fit$message, call. = FALSE)
  }

  frame <- function(part) {
    out <- do.call(rbind, lapply(fits, function(fit) as.data.frame(fit[[part]], stringsAsFactors = FALSE)))
    rownames(out) <- NULL
    out
  }
  facts <- do.call(rbind, lapply(fits, function(fit) {
    data.frame(fit[c("test", "end", "message", "finished", "grid", "delta_lo", "delta_hi", "grid_points",
                     "newton_iterations", "zero_t_hat_shifts", "lower_edge_points", "upper_edge_points",
                     "mid_p", "strata", "strata_without_contrast")], stringsAsFactors = FALSE)
  }))
  notes <- do.call(rbind, lapply(fits, function(fit) {
    data.frame(test = rep(fit$test, length(fit$notes$reason)), fit$notes, stringsAsFactors = FALSE)
  }))

  structure(list(
    call = call,
    formula = formula,
    tests = tests,
    n = length(time),
    n1 = sum(groups$indicator),
    events = sum(status),
    events1 = sum(status * groups$indicator),  # in the treated group
    group = groups[c("variable", "levels", "treated", "control", "default")],
    strata = if (is.null(stratified)) NULL else stratified[c("variables", "levels")],
    table = frame("rows"),
    methods = frame("methods"),
    facts = facts,
    notes = notes,
    curve = if (keep_curve) frame("curve") else NULL,
    na.action = attr(mf, "na.action"),
    options = list(threads = threads, exact = exact, check = check, seed = seed)
  ), class = "wlrci")
}

# "all", a vector of codes, or codes separated by commas as on the command line.
wlrci_test_codes <- function(test) {
  if (!is.character(test) || !length(test) || anyNA(test)) {
    stop("'test' must be \"all\" or test codes among ", paste(wlrci_tests, collapse = ", "), call. = FALSE)
  }
  codes <- trimws(unlist(strsplit(test, ",", fixed = TRUE)))
  if (identical(codes, "all")) return(wlrci_tests)
  unknown <- setdiff(codes, wlrci_tests)
  if (length(unknown)) {
    stop("unknown test code(s) ", paste0("'", unknown, "'", collapse = ", "), "; the tests are ",
         paste(wlrci_tests, collapse = ", "), " or \"all\"", call. = FALSE)
  }
  if (anyDuplicated(codes)) stop("test ", codes[anyDuplicated(codes)], " is named twice", call. = FALSE)
  codes
}

whole_number <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x < 0 || x != round(x) || x > 2^53) {
    stop("'", name, "' must be a whole number, 0 or more", call. = FALSE)
  }
  as.numeric(x)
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

# The group as 1 (treated) / 0 (control). The levels are those that occur: a
# factor's levels in their order, FALSE/TRUE, 0/1, or sorted character values.
group_indicator <- function(g, treated, variable) {
  if (is.factor(g)) {
    levels <- levels(droplevels(g))
  } else if (is.logical(g)) {
    levels <- intersect(c("FALSE", "TRUE"), as.character(g))
  } else if (is.numeric(g)) {
    if (!all(g %in% c(0, 1))) {
      stop("the group '", variable, "' is numeric with values other than 0 and 1 (",
           paste(utils::head(setdiff(unique(g), c(0, 1)), 3L), collapse = ", "),
           "); give a factor, a character or logical vector, or 0/1", call. = FALSE)
    }
    levels <- intersect(c("0", "1"), as.character(g))
  } else if (is.character(g)) {
    levels <- sort(unique(g))
  } else {
    stop("the group '", variable, "' must be a factor, a character or logical vector, or 0/1", call. = FALSE)
  }
  labels <- as.character(g)
  if (length(levels) > 2L) {
    stop("the group '", variable, "' has ", length(levels), " groups (", paste(levels, collapse = ", "),
         "); wlrci compares two", call. = FALSE)
  }
  if (length(levels) < 2L) {
    stop("the group '", variable, "' has only one group (", paste(levels, collapse = ""),
         ") among the observations used", call. = FALSE)
  }
  default <- is.null(treated)
  if (default) {
    treated <- levels[2L]
    message("wlrci: treated group ", variable, " = ", treated,
            " (the second level; set 'treated' to choose the other)")
  } else {
    if (length(treated) != 1L || is.na(treated) || !(as.character(treated) %in% levels)) {
      stop("'treated' must name one of the groups of '", variable, "': ",
           paste(levels, collapse = ", "), call. = FALSE)
    }
    treated <- as.character(treated)
  }
  list(indicator = as.numeric(labels == treated), variable = variable, levels = levels,
       treated = treated, control = setdiff(levels, treated), default = default)
}
