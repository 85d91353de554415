\name{confint.wlrci}
\alias{confint.wlrci}
\title{The intervals of a wlrci result as a matrix}
\description{
  The intervals, one row per test and method, as effects in percent or as time
  ratios.
}
\usage{
\method{confint}{wlrci}(object, parm, level = fit_level(object), type = c("regular", "conservative", "precise"),
        scale = c("percent", "ratio"), ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{parm}{the rows to keep (all by default): test codes (\code{"lgr"} keeps
    each of its methods), names as \code{\link[=coef.wlrci]{coef}} gives them
    (\code{"lgr saddlepoint"}), or their positions.}
  \item{level}{the confidence level, by default the fit's (\code{conf.level});
    another level is computed on demand from the fit's observations, with its
    tests, alternative and options.}
  \item{type}{the regular intervals (the grid points inside), the conservative
    ones (the grid points outside) or the precise ones (change points, where a
    treated shifted log time meets a control log time: the interval holds the
    shifts strictly between them).}
  \item{scale}{\code{"percent"}, the effect \eqn{(e^{-\delta} - 1) \times 100}{(exp(-delta) - 1) x 100},
    or \code{"ratio"}, the time ratio \eqn{e^{-\delta}}{exp(-delta)} = 1 +
    percent/100: the treated survival times over the control times.}
  \item{\dots}{not used.}
}
\value{
  A matrix with columns \code{"2.5 \%"} (the from end, the smaller effect) and
  \code{"97.5 \%"} (the to end) at level 0.95 (\code{"0 \%"} and \code{"95 \%"}
  for \code{alternative = "less"}, \code{"5 \%"} and \code{"100 \%"} for
  \code{"greater"}), rows named \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; an open end is -100 (a ratio of 0) or
  \code{Inf}, \code{NA} an end not found or not determined, or a method refused.
  An end is not determined where the method has no value at grid shifts beyond
  it (the interval may reach among them); a warning then names the method and
  says why.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
confint(fit)
confint(fit, "lgr", type = "conservative")
confint(fit, "lgr saddlepoint", scale = "ratio")
}
