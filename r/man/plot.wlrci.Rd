\name{plot.wlrci}
\alias{plot.wlrci}
\title{Pictures of a wlrci result: the distribution functions, and the model check}
\description{
  \code{type = "cdf"}: for each test, the normal and saddlepoint distribution
  functions (and the exact one through the shifts where it was computed)
  against the effect, with the 0.025 and 0.975 levels, a line at no effect,
  each method's estimate (a ring on the 0.5 level) and the intervals drawn
  below them (regular solid, conservative dashed; an open side runs to the
  edge as an arrow). The saddlepoint curve is broad and pale and the exact one
  dashed on top of it, so that each shows where they agree. The picture is
  zoomed to where some function rises (between 0.001 and 0.999), the ends and
  the estimates, as the command line's \code{--plot} is. The axis is
  \eqn{\log(1 + \mathrm{effect}/100)}{log(1 + effect/100)}, minus the shift,
  labelled as effects in percent or as time ratios.

  \code{type = "km"}: the model check. The shift in log time assumes that one
  time ratio carries the control group's survival times onto the treated
  group's. The picture shows each group's Kaplan-Meier curve, and the treated
  one again with its times divided by the time ratio of one test's and
  method's estimate, \eqn{e^{-\hat\delta}}{exp(-delta_hat)} = 1 +
  estimate/100. Where the model fits, that curve lies on the control curve;
  where they cross or part, one ratio does not describe the effect. With
  strata each curve pools the strata.
}
\usage{
\method{plot}{wlrci}(x, test = x$tests, type = c("cdf", "km"), method = "saddlepoint",
     scale = c("percent", "ratio"), xlim = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}} (with its grid kept for \code{type = "cdf"}).}
  \item{test}{the tests to draw, one panel each.}
  \item{type}{\code{"cdf"}, the distribution functions, or \code{"km"}, the model check.}
  \item{method}{for \code{type = "km"}: whose estimate scales the treated
    times, \code{"normal"}, \code{"saddlepoint"} or \code{"exact"} (with
    \code{exact = TRUE}). Without that estimate the treated curve is drawn as
    observed and the picture says why.}
  \item{scale}{for \code{type = "cdf"}: the axis labels as effects in percent or as time ratios.}
  \item{xlim}{the range shown: for \code{type = "cdf"} on the labels' scale
    (effects above -100, or ratios above 0), the ticks following it; for
    \code{type = "km"} in time.}
  \item{\dots}{further graphical parameters for \code{\link{plot}}, such as
    \code{main}, \code{xlab}, \code{ylab} or \code{cex.axis}; they take the
    place of the defaults.}
}
\value{\code{x}, invisibly.}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
plot(fit)
plot(fit, scale = "ratio", xlim = c(0.5, 10), main = "aml: maintenance")
plot(fit, type = "km")
}
