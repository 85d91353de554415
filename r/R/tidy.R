# R's conventions for a fitted comparison: coef() the estimates, nobs() the
# records used, confint() the intervals by test or by name, and broom's tidy()
# and glance() (registered in NAMESPACE for when the generics package is
# loaded). Each estimate and interval end is shown as the effect in percent,
# (exp(-shift) - 1) x 100, or as the time ratio exp(-shift) = 1 + percent/100:
# how many times longer the treated times are than the control times.

# The regular (or conservative) rows of every test and method, with the
# estimate, the ends and the p-value on the scale asked for. The time ratio is
# computed from the shift, exp(-shift), so an open end is 0 or Inf exactly. An
# exact method that exact = NA left out (too costly, or beyond reach) has no row.
effect_rows <- function(x, type = "regular", scale = "percent", level = NULL) {
  tab <- if (is.null(level) || isTRUE(all.equal(level, fit_level(x)))) x$table else table_at_level(x, level)
  tab <- tab[tab$interval == type, ]
  m <- x$methods
  if (!is.null(m$automatic)) {
    skipped <- paste(m$test, m$approximation)[!m$computed & m$automatic]
    tab <- tab[!(paste(tab$test, tab$approximation) %in% skipped), ]
  }
  on_scale <- function(percent, shift) if (scale == "ratio") exp(-shift) else percent
  data.frame(test = tab$test, method = tab$approximation,
             estimate = on_scale(tab$estimate_percent, tab$estimate_shift),
             conf.low = on_scale(tab$from_percent, tab$from_shift),
             conf.high = on_scale(tab$to_percent, tab$to_shift),
             p.value = tab$p_value, stringsAsFactors = FALSE)
}

effect_scale <- function(scale) match.arg(scale, c("percent", "ratio"))

# The level the fit's intervals have (fits made before conf.level: 0.95).
fit_level <- function(x) if (is.null(x$conf.level)) 0.95 else x$conf.level

coef.wlrci <- function(object, scale = c("percent", "ratio"), ...) {
  rows <- effect_rows(object, scale = effect_scale(scale))
  setNames(rows$estimate, paste(rows$test, rows$method))
}

nobs.wlrci <- function(object, ...) object$n

# The method whose interval each test reads first (the library's choice by the
# data: first_interval), or NA for a fit made before it.
first_methods <- function(x) {
  first <- x$facts$first_interval
  if (is.null(first)) first <- rep(NA_character_, length(x$tests))
  setNames(first, x$tests)
}

confint.wlrci <- function(object, parm, level = fit_level(object), type = c("regular", "conservative", "precise"),
                          scale = c("percent", "ratio"), method = c("first", "all"), ...) {
  type <- match.arg(type)
  method <- match.arg(method)
  level <- confidence_level(level, "level")
  rows <- effect_rows(object, type, effect_scale(scale), level)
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
  side <- if (is.null(object$alternative)) "two.sided" else object$alternative
  low <- if (side == "two.sided") (1 - level) / 2 else if (side == "less") 0 else 1 - level
  high <- if (side == "two.sided") (1 + level) / 2 else if (side == "less") level else 1
  percent <- function(p) paste(format(100 * p, trim = TRUE, scientific = FALSE, digits = 3), "%")
  dimnames(ci) <- list(names, c(percent(low), percent(high)))
  ci
}

tidy.wlrci <- function(x, conf.int = TRUE, conf.level = fit_level(x), scale = c("percent", "ratio"),
                       type = c("regular", "conservative", "precise"), ...) {
  conf.level <- confidence_level(conf.level, "conf.level")
  out <- effect_rows(x, match.arg(type), effect_scale(scale), if (isTRUE(conf.int)) conf.level else NULL)
  if (!isTRUE(conf.int)) out <- out[c("test", "method", "estimate", "p.value")]
  rownames(out) <- NULL
  as_table(out)
}

glance.wlrci <- function(x, ...) {
  f <- x$facts[1L, ]
  as_table(data.frame(nobs = as.integer(x$n), n.treated = as.integer(x$n1), n.control = as.integer(x$n - x$n1),
                      events = as.integer(x$events), strata = if (is.null(x$strata)) 1L else as.integer(f$strata),
                      tests = length(x$tests)))
}

# broom's tables are tibbles; a data frame where tibble is not installed.
as_table <- function(frame) {
  if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(frame) else frame
}
