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
\method{tidy}{wlrci}(x, conf.int = TRUE, conf.level = fit_level(x), exponentiate = TRUE, scale = NULL,
     type = c("precise", "regular", "conservative"), ...)
\method{glance}{wlrci}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}}.}
  \item{conf.int}{include the interval's ends.}
  \item{conf.level}{the confidence level, by default the fit's; another is
    computed on demand as for \code{\link[=confint.wlrci]{confint}}.}
  \item{exponentiate}{as broom means it: \code{TRUE} (the default here, as
    \code{print} and \code{coef} show the effect) gives time ratios,
    \code{FALSE} their logs, the scale of \code{std.error}.}
  \item{scale}{\code{"ratio"}, \code{"log"} or \code{"percent"}, as for
    \code{\link[=confint.wlrci]{confint}}; when given it decides the scale
    instead of \code{exponentiate}.}
  \item{type}{the precise intervals, or the 0.001 grid's regular or conservative ones.}
  \item{\dots}{not used.}
}
\value{
  A tibble (a data frame where tibble is not installed). \code{tidy}: columns
  \code{test}, \code{method}, \code{estimate}, \code{std.error} (of the log
  time ratio, whatever the scale; the normal method's, from its interval's
  width, see \code{\link[=vcov.wlrci]{vcov}}; \code{NA} for the other methods),
  \code{conf.low}, \code{conf.high} and \code{p.value} (the p-value of no
  effect for the fit's alternative); \code{NA} where a method was refused,
  and at an end that is not determined (the method has no value at grid
  shifts beyond it), with a warning that names the method and says why.
  \code{glance}: \code{nobs}, \code{n.treated}, \code{n.control},
  \code{events}, \code{strata} (with both groups; 1 unstratified),
  \code{tests}, \code{conf.level} and \code{alternative}.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr,gwl", treated = "Maintained", threads = 2)
if (requireNamespace("broom", quietly = TRUE)) {
  broom::tidy(fit)
  broom::tidy(fit, exponentiate = FALSE)
  broom::glance(fit)
}
}
