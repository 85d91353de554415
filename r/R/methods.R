# The methods of a wlrci result: the command line's table (print), the estimates,
# p-values and search facts (summary), the CSV columns (as.data.frame) and the
# grid (wlrci_curve); coef, nobs, confint, tidy and glance are in tidy.R.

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

group_text <- function(x) {
  left_out <- if (is.null(x$group$left_out)) 0 else x$group$left_out
  paste0(sprintf("%d records, %d treated (%s = %s), %d control (%s = %s)", x$n, x$n1, x$group$variable,
                 x$group$treated, x$n - x$n1, x$group$variable, paste(x$group$control, collapse = "")),
         if (left_out > 0) sprintf(" (%d in further groups left out)", left_out))
}

plural <- function(count, one, many) paste(sprintf("%.0f", count), if (count == 1) one else many)

# The rows of the table: each computed method of each test with a grid, its
# conservative and its regular interval.
shown_rows <- function(x) {
  computed <- x$methods[x$methods$computed, c("test", "approximation")]
  key <- paste(x$table$test, x$table$approximation)
  x$table[key %in% paste(computed$test, computed$approximation) & x$table$test %in% x$facts$test[x$facts$grid], ]
}

table_lines <- function(x) {
  shown <- shown_rows(x)
  if (!nrow(shown)) return(character(0))
  side <- function(end, percent) ifelse(end == "open", "open", table_number(percent))
  cells <- rbind(c("test", "approximation", "interval", "from %", "CDF", "to %", "CDF", "estimate %"),
                 cbind(shown$test, shown$approximation, shown$interval, side(shown$from_end, shown$from_percent),
                       table_number(shown$from_cdf), side(shown$to_end, shown$to_percent),
                       table_number(shown$to_cdf), table_number(shown$estimate_percent)))
  aligned_rows(cells, right = c(FALSE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE))
}

# The random relabellings beside each method's value at its regular interval's
# ends and at its estimate, "*" where they differ by more than four standard
# errors: the command line's second table.
check_lines <- function(x) {
  shown <- shown_rows(x)
  regular <- shown[shown$interval == "regular", ]
  if (!nrow(regular)) return(character(0))
  methods <- x$methods[match(paste(regular$test, regular$approximation),
                             paste(x$methods$test, x$methods$approximation)), ]
  blank_na <- function(v) ifelse(is.na(v), "", table_number(v))
  cells <- NULL
  for (i in seq_len(nrow(regular))) {
    r <- regular[i, ]
    m <- methods[i, ]
    points <- list(list("from", r$from_end == "open", r$from_percent, r$from_cdf, r$from_check, r$from_check_se,
                        m$from_flagged),
                   list("to", r$to_end == "open", r$to_percent, r$to_cdf, r$to_check, r$to_check_se, m$to_flagged),
                   list("estimate", FALSE, r$estimate_percent, m$estimate_method_cdf, r$estimate_check,
                        r$estimate_check_se, m$estimate_flagged))
    for (p in points) {
      if (is.na(p[[5]])) next
      cells <- rbind(cells, c(r$test, r$approximation, p[[1]], if (p[[2]]) "open" else table_number(p[[3]]),
                              blank_na(p[[4]]), table_number(p[[5]]), table_number(p[[6]]),
                              if (isTRUE(p[[7]])) "*" else ""))
    }
  }
  if (is.null(cells)) return(character(0))
  cells <- rbind(c("test", "approximation", "point", "effect %", "CDF", "relabelled", "se", ""), cells)
  c("Random relabellings at the regular intervals' ends and the estimates (mid-p value and its",
    "standard error; * where it differs from the method's by more than four standard errors):", "",
    aligned_rows(cells, right = c(FALSE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE)))
}

