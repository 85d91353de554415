\name{confint.wlrci}
\alias{confint.wlrci}
\title{The intervals of a wlrci result as a matrix}
\description{
  The intervals as effects in percent or as time ratios: by default one row
  per test, its interval to read first (the library's choice by the data,
  \code{fit$facts$first_interval}: without censoring the exact method where
  computed, else the saddlepoint, whose relabelled records are exchangeable at
  the true shift; with censoring the normal method, survdiff's log-rank test
  with the hypergeometric variance, valid under independent censoring and
  liberal in small samples); with \code{method = "all"} or \code{parm} one row
  per test and method.
}
\usage{
\method{confint}{wlrci}(object, parm, level = fit_level(object), type = c("regular", "conservative", "precise"),
        scale = c("percent", "ratio"), method = c("first", "all"), ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{parm}{the rows to keep (by default as \code{method} says): test codes (\code{"lgr"} keeps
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
  \item{method}{\code{"first"} (the default): each test's interval read
    first; \code{"all"}: every method's.}
  \item{\dots}{not used.}
}
\value{
  A matrix with columns \code{"2.5 \%"} (the from end, the smaller effect) and
  \code{"97.5 \%"} (the to end) at level 0.95 (\code{"0 \%"} and \code{"95 \%"}
  for \code{alternative = "less"}, \code{"5 \%"} and \code{"100 \%"} for
  \code{"greater"}), rows named \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; an open end is -100 (a ratio of 0) or
  \code{Inf}, \code{NA} an end not found or a method refused.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
confint(fit)
confint(fit, method = "all")
confint(fit, "lgr", type = "conservative")
confint(fit, "lgr saddlepoint", scale = "ratio")
}
