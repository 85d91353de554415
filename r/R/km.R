# The model check of plot(fit, type = "km"): the two groups' Kaplan-Meier
# curves (the library's estimate), and the treated one again with its times
# divided by the time ratio exp(-shift) of one test's and method's estimate. Where one time ratio fits, as the shift in log time
# assumes, that curve lies on the control curve. With strata each curve pools
# the strata, while the estimate is the stratified comparison's.

# The curve of one group as a step function from (0, 1), with its censorings.
km_steps <- function(time, status) {
  km <- wlrci_kaplan_meier(time, status)
  km$surv_before <- c(1, utils::head(km$surv, -1L))
  km
}

# The estimate plot_km scales by: its shift and a line that says whose it is,
# or why there is none.
km_estimate <- function(x, code, method) {
  m <- x$methods[x$methods$test == code & x$methods$approximation == method, ]
  if (!nrow(m)) {
    stop("no ", method, " method for test ", code, " in this result; the methods are ",
         paste(x$methods$approximation[x$methods$test == code], collapse = ", "),
         if (method == "exact") " (run wlrci() with exact = TRUE)", call. = FALSE)
  }
  r <- x$table[x$table$test == code & x$table$approximation == method & x$table$interval == "precise", ]
  if (!m$computed || !nrow(r) || is.na(r$estimate_shift)) {
    # The reason in full goes to a warning; the subtitle stays one short line.
    why <- if (!m$computed) m$refusal else m$estimate_reason
    if (nzchar(why)) warning(code, " ", method, ": no estimate: ", why, call. = FALSE)
    return(list(shift = NA_real_, text = paste0("no ", code, " ", method,
                                                " estimate: the treated curve as observed only")))
  }
  ratio <- exp(-r$estimate_shift)
  list(shift = r$estimate_shift, ratio = ratio,
       text = sprintf("treated times divided by %.4g, the %s %s estimate of the time ratio", ratio, code, method))
}

plot_km <- function(x, code, method, xlim = NULL, ...) {
  if (!is.character(method) || length(method) != 1L || !(method %in% c("normal", "saddlepoint", "exact"))) {
    stop("'method' must be \"normal\", \"saddlepoint\" or \"exact\"", call. = FALSE)
  }
  obs <- x$observations
  if (is.null(obs)) stop("this result holds no observations: refit it with this version of wlrci", call. = FALSE)
  e <- km_estimate(x, code, method)
  treated <- obs$treated == 1
  control <- km_steps(obs$time[!treated], obs$status[!treated])
  observed <- km_steps(obs$time[treated], obs$status[treated])
  scaled <- if (is.finite(e$shift)) km_steps(obs$time[treated] / e$ratio, obs$status[treated])
  curves <- list(observed = observed, control = control, scaled = scaled)
  t_max <- max(unlist(lapply(curves, function(k) k$time)))
  control_label <- paste(x$group$variable, "=", paste(x$group$control, collapse = ""))
  treated_label <- paste(x$group$variable, "=", x$group$treated)
  defaults <- list(main = sprintf("%s: does one time ratio carry %s onto %s?", code, control_label, treated_label),
                   xlab = if (is.null(scaled)) "time" else "time (treated times divided by the estimated ratio)",
                   ylab = "survival (Kaplan-Meier)")
  args <- utils::modifyList(c(list(x = c(0, t_max), y = c(0, 1), type = "n", xlim = if (is.null(xlim)) c(0, t_max)
                                   else xlim, ylim = c(0, 1), las = 1), defaults), list(...))
  do.call(plot, args)
  graphics::mtext(e$text, side = 3, line = 0.3, cex = 0.75)
  styles <- list(control = list(col = "#1f5fa8", lwd = 2, lty = 1),
                 scaled = list(col = "#d2461e", lwd = 2, lty = 1),
                 observed = list(col = "grey55", lwd = 1.5, lty = 2))
  for (name in c("observed", "control", "scaled")) {
    k <- curves[[name]]
    if (is.null(k)) next
    s <- styles[[name]]
    lines(c(0, k$time), c(1, k$surv), type = "s", col = s$col, lwd = s$lwd, lty = s$lty)
    censored <- k$n.censor > 0
    graphics::points(k$time[censored], k$surv[censored], pch = 3, cex = 0.6, col = s$col)
  }
  shown <- c("control", if (!is.null(scaled)) "scaled", "observed")
  labels <- c(control = control_label,
              scaled = if (!is.null(scaled)) sprintf("%s, times / %.4g", treated_label, e$ratio) else "",
              observed = paste(treated_label, "as observed"))
  legend("topright", legend = labels[shown], col = vapply(styles[shown], `[[`, "", "col"),
         lwd = vapply(styles[shown], `[[`, 1, "lwd"), lty = vapply(styles[shown], `[[`, 1, "lty"),
         bty = "n", cex = 0.8)
  if (!is.null(x$strata)) {
    graphics::mtext("each curve pools the strata; the estimate is the stratified one", side = 1, line = -1.2,
                    adj = 0.02, cex = 0.7)
  }
}
