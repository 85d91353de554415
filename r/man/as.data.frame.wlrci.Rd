\name{as.data.frame.wlrci}
\alias{as.data.frame.wlrci}
\title{The command line's CSV rows of a wlrci result}
\description{
  The rows the command line writes with \code{--format csv}, with the same
  columns and meaning: for each test three rows per method (normal, saddlepoint,
  and exact where computed), the precise, the conservative and the regular
  interval.
}
\usage{
\method{as.data.frame}{wlrci}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}}.}
  \item{row.names}{optional row names.}
  \item{optional}{not used.}
  \item{\dots}{not used.}
}
\value{
  A data frame with the columns
  \code{test}, \code{approximation}, \code{interval};
  \code{from_percent}, \code{from_time_ratio}, \code{from_cdf}, \code{from_shift}
  (the 0.975 crossing, the smaller effect; open: -100, 0, \code{Inf}) and
  \code{to_percent}, \code{to_time_ratio}, \code{to_cdf}, \code{to_shift} (the
  0.025 crossing; open: \code{Inf}, \code{Inf}, \code{-Inf}), the cdf of an open
  side being the level it settles at; the time ratios are exp(-shift), treated
  times over control times (1 + percent / 100);
  \code{end} (how the search ended), \code{zero_t_hat_shifts},
  \code{lower_edge_points}, \code{upper_edge_points};
  \code{from_end}, \code{to_end} (\code{"crossing"}, \code{"open"},
  \code{"not_found"} or \code{"not_determined"}: grid shifts beyond the end
  have no value, so the end may lie among them); \code{estimate_percent}, \code{estimate_time_ratio}, \code{estimate_shift},
  \code{p_value}, \code{log_p_value} (its natural log, which keeps a p-value
  below the double range, where \code{p_value} is 0, like
  \code{pchisq(..., log.p = TRUE)}); \code{centre_shifts} (saddlepoint values taken from the tail
  formula's expansion around the centre, \eqn{\hat t}{t_hat} near 0) and
  \code{exact_tail_shifts} (saddlepoint tails counted exactly); \code{unavailable_shifts}
  and \code{unavailable_reasons} (such as \code{"negative_radicand:3"});
  \code{from_check}, \code{from_check_se}, \code{to_check}, \code{to_check_se},
  \code{estimate_check}, \code{estimate_check_se} (random relabellings, \code{NA}
  unless \code{check} was set), \code{from_check_flagged}, \code{to_check_flagged},
  \code{estimate_check_flagged} (the check differs from the method by more
  than four standard errors, or puts an end on the wrong side of its level by
  more than one: 1, else 0). Missing values are \code{NA}.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
as.data.frame(fit)[, c("approximation", "interval", "from_percent", "to_percent", "p_value")]
}
