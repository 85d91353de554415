# The methods of a wlrci result: the command line's table and lines, as the
# library writes them (print), the estimates, p-values and search facts
# (summary), the CSV columns (as.data.frame) and the grid (wlrci_curve); coef,
# nobs, confint, tidy and glance are in tidy.R.

# A number as the table shows it: 5 decimals, "n/a" where there is none.
table_number <- function(x) ifelse(is.na(x), "n/a", sprintf("%.5f", x))

# Columns padded to their widest entry; text left-aligned, numbers right-aligned.
aligned_rows <- function(cells, right) {
  widths <- apply(nchar(cells), 2L, max)
  lines <- apply(cells, 1L, function(row) {
    padded <- ifelse(right, sprintf("%*s", widths, row), sprintf("%-*s", widths, row))
    sub(" +$", "", paste(padded, collapse = "  "))
  })
  paste(lines, collapse = "\n")
}

# Each group's records, events and censored records, as the command line's first
# line counts them, so that a status coded the other way round shows at once.
group_text <- function(x) {
  events <- function(records, count) {
    sprintf("%d %s, %d censored", count, if (count == 1) "event" else "events", records - count)
  }
  n0 <- x$n - x$n1
  left_out <- if (is.null(x$group$left_out)) 0 else x$group$left_out
  missing <- if (is.null(x$group$missing)) 0 else x$group$missing
  left <- c(if (missing > 0) sprintf("%d with a missing group", missing),
            if (left_out > 0) sprintf("%d in further groups", left_out))
  paste0(sprintf("%d records, %d treated (%s = %s; %s), %d control (%s = %s; %s)", x$n, x$n1, x$group$variable,
                 x$group$treated, events(x$n1, x$events1), n0, x$group$variable,
                 paste(x$group$control, collapse = ""), events(n0, x$events - x$events1)),
         if (length(left)) paste0(" (", paste(left, collapse = ", "), " left out)"))
}

plural <- function(count, one, many) paste(sprintf("%.0f", count), if (count == 1) one else many)

# Lines of words wrapped to the console's width (getOption("width")), each
# continuation indented by two blanks; strwrap's lines are shorter than its
# width, hence the 1.
wrapped <- function(lines) {
  unlist(lapply(lines, function(line) strwrap(line, width = getOption("width", 80L) + 1L, exdent = 2L)))
}

# The command line's table, its table of relabelling checks and the lines under
# them, all as the library writes them; the tables are 80 columns wide or less
# (time ratios to five significant digits), the lines wrapped.
print.wlrci <- function(x, ...) {
  cat(wrapped(paste0("wlrci: ", paste(deparse(x$formula), collapse = " "), ", ", group_text(x))), sep = "\n")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  cat("\n")
  if (nzchar(x$text$table)) cat(x$text$table, "\n", sep = "")
  if (nzchar(x$text$checks)) cat(x$text$checks, "\n", sep = "")
  if (length(x$summary_lines)) cat(wrapped(x$summary_lines), sep = "\n")
  invisible(x)
}

summary.wlrci <- function(object, ...) {
  tab <- object$table
  first <- tab[tab$interval == "precise", ]
  methods <- data.frame(test = first$test, approximation = first$approximation,
                        estimate = exp(-first$estimate_shift), p_value = first$p_value,
                        lower = exp(-first$from_shift), upper = exp(-first$to_shift), lower_end = first$from_end,
                        upper_end = first$to_end, estimate_percent = first$estimate_percent,
                        unavailable_shifts = first$unavailable_shifts,
                        unavailable_reasons = first$unavailable_reasons, stringsAsFactors = FALSE)
  strata <- NULL
  if (!is.null(object$strata)) {
    f <- object$facts[1L, ]
    strata <- paste0("strata(", paste(object$strata$variables, collapse = ", "), "): ",
                     plural(length(object$strata$levels), "stratum", "strata"), ", ", f$strata, " with both groups",
                     if (f$strata_without_contrast > 0) paste0(", ", f$strata_without_contrast, " without (left out)"))
  }
  # The relabellings are drawn at the grid's ends (the regular rows).
  grid <- tab[tab$interval == "regular", ]
  checked <- grid[!is.na(grid$from_check) | !is.na(grid$to_check) | !is.na(grid$estimate_check),
                   c("test", "approximation", "from_cdf", "from_check", "from_check_se", "to_cdf", "to_check",
                     "to_check_se", "estimate_check", "estimate_check_se")]
  structure(list(call = object$call, header = group_text(object), strata = strata, events = object$events,
                 check = if (nrow(checked)) checked else NULL, conf.level = fit_level(object),
                 alternative = fit_side(object),
                 na.action = object$na.action, methods = methods, facts = object$facts,
                 summary_lines = object$summary_lines, further_notes = object$further_notes,
                 notes = object$further_notes, lines = object$summary_lines,
                 treated_default = object$group$default),
            class = "summary.wlrci")
}

