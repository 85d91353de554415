\name{wlrci_curve}
\alias{wlrci_curve}
\title{The grid of a wlrci result}
\description{
  Every grid point of every test, as the command line's \code{--curve} file:
  the shift, its effect in percent and the distribution-function values there.
}
\usage{
wlrci_curve(x, test = NULL)
}
\arguments{
  \item{x}{a result of \code{\link{wlrci}} run with \code{keep_curve = TRUE}.}
  \item{test}{test codes to keep (all by default).}
}
\value{
  A data frame with columns \code{test}, \code{shift}, \code{effect_percent},
  \code{normal_cdf}, \code{saddle_cdf}, \code{exact_cdf} (\code{NA} where a
  method has no value) and \code{availability}: \code{"both"},
  \code{"normal_only"}, \code{"saddle_only"}, \code{"neither"}, or
  \code{"lower_edge"} / \code{"upper_edge"} where the score sum sits at an edge
  of its support (no approximation there).
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
curve <- wlrci_curve(fit)
head(curve)
table(curve$availability)
lung2 <- transform(lung, sex = factor(sex, levels = 1:2, labels = c("male", "female")))
summary(wlrci_curve(wlrci(Surv(time, status) ~ sex, data = lung2, test = "lgr", threads = 2))$shift)
}
