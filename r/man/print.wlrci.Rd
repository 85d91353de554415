\name{print.wlrci}
\alias{print.wlrci}
\title{The command line's table of a wlrci result}
\description{
  Shows the intervals as the command line's table does: for each test and
  computed method the precise, the conservative and the regular interval, their "from" and
  "to" effects as time ratios exp(-shift) (treated times are R times the
  control times; five significant digits) with the distribution function there
  (five decimals), and the point estimate (\code{open} for an open side,
  \code{n/a} where there is no value), under a line saying what the ratios
  are. The table is at most 80 columns wide for the five codes and fh names of
  up to seven characters. Then, for each test, the lines the command line prints after
  its table: the grid's bracket and size, the shifts where the saddlepoint
  parameter \eqn{\hat t}{t_hat} was 0, grid points at an edge of the support,
  the strata with and without both groups, the p-values of no effect, and for
  each method what its rows do not say (an open side, an end or the estimate
  not found, grid shifts without a value, the saddlepoint's expansion around
  the centre or its exactly counted tails used, a method not computed, a
  relabelling check that disagrees), each wrapped to
  \code{getOption("width")} as the heading is.
}
\usage{
\method{print}{wlrci}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}}.}
  \item{\dots}{not used.}
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{summary.wlrci}}, \code{\link{as.data.frame.wlrci}}, \code{\link{format.wlrci}}}
\examples{
print(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2))
}
