\name{confint.wlrci}
\alias{confint.wlrci}
\title{The intervals of a wlrci result as a matrix}
\description{
  The intervals as time ratios (the default), their logs or effects in
  percent: by default the precise intervals, one row per test, its interval
  to read first (the library's choice by the data,
  \code{fit$facts$first_interval}: without censoring the exact method where
  computed, else the saddlepoint, whose relabelled records are exchangeable at
  the true shift; with censoring the normal method, survdiff's log-rank test
  with the hypergeometric variance, valid under independent censoring and
  liberal in small samples); with \code{method = "all"} or \code{parm} one row
  per test and method.
}
\usage{
\method{confint}{wlrci}(object, parm, level = fit_level(object), type = c("precise", "regular", "conservative"),
        scale = c("ratio", "log", "percent"), method = c("first", "all"), ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{parm}{the rows to keep (all by default): test codes (\code{"lgr"} keeps
    each of its methods), names as \code{\link[=coef.wlrci]{coef}} gives them
    (\code{"lgr saddlepoint"}), or their positions.}
  \item{level}{the confidence level, by default the fit's (\code{conf.level});
    another level is computed on demand from the fit's observations, with its
    tests, alternative and options.}
  \item{type}{the precise intervals (ends at the change points, where a treated
    shifted log time meets a control log time: the interval holds the shifts
    strictly between them), or the 0.001 grid's regular (the grid points
    inside) or conservative ones (the grid points outside).}
  \item{scale}{\code{"ratio"}, the time ratio \eqn{e^{-\delta}}{exp(-delta)}:
    the treated survival times over the control times; \code{"log"}, its log
    \eqn{-\delta}{-delta}; or \code{"percent"}, (ratio - 1) x 100.}
  \item{method}{\code{"first"} (the default): each test's interval read
    first; \code{"all"}: every method's.}
  \item{\dots}{not used.}
}
\value{
  A matrix with columns \code{"2.5 \%"} (the lower end) and \code{"97.5 \%"}
  (the upper end) at level 0.95 (\code{"0 \%"} and \code{"95 \%"} for
  \code{alternative = "less"}, \code{"5 \%"} and \code{"100 \%"} for
  \code{"greater"}), rows named \code{"lgr normal"}, \code{"lgr saddlepoint"},
  ...; an open end is a ratio of 0 (-100 \%, \code{-Inf} as a log) or
  \code{Inf}, \code{NA} an end not found or not determined, or a method refused.
  An end is not determined where the method has no value at grid shifts beyond
  it (the interval may reach among them); a warning then names the method and
  says why.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
confint(fit)
confint(fit, method = "all")
confint(fit, "lgr", level = 0.9)
confint(fit, "lgr saddlepoint", type = "regular", scale = "percent")
}