# What a reader needs to know about one method beyond its rows, as the command
# line says it.
method_notes <- function(x, m) {
  name <- paste(m$test, m$approximation)
  if (!m$computed) return(paste0(name, ": not computed: ", m$refusal))
  r <- x$table[x$table$test == m$test & x$table$approximation == m$approximation & x$table$interval == "regular", ]
  notes <- character(0)
  if (r$to_end == "open") {
    notes <- c(notes, paste0(name, ": open above: ",
                             if (is.na(r$to_cdf)) "no value from some shift on toward larger effects"
                             else paste0("the distribution function settles at ", table_number(r$to_cdf),
                                         " without falling to 0.025"),
                             ", so no effect however large is rejected"))
  }
  if (r$from_end == "open") {
    notes <- c(notes, paste0(name, ": open below: ",
                             if (is.na(r$from_cdf)) "no value from some shift on toward smaller effects"
                             else paste0("the distribution function settles at ", table_number(r$from_cdf),
                                         " without rising to 0.975"),
                             ", so no effect down to -100 % is rejected"))
  }
  if (r$to_end == "not_found") notes <- c(notes, paste0(name, ": upper end not found: ", m$to_reason))
  if (r$from_end == "not_found") notes <- c(notes, paste0(name, ": lower end not found: ", m$from_reason))
  if (r$unavailable_shifts > 0) {
    notes <- c(notes, paste0(name, ": no value at ", plural(r$unavailable_shifts, "grid shift", "grid shifts"),
                             " (", m$unavailable_words, "); no rejection there"))
  }
  if (m$centre_shifts > 0) {
    notes <- c(notes, paste0(name, ": t_hat near 0 at ", plural(m$centre_shifts, "grid shift", "grid shifts"),
                             "; the tail formula's expansion around the centre is used there"))
  }
  if (m$exact_tail_shifts > 0) {
    notes <- c(notes, paste0(name, ": the tails counted exactly at ",
                             plural(m$exact_tail_shifts, "grid shift", "grid shifts"),
                             " (few relabellings beyond the observed sum, or few distinct scores)"))
  }
  if (is.na(r$estimate_percent)) {
    notes <- c(notes, paste0(name, ": no estimate: ", m$estimate_reason))
  } else if (m$several_crossings) {
    notes <- c(notes, paste0(name, ": the distribution function crosses 0.5 more than once; the estimate is the ",
                             "midpoint between the outermost crossings"))
  }
  if (m$lattice) {
    notes <- c(notes, sprintf("%s: scores rounded to a lattice of step %.3g; the values can move by at most %.3g",
                              name, m$lattice_step, m$lattice_bound))
  }
  flagged <- c("lower end" = m$from_flagged, "upper end" = m$to_flagged, estimate = m$estimate_flagged)
  for (label in names(flagged)[flagged]) {
    notes <- c(notes, paste0(name, ": at the regular interval's ", label,
                             " the random relabellings differ from the method by more than four standard errors"))
  }
  notes
}

# The lines the command line prints after its table for one test: how the search
# went, the p-values of no effect and the notes of each method.
test_lines <- function(x, test) {
  f <- x$facts[x$facts$test == test, ]
  first <- if (!f$grid) {
    paste0(test, ": failed: ", if (nzchar(f$message)) f$message else f$end)
  } else {
    paste0(test, ": bracket ", sprintf("%.0f", f$delta_lo), " to ", sprintf("%.0f", f$delta_hi), ", ",
           plural(f$grid_points, "grid point", "grid points"),
           if (f$end == "no_interval") paste0("; no interval: ", f$message))
  }
  if (f$zero_t_hat_shifts > 0) {
    first <- paste0(first, "; t_hat was 0 at ", plural(f$zero_t_hat_shifts, "shift", "shifts"))
  }
  edges <- f$lower_edge_points + f$upper_edge_points
  if (edges > 0) {
    first <- paste0(first, "; the score sum is at an edge of its support at ",
                    plural(edges, "grid point", "grid points"), sprintf(" (lower %.0f, upper %.0f)", f$lower_edge_points, f$upper_edge_points),
                    ", where every method takes the exact mid-p value")
  }
  if (f$strata > 1 || f$strata_without_contrast > 0) {
    first <- paste0(first, "; ", plural(f$strata, "stratum", "strata"), " with both groups",
                    if (f$strata_without_contrast > 0) {
                      paste0(", ", f$strata_without_contrast, " without (no contrast there, left out)")
                    })
  }
  if (!f$grid) return(first)
  m <- x$methods[x$methods$test == test, ]
  computed <- m[m$computed, ]
  p_values <- ifelse(is.na(computed$p_value), paste0("n/a (", computed$p_value_why, ")"),
                     sprintf("%.4g", computed$p_value))
  p_line <- paste0(test, ": p-value for no effect: ", paste(computed$approximation, p_values, collapse = ", "))
  c(first, p_line, unlist(lapply(seq_len(nrow(m)), function(i) method_notes(x, m[i, ]))))
}

