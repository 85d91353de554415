\name{confint.wlrci}
\alias{confint.wlrci}
\title{The 95\% intervals of a wlrci result as a matrix}
\description{
  The intervals, one row per test and method, as effects in percent or as time
  ratios.
}
\usage{
\method{confint}{wlrci}(object, parm, level = 0.95, type = c("regular", "conservative"),
        scale = c("percent", "ratio"), ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{parm}{the rows to keep (all by default): test codes (\code{"lgr"} keeps
    each of its methods), names as \code{\link[=coef.wlrci]{coef}} gives them
    (\code{"lgr saddlepoint"}), or their positions.}
  \item{level}{must be 0.95: the intervals are those of the two-sided 5\% test.}
  \item{type}{the regular intervals (the grid points inside) or the conservative
    ones (the grid points outside).}
  \item{scale}{\code{"percent"}, the effect \eqn{(e^{-\delta} - 1) \times 100}{(exp(-delta) - 1) x 100},
    or \code{"ratio"}, the time ratio \eqn{e^{-\delta}}{exp(-delta)} = 1 +
    percent/100: the treated survival times over the control times.}
  \item{\dots}{not used.}
}
\value{
  A matrix with columns \code{"2.5 \%"} (the from end, the smaller effect) and
  \code{"97.5 \%"} (the to end), rows named \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; an open end is -100 (a ratio of 0) or
  \code{Inf}, \code{NA} an end not found or a method refused.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
confint(fit)
confint(fit, "lgr", type = "conservative")
confint(fit, "lgr saddlepoint", scale = "ratio")
}
