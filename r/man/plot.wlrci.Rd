\name{plot.wlrci}
\alias{plot.wlrci}
\title{Pictures of a wlrci result: the distribution functions, and the model check}
\description{
  \code{type = "cdf"}: for each test, the normal and saddlepoint distribution
  functions (and the exact one through the shifts where it was computed)
  against the time ratio, with the levels the fit rejects beyond (its own
  \code{conf.level} and \code{alternative}: 0.025 and 0.975 for a two-sided
  95\% interval, 0.9 alone for a one-sided 90\% lower bound; said above the
  panel), a line at no effect, each method's estimate (a ring on the 0.5
  level) and the precise intervals drawn below them (an open side runs to the
  edge as an arrow). The saddlepoint curve is broad and pale and the exact one
  dashed on top of it, so that each shows where they agree. The picture is
  zoomed to where some function rises (between 0.001 and 0.999), the ends and
  the estimates, as the command line's \code{--plot} is. The axis is
  the log time ratio, minus the shift, labelled as time ratios or as effects
  in percent.

  \code{type = "km"}: the model check. The shift in log time assumes that one
  time ratio carries the control group's survival times onto the treated
  group's. The picture shows each group's Kaplan-Meier curve, and the treated
  one again with its times divided by the time ratio of one test's and
  method's estimate, \eqn{e^{-\hat\delta}}{exp(-delta_hat)}. Where the model fits, that curve lies on the control curve;
  where they cross or part, one ratio does not describe the effect. With
  strata each curve pools the strata.
}
\usage{
\method{plot}{wlrci}(x, test = x$tests, type = c("cdf", "km"), method = NULL,
     scale = c("ratio", "percent"), xlim = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}} (with its grid kept for \code{type = "cdf"}).}
  \item{test}{the tests to draw, one panel each.}
  \item{type}{\code{"cdf"}, the distribution functions, or \code{"km"}, the model check.}
  \item{method}{for \code{type = "km"}: whose estimate scales the treated
    times, \code{"normal"}, \code{"saddlepoint"} or \code{"exact"} (with
    \code{exact = TRUE}); by default the exact method where it was computed,
    else the saddlepoint. Without that estimate the treated curve is drawn as
    observed, the picture says so and a warning says why.}
  \item{scale}{for \code{type = "cdf"}: the axis labels as time ratios or as effects in percent.}
  \item{xlim}{the range shown: for \code{type = "cdf"} on the labels' scale
    (ratios above 0, or effects above -100), the ticks following it; for
    \code{type = "km"} in time.}
  \item{\dots}{further graphical parameters for \code{\link{plot}}, such as
    \code{main}, \code{xlab}, \code{ylab} or \code{cex.axis}; they take the
    place of the defaults.}
}
\value{\code{x}, invisibly.}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
plot(fit)
plot(fit, xlim = c(0.5, 10), main = "aml: maintenance")
plot(fit, type = "km")
}