# What the rows of a fit hold, in words: its level and side.
interval_words <- function(level, side) {
  level <- paste0(format(100 * level, trim = TRUE, digits = 4), "%")
  switch(side,
         two.sided = paste("the precise", level, "interval, and the two-sided p-value"),
         less = paste0("the precise one-sided ", level, " upper bound (R < 1), and the one-sided p-value"),
         greater = paste0("the precise one-sided ", level, " lower bound (R > 1), and the one-sided p-value"))
}

print.summary.wlrci <- function(x, ...) {
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(wrapped(x$header), sep = "\n")  # each group's events and censored records
  if (!is.null(x$strata)) cat(x$strata, "\n", sep = "")
  if (x$treated_default) cat("(the treated group was taken as the second level)\n")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  level <- if (is.null(x$conf.level)) 0.95 else x$conf.level
  side <- if (is.null(x$alternative)) "two.sided" else x$alternative
  cat("\n", paste(wrapped(paste0("Time ratio R, treated times over control times: the estimate where the ",
                                 "distribution function crosses 0.5, ", interval_words(level, side),
                                 " of no effect (R = 1)")), collapse = "\n"), "\n\n", sep = "")
  m <- x$methods
  ratio <- function(r) ifelse(is.na(r), "n/a", formatC(r, digits = 5, format = "fg", flag = "#"))
  cells <- rbind(c("test", "approximation", "estimate", "lower", "upper", "p-value", "no value at"),
                 cbind(m$test, m$approximation, ratio(m$estimate),
                       ifelse(m$lower_end == "open", "open", ratio(m$lower)),
                       ifelse(m$upper_end == "open", "open", ratio(m$upper)),
                       ifelse(is.na(m$p_value), "n/a", format.pval(m$p_value, digits = 5)),
                       ifelse(m$unavailable_shifts == 0, "", paste(m$unavailable_shifts, "grid shifts"))))
  cat(aligned_rows(cells, right = c(FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, FALSE)), "\n\n", sep = "")
  if (length(x$summary_lines)) cat(wrapped(x$summary_lines), sep = "\n")
  if (!is.null(x$check)) {
    k <- x$check
    se <- function(cdf, se) ifelse(is.na(cdf), "", sprintf("%.5f (%.5f)", cdf, se))
    cat("\nRandom relabellings at the regular interval's ends and the estimate: the permutation\n",
        "distribution function (mid-p) with its standard error\n\n", sep = "")
    cells <- rbind(c("test", "approximation", "from CDF", "relabelled", "to CDF", "relabelled", "estimate"),
                   cbind(k$test, k$approximation, table_number(k$from_cdf), se(k$from_check, k$from_check_se),
                         table_number(k$to_cdf), se(k$to_check, k$to_check_se),
                         se(k$estimate_check, k$estimate_check_se)))
    cat(aligned_rows(cells, right = c(FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE)), "\n", sep = "")
  }
  # What the lines above leave unsaid (the conservative ends' reasons, ...).
  if (length(x$further_notes)) {
    cat("\nNotes:\n")
    width <- getOption("width", 80L) + 1L
    cat(unlist(lapply(x$further_notes, strwrap, width = width, indent = 2L, exdent = 4L)), sep = "\n")
  }
  invisible(x)
}

# As a model fit's: format() the lines print() shows, model.frame() and
# terms() those of the formula the fit was made from.
format.wlrci <- function(x, ...) utils::capture.output(print(x))

model.frame.wlrci <- function(formula, ...) {
  if (!is.null(formula$model)) return(formula$model)
  stop("this result holds no model frame: refit it with this version of wlrci", call. = FALSE)
}

terms.wlrci <- function(x, ...) {
  if (!is.null(x$terms)) return(x$terms)
  stats::terms(x$formula, specials = "strata")
}

# wlrci fits no regression model: there are no fitted values or residuals to give.
residuals.wlrci <- function(object, ...) {
  stop("a wlrci() result has no residuals: it inverts a rank test, fitting no model; ",
       "plot(fit, type = \"km\") shows how well one time ratio describes the data", call. = FALSE)
}

fitted.wlrci <- function(object, ...) {
  stop("a wlrci() result has no fitted values: it inverts a rank test, fitting no model; ",
       "coef(fit) gives the estimated time ratios", call. = FALSE)
}

as.data.frame.wlrci <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

wlrci_curve <- function(x, test = NULL) {
  if (!inherits(x, "wlrci")) stop("'x' must be a result of wlrci()", call. = FALSE)
  if (is.null(x$curve)) stop("the grid was not kept: run wlrci() with keep_curve = TRUE", call. = FALSE)
  if (is.null(test)) return(x$curve)
  test <- result_tests(x, test)
  unknown <- setdiff(test, x$tests)
  if (length(unknown)) stop("no test ", paste(unknown, collapse = ", "), " in this result", call. = FALSE)
  out <- x$curve[x$curve$test %in% test, ]
  rownames(out) <- NULL
  out
}
