\name{summary.wlrci}
\alias{summary.wlrci}
\alias{print.summary.wlrci}
\title{Estimates, p-values and search facts of a wlrci result}
\description{
  For each test and method, as time ratios: the point estimate (where the
  distribution function crosses 0.5), the precise interval at the fit's own
  level and side (\code{conf.level}, \code{alternative}: a two-sided interval,
  or a one-sided bound), the p-value of no effect for that alternative
  (two-sided \eqn{2 \min(F(0), 1 - F(0))}{2 min(F(0), 1 - F(0))}), and the
  grid shifts without a value; the line above the rows says which level and
  side they hold; then how each search went and why anything
  is missing, the strata of a stratified comparison, and the random
  relabellings' values at the regular interval's ends and the estimate where
  \code{check} asked for them.
}
\usage{
\method{summary}{wlrci}(object, ...)
\method{print}{summary.wlrci}(x, ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{x}{a result of \code{summary.wlrci}.}
  \item{\dots}{not used.}
}
\value{
  An object of class \code{"summary.wlrci"}: a list with \code{call},
  \code{header}, \code{strata} (a line on the strata, or \code{NULL}),
  \code{events}, \code{conf.level}, \code{alternative}, \code{check} (the checked rows: test, approximation, the
  regular ends' distribution function and the relabellings' value and standard
  error there and at the estimate; \code{NULL} without a check),
  \code{na.action}, \code{methods} (a data frame: test, approximation,
  estimate (the time ratio), p_value, lower, upper (time ratios), lower_end,
  upper_end (\code{"crossing"}, \code{"open"}, \code{"not_found"} or
  \code{"not_determined"}),
  estimate_percent, unavailable_shifts,
  unavailable_reasons), \code{facts}, \code{notes} and \code{lines} (the lines
  \code{print} shows after the table).
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
summary(fit)
summary(fit)$methods
}
