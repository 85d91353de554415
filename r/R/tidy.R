# R's conventions for a fitted comparison: coef() the estimates, nobs() the
# records used, confint() the intervals by test or by name, vcov() a variance
# on the log scale, and broom's tidy() and glance() (registered in NAMESPACE
# for when the generics package is loaded). Each estimate and interval end is
# shown as the time ratio exp(-shift) (how many times longer the treated times
# are than the control times; the default, as print shows it), as its log
# -shift, or as the effect in percent, (exp(-shift) - 1) x 100. The precise
# interval (ends at the change points) is the default; the 0.001 grid's regular
# and conservative ones are there when asked for.

# The rows of one interval kind of every test and method, with the estimate,
# the ends and the p-value on the scale asked for. Every scale is computed from
# the shift: exp(-shift) (an open end is 0 or Inf exactly), -shift, or
# expm1(-shift) x 100 (no cancellation near no effect). An exact method that
# exact = NA left out (too costly, or beyond reach) has no row. warn: a
# warning for the methods whose interval is not determined (NA ends).
effect_rows <- function(x, type = "precise", scale = "ratio", level = NULL, warn = FALSE) {
  tab <- if (is.null(level) || isTRUE(all.equal(level, fit_level(x)))) x$table else table_at_level(x, level)
  tab <- tab[tab$interval == type, ]
  if (warn) undetermined_warning(x, tab)
  m <- x$methods
  if (!is.null(m$automatic)) {
    skipped <- paste(m$test, m$approximation)[!m$computed & m$automatic]
    tab <- tab[!(paste(tab$test, tab$approximation) %in% skipped), ]
  }
  on_scale <- function(shift) switch(scale, ratio = exp(-shift), log = -shift, percent = expm1(-shift) * 100)
  data.frame(test = tab$test, method = tab$approximation, estimate = on_scale(tab$estimate_shift),
             std.error = log_scale_se(tab, fit_level(x, level), fit_side(x)),
             conf.low = on_scale(tab$from_shift), conf.high = on_scale(tab$to_shift),
             p.value = tab$p_value, stringsAsFactors = FALSE)
}

# A standard error of the log time ratio read off the interval's width: for
# the normal method's two-sided interval at level L with closed ends,
# (log high - log low) / (2 qnorm((1 + L) / 2)). It is what a meta-analysis
# needs of the estimate (inverse-variance weights); it is not a Wald standard
# error of a fitted parameter: the interval is a test's inversion, not
# estimate +- 1.96 se, so the estimate need not lie in its middle, and the
# figure holds only as far as the statistic is normal and linear in the log
# time ratio near the estimate. NA for the other methods (their intervals are
# not normal), for open ends and for one-sided intervals.
log_scale_se <- function(tab, level, side) {
  closed <- tab$from_end == "crossing" & tab$to_end == "crossing"
  se <- (tab$from_shift - tab$to_shift) / (2 * stats::qnorm((1 + level) / 2))
  ifelse(tab$approximation == "normal" & closed & side == "two.sided", se, NA_real_)
}

# A warning naming each row's method whose interval is not determined (an end
# with grid shifts beyond it where the method has no value, so the interval may
# reach among them), with the library's reason where the fit has it: its NA ends
# are no interval to read.
undetermined_warning <- function(x, tab) {
  bad <- tab$from_end %in% "not_determined" | tab$to_end %in% "not_determined"
  if (!any(bad)) return(invisible(NULL))
  names <- unique(paste(tab$test[bad], tab$approximation[bad]))
  m <- x$methods
  reason <- vapply(names, function(name) {
    row <- match(name, paste(m$test, m$approximation))
    if (is.na(row) || !isTRUE(m$not_determined[row])) return("no value at grid shifts beyond an end")
    if (nzchar(m$from_reason[row])) m$from_reason[row] else m$to_reason[row]
  }, "")
  warning(paste0(names, ": the interval is not determined: ", reason, collapse = "\n"), call. = FALSE)
}

effect_scale <- function(scale) match.arg(scale, c("ratio", "log", "percent"))

# The level and side the fit's intervals have (fits made before conf.level: 0.95, two-sided).
fit_level <- function(x, level = NULL) if (!is.null(level)) level else if (is.null(x$conf.level)) 0.95 else x$conf.level
fit_side <- function(x) if (is.null(x$alternative)) "two.sided" else x$alternative

coef.wlrci <- function(object, scale = c("ratio", "log", "percent"), ...) {
  rows <- effect_rows(object, scale = effect_scale(scale))
  stats::setNames(rows$estimate, paste(rows$test, rows$method))
}

