\name{tidy.wlrci}
\alias{tidy.wlrci}
\alias{glance.wlrci}
\title{A wlrci result as broom's tables}
\description{
  Methods for the generics \code{tidy} and \code{glance} of the broom and
  generics packages, registered when generics is loaded (as
  \code{library(broom)} does); wlrci itself does not need them.
  \code{tidy} gives one row per test and method, \code{glance} one row for the
  comparison.
}
\usage{
\method{tidy}{wlrci}(x, conf.int = TRUE, conf.level = fit_level(x), scale = c("percent", "ratio"),
     type = c("regular", "conservative", "precise"), ...)
\method{glance}{wlrci}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}}.}
  \item{conf.int}{include the interval's ends.}
  \item{conf.level}{the confidence level, by default the fit's; another is
    computed on demand as for \code{\link[=confint.wlrci]{confint}}.}
  \item{scale}{\code{"percent"} or \code{"ratio"} (time ratios, 1 + percent/100),
    as for \code{\link[=confint.wlrci]{confint}}.}
  \item{type}{the regular, the conservative or the precise intervals.}
  \item{\dots}{not used.}
}
\value{
  A tibble (a data frame where tibble is not installed). \code{tidy}: columns
  \code{test}, \code{method}, \code{estimate}, \code{conf.low},
  \code{conf.high} and \code{p.value} (the two-sided p-value of no effect);
  \code{NA} where a method was refused, and at an end that is not determined
  (the method has no value at grid shifts beyond it), with a warning that names
  the method and says why. \code{glance}: \code{nobs},
  \code{n.treated}, \code{n.control}, \code{events}, \code{strata} (with both
  groups; 1 unstratified) and \code{tests}.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2)
if (requireNamespace("broom", quietly = TRUE)) {
  broom::tidy(fit)
  broom::tidy(fit, scale = "ratio")
  broom::glance(fit)
}
}