print.wlrci <- function(x, ...) {
  cat("wlrci: ", paste(deparse(x$formula), collapse = " "), ", ", group_text(x), "\n", sep = "")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  cat("\n")
  rows <- table_lines(x)
  if (length(rows)) cat(rows, "\n\n", sep = "")
  checks <- check_lines(x)
  if (length(checks)) cat(paste0(checks, "\n"), "\n", sep = "")
  cat(paste0(unlist(lapply(x$tests, function(test) test_lines(x, test))), "\n"), sep = "")
  invisible(x)
}

summary.wlrci <- function(object, ...) {
  tab <- object$table
  first <- tab[tab$interval == "regular", ]
  methods <- data.frame(test = first$test, approximation = first$approximation,
                        estimate_percent = first$estimate_percent, p_value = first$p_value,
                        lower = first$from_percent, upper = first$to_percent, lower_end = first$from_end,
                        upper_end = first$to_end,
                        unavailable_shifts = first$unavailable_shifts,
                        unavailable_reasons = first$unavailable_reasons, stringsAsFactors = FALSE)
  strata <- NULL
  if (!is.null(object$strata)) {
    f <- object$facts[1L, ]
    strata <- paste0("strata(", paste(object$strata$variables, collapse = ", "), "): ",
                     plural(length(object$strata$levels), "stratum", "strata"), ", ", f$strata, " with both groups",
                     if (f$strata_without_contrast > 0) paste0(", ", f$strata_without_contrast, " without (left out)"))
  }
  checked <- first[!is.na(first$from_check) | !is.na(first$to_check) | !is.na(first$estimate_check),
                   c("test", "approximation", "from_cdf", "from_check", "from_check_se", "to_cdf", "to_check",
                     "to_check_se", "estimate_check", "estimate_check_se")]
  structure(list(call = object$call, header = group_text(object), strata = strata, events = object$events,
                 check = if (nrow(checked)) checked else NULL,
                 na.action = object$na.action, methods = methods, facts = object$facts,
                 notes = object$notes, lines = unlist(lapply(object$tests, function(t) test_lines(object, t))),
                 treated_default = object$group$default),
            class = "summary.wlrci")
}

print.summary.wlrci <- function(x, ...) {
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(x$header, "; ", x$events, " events\n", sep = "")
  if (!is.null(x$strata)) cat(x$strata, "\n", sep = "")
  if (x$treated_default) cat("(the treated group was taken as the second level)\n")
  if (!is.null(x$na.action)) cat(stats::naprint(x$na.action), "\n", sep = "")
  cat("\nEffect on the percentage scale, (exp(-shift) - 1) x 100: estimate where the\n",
      "distribution function crosses 0.5, regular 95% interval, and the two-sided\n",
      "p-value of no effect (shift 0)\n\n", sep = "")
  m <- x$methods
  cells <- rbind(c("test", "approximation", "estimate %", "lower %", "upper %", "p-value", "no value at"),
                 cbind(m$test, m$approximation, table_number(m$estimate_percent),
                       ifelse(m$lower_end == "open", "open", table_number(m$lower)),
                       ifelse(m$upper_end == "open", "open", table_number(m$upper)),
                       ifelse(is.na(m$p_value), "n/a", format.pval(m$p_value, digits = 5)),
                       ifelse(m$unavailable_shifts == 0, "", paste(m$unavailable_shifts, "grid shifts"))))
  cat(aligned_rows(cells, right = c(FALSE, FALSE, TRUE, TRUE, TRUE, TRUE, FALSE)), "\n\n", sep = "")
  cat(paste0(x$lines, "\n"), sep = "")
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
  # The notes the lines above do not already give (the conservative ends' reasons).
  notes <- x$notes
  if (!is.null(notes) && nrow(notes)) {
    said <- vapply(seq_len(nrow(notes)), function(i) {
      any(startsWith(x$lines, paste(notes$test[i], notes$approximation[i])) &
            grepl(notes$reason[i], x$lines, fixed = TRUE))
    }, TRUE)
    notes <- notes[!said, ]
  }
  if (!is.null(notes) && nrow(notes)) {
    cat("\nNotes:\n")
    cat(sprintf("  %s %s %s: %s\n", notes$test, notes$approximation, notes$what, notes$reason), sep = "")
  }
  invisible(x)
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
  unknown <- setdiff(test, x$tests)
  if (length(unknown)) stop("no test ", paste(unknown, collapse = ", "), " in this result", call. = FALSE)
  out <- x$curve[x$curve$test %in% test, ]
  rownames(out) <- NULL
  out
}
