\name{confint.wlrci}
\alias{confint.wlrci}
\title{The 95\% intervals of a wlrci result as a matrix}
\description{
  The intervals on the effect-percent scale, one row per test and method.
}
\usage{
\method{confint}{wlrci}(object, parm, level = 0.95, type = c("regular", "conservative"), ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{parm}{test codes to keep (all by default).}
  \item{level}{must be 0.95: the intervals are those of the two-sided 5\% test.}
  \item{type}{the regular intervals (the grid points inside) or the conservative
    ones (the grid points outside).}
  \item{\dots}{not used.}
}
\value{
  A matrix with columns \code{"2.5 \%"} (the from end, the smaller effect) and
  \code{"97.5 \%"} (the to end), rows named \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; -100 and \code{Inf} mark open ends, \code{NA}
  an end not found.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
confint(fit)
confint(fit, "lgr", type = "conservative")
}
