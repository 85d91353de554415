\name{plot.wlrci}
\alias{plot.wlrci}
\title{The distribution functions of a wlrci result against the effect}
\description{
  For each test, the normal and saddlepoint distribution functions (and the
  exact one through the shifts where it was computed) against the effect, with
  the 0.025 and 0.975 levels and the intervals drawn below them (regular solid, conservative dashed;
  an open side reaches the edge of the grid). The axis is
  \eqn{\log(1 + \mathrm{effect}/100)}{log(1 + effect/100)}, minus the shift, so
  that the whole grid fits; its labels are effects in percent.
}
\usage{
\method{plot}{wlrci}(x, test = x$tests, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}} with its grid kept.}
  \item{test}{the tests to draw, one panel each.}
  \item{\dots}{further graphical parameters for \code{\link{plot}}.}
}
\value{\code{x}, invisibly.}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
plot(fit)
}
