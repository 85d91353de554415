\name{print.wlrci}
\alias{print.wlrci}
\title{The command line's table of a wlrci result}
\description{
  Shows the intervals as the command line's table does: for each test, method
  and interval form the "from" and "to" effects in percent with the
  distribution function there (\code{n/a} where there is none), then one line
  per test on the grid's bracket and size, the shifts where the saddlepoint
  parameter \eqn{\hat t}{t_hat} was 0, and grid points at an edge of the
  support.
}
\usage{
\method{print}{wlrci}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}}.}
  \item{\dots}{not used.}
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{summary.wlrci}}, \code{\link{as.data.frame.wlrci}}}
\examples{
print(wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2))
}
