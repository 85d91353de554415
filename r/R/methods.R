# The methods of a wlrci result: the command line's table (print), the estimates,
# p-values and search facts (summary), the CSV columns (as.data.frame), the
# regular intervals (confint) and the grid (wlrci_curve).

# A number as the table shows it: 5 decimals, "n/a" where there is none.
table_number <- function(x) ifelse(is.na(x), "n/a", formatC(x, format = "f", digits = 5))

# Columns padded to their widest entry; text left-aligned, numbers right-aligned.
aligned_rows <- function(cells, right) {
  widths <- apply(nchar(cells), 2L, max)
  lines <- apply(cells, 1L, function(row) {
    padded <- ifelse(right, sprintf("%*s", widths, row), sprintf("%-*s", widths, row))
    sub(" +$", "", paste(padded, collapse = "  "))
  })
  paste(lines, collapse = "\n")
}

group_text <- function(x) {
  sprintf("%d records, %d treated (%s = %s), %d control (%s = %s)", x$n, x$n1, x$group$variable,
          x$group$treated, x$n - x$n1, x$group$variable, paste(x$group$control, collapse = ""))
}

# One line on how a test's search went, as the command line ends its table.
test_line <- function(x, test) {
  f <- x$facts[x$facts$test == test, ]
  if (f$end != "finished") {
    return(sprintf("%s: %s%s", test, f$end, if (nzchar(f$message)) paste0(": ", f$message) else ""))
  }
  text <- sprintf("%s: bracket %s to %s, %s grid points; t_hat was 0 at %s %s", test, format(f$delta_lo),
                  format(f$delta_hi), format(f$grid_points, big.mark = ""), format(f$zero_t_hat_shifts),
                  if (f$zero_t_hat_shifts == 1) "shift" else "shifts")
  if (f$zero_t_hat_shifts > 0) text <- paste(text, "(no saddlepoint value there)")
  for (side in c("lower", "upper")) {
    points <- f[[paste0(side, "_edge_points")]]
    if (points > 0) {
      text <- sprintf("%s; the score sum is at the %s edge of its support at %d grid point%s (mid-p %s)", text, side,
                      points, if (points == 1) "" else "s", format(signif(f$mid_p, 7)))
    }
  }
  text
}

print.wlrci <- function(x, ...) {
  cat("wlrci: ", paste(deparse(x$formula), collapse = " "), ", ", group_text(x), "\n", sep = "")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  cat("\n")
  shown <- x$table[!(x$table$from_end == "not_found" & x$table$to_end == "not_found"), ]
  if (nrow(shown)) {
    cells <- rbind(c("test", "approximation", "interval", "from %", "CDF", "to %", "CDF"),
                   cbind(shown$test, shown$approximation, shown$interval, table_number(shown$from_percent),
                         table_number(shown$from_cdf), table_number(shown$to_percent), table_number(shown$to_cdf)))
    cat(aligned_rows(cells, right = c(FALSE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE)), "\n\n", sep = "")
  }
  for (test in x$tests) cat(test_line(x, test), "\n", sep = "")
  invisible(x)
}

summary.wlrci <- function(object, ...) {
  tab <- object$table
  first <- tab[tab$interval == "regular", ]
  methods <- data.frame(test = first$test, approximation = first$approximation,
                        estimate_percent = first$estimate_percent, p_value = first$p_value,
                        lower = first$from_percent, upper = first$to_percent,
                        unavailable_shifts = first$unavailable_shifts,
                        unavailable_reasons = first$unavailable_reasons, stringsAsFactors = FALSE)
  structure(list(call = object$call, header = group_text(object), events = object$events,
                 na.action = object$na.action, methods = methods, facts = object$facts,
                 notes = object$notes, lines = vapply(object$tests, function(t) test_line(object, t), ""),
                 treated_default = object$group$default),
            class = "summary.wlrci")
}

print.summary.wlrci <- function(x, ...) {
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(x$header, "; ", x$events, " events\n", sep = "")
  if (x$treated_default) cat("(the treated group was taken as the second level)\n")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  cat("\nEffect on the percentage scale, (exp(-shift) - 1) x 100: estimate where the\n",
      "distribution function crosses 0.5, regular 95% interval, and the two-sided\n",
      "p-value of no effect (shift 0)\n\n", sep = "")
  m <- x$methods
  cells <- rbind(c("test", "approximation", "estimate %", "lower %", "upper %", "p-value", "no value at"),
                 cbind(m$test, m$approximation, table_number(m$estimate_percent), table_number(m$lower),
                       table_number(m$upper), ifelse(is.na(m$p_value), "n/a", format.pval(m$p_value, digits = 5)),
                       ifelse(m$unavailable_reasons == "", "", paste0(m$unavailable_shifts, " shifts (",
                                                                    m$unavailable_reasons, ")"))))
  cat(aligned_rows(cells, right = c(FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, FALSE)), "\n\n", sep = "")
  cat(x$lines, sep = "\n")
  if (!is.null(x$notes) && nrow(x$notes)) {
    cat("\nNotes:\n")
    cat(sprintf("  %s %s %s: %s", x$notes$test, x$notes$approximation, x$notes$what, x$notes$reason), sep = "\n")
  }
  invisible(x)
}

as.data.frame.wlrci <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

confint.wlrci <- function(object, parm, level = 0.95, type = c("regular", "conservative"), ...) {
  type <- match.arg(type)
  if (!isTRUE(all.equal(level, 0.95))) stop("wlrci's intervals are 95% intervals: 'level' must be 0.95", call. = FALSE)
  tab <- object$table[object$table$interval == type, ]
  if (!missing(parm)) {
    unknown <- setdiff(parm, object$tests)
    if (length(unknown)) stop("no test ", paste(unknown, collapse = ", "), " in this result", call. = FALSE)
    tab <- tab[tab$test %in% parm, ]
  }
  ci <- cbind(tab$from_percent, tab$to_percent)
  dimnames(ci) <- list(paste(tab$test, tab$approximation), c("2.5 %", "97.5 %"))
  ci
}

wlrci_curve <- function(x, test = NULL) {
  if (!inherits(x, "wlrci")) stop("'x' must be a result of wlrci()", call. = FALSE)
  if (is.null(x$curve)) stop("the grid was not kept: run wlrci() with keep_curve = TRUE", call. = FALSE)
  if (is.null(test)) return(x$curve)
  unknown <- setdiff(test, x$tests)
  if (length(unknown)) stop("no test ", paste(unknown, collapse = ", "), " in this result", call. = FALSE)
  out <- x$curve[x$curve$test %in% test, ]
  rownames(out) <- NULL
  out
}