vcov.wlrci <- function(object, ...) {
  rows <- effect_rows(object, scale = "log")
  names <- paste(rows$test, rows$method)
  # The tests share their records: how their estimates covary is not known here.
  v <- matrix(NA_real_, length(names), length(names), dimnames = list(names, names))
  diag(v) <- rows$std.error^2
  v
}

nobs.wlrci <- function(object, ...) object$n

# The method whose interval each test reads first (the library's choice by the
# data: first_interval), or NA for a fit made before it.
first_methods <- function(x) {
  first <- x$facts$first_interval
  if (is.null(first)) first <- rep(NA_character_, length(x$tests))
  setNames(first, x$tests)
}

confint.wlrci <- function(object, parm, level = fit_level(object), type = c("precise", "regular", "conservative"),
                          scale = c("ratio", "log", "percent"), method = c("first", "all"), ...) {
  type <- match.arg(type)
  method <- match.arg(method)
  level <- confidence_level(level, "level")
  rows <- effect_rows(object, type, effect_scale(scale), level, warn = TRUE)
  names <- paste(rows$test, rows$method)
  if (missing(parm) && method == "first") {
    # Each test's interval read first; all its methods where the library chose none.
    first <- first_methods(object)[rows$test]
    keep <- is.na(first) | first == "" | rows$method == first
    rows <- rows[keep, ]
    names <- names[keep]
  }
  if (!missing(parm)) {
    # Test codes ("lgr"), names as coef() gives them ("lgr saddlepoint"), or their positions.
    chosen <- if (is.numeric(parm)) {
      if (anyNA(parm) || any(parm < 1 | parm > length(names) | parm != round(parm))) {
        stop("'parm' positions must be within 1..", length(names), call. = FALSE)
      }
      seq_along(names) %in% parm
    } else {
      parm <- result_tests(object, parm)
      unknown <- setdiff(parm, c(object$tests, names))
      if (length(unknown)) {
        stop("no test or method ", paste0("'", unknown, "'", collapse = ", "), " in this result; 'parm' takes ",
             "test codes or the names of coef(): ", paste(names, collapse = ", "), call. = FALSE)
      }
      rows$test %in% parm | names %in% parm
    }
    rows <- rows[chosen, ]
    names <- names[chosen]
  }
  ci <- cbind(rows$conf.low, rows$conf.high)
  dimnames(ci) <- list(names, interval_column_names(level, fit_side(object)))
  ci
}

# The columns of an interval as confint names them: the distribution's
# probabilities at the two ends ("2.5 %", "97.5 %"; one-sided "0 %" and "90 %"
# or "10 %" and "100 %").
interval_column_names <- function(level, side) {
  low <- if (side == "two.sided") (1 - level) / 2 else if (side == "less") 0 else 1 - level
  high <- if (side == "two.sided") (1 + level) / 2 else if (side == "less") level else 1
  percent <- function(p) paste(format(100 * p, trim = TRUE, scientific = FALSE, digits = 3), "%")
  c(percent(low), percent(high))
}

tidy.wlrci <- function(x, conf.int = TRUE, conf.level = fit_level(x), exponentiate = TRUE, scale = NULL,
                       type = c("precise", "regular", "conservative"), ...) {
  conf.level <- confidence_level(conf.level, "conf.level")
  if (!is.logical(exponentiate) || length(exponentiate) != 1L || is.na(exponentiate)) {
    stop("'exponentiate' must be TRUE (time ratios) or FALSE (log time ratios)", call. = FALSE)
  }
  # broom's meaning: exponentiate = FALSE gives the estimate on the log scale, TRUE exponentiated.
  scale <- if (is.null(scale)) if (exponentiate) "ratio" else "log" else effect_scale(scale)
  out <- effect_rows(x, match.arg(type), scale, if (isTRUE(conf.int)) conf.level else NULL, warn = isTRUE(conf.int))
  if (!isTRUE(conf.int)) out <- out[c("test", "method", "estimate", "std.error", "p.value")]
  rownames(out) <- NULL
  as_table(out)
}

glance.wlrci <- function(x, ...) {
  f <- x$facts[1L, ]
  as_table(data.frame(nobs = as.integer(x$n), n.treated = as.integer(x$n1), n.control = as.integer(x$n - x$n1),
                      events = as.integer(x$events), strata = if (is.null(x$strata)) 1L else as.integer(f$strata),
                      tests = length(x$tests), conf.level = fit_level(x), alternative = fit_side(x)))
}

# broom's tables are tibbles; a data frame where tibble is not installed.
as_table <- function(frame) {
  if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(frame) else frame
}
