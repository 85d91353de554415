\name{coef.wlrci}
\alias{coef.wlrci}
\alias{nobs.wlrci}
\alias{vcov.wlrci}
\title{The estimates, their variances on the log scale and the number of records of a wlrci result}
\description{
  \code{coef} gives each test's and method's estimate, the time ratio at which
  its distribution function crosses 0.5 (a Hodges-Lehmann estimate of the
  shift, median-unbiased only approximately; found at the change points, as the
  precise interval's ends are), as a time ratio (the default, as
  \code{print} shows it), its log or an effect in percent; \code{vcov} the
  squared standard errors of the log time ratios; \code{nobs} the number of
  records compared.
}
\usage{
\method{coef}{wlrci}(object, scale = c("ratio", "log", "percent"), ...)
\method{vcov}{wlrci}(object, ...)
\method{nobs}{wlrci}(object, ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{scale}{\code{"ratio"}, the time ratio \eqn{R = e^{-\delta}}{R = exp(-delta)}:
    the treated survival times over the control times; \code{"log"}, its
    natural log \eqn{-\delta}{-delta}; or \code{"percent"},
    \eqn{(R - 1) \times 100}{(R - 1) x 100}.}
  \item{\dots}{not used.}
}
\details{
  The standard error of the log time ratio is read off the normal method's
  precise two-sided interval at the fit's level \eqn{L}: its width on the log
  scale over \eqn{2 z_{(1+L)/2}}{2 qnorm((1 + L) / 2)}. It is what an
  inverse-variance meta-analysis asks of an estimate, and it is as good as the
  normal approximation to the log-rank statistic is near the estimate; it is
  not a Wald standard error of a fitted parameter: the interval is a test's
  inversion, so the estimate need not lie in its middle. It is \code{NA} for
  the saddlepoint and exact methods (whose intervals are not normal), for an
  interval with an open end and for a one-sided fit. The covariances between
  tests (which share their records) are not known: \code{NA}.
}
\value{
  \code{coef}: a named vector, names as \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; \code{NA} where a method has no estimate or
  was refused. \code{vcov}: a square matrix with those names, the squared
  standard errors on its diagonal. \code{nobs}: the records used, after
  missing values and the rows of further groups (\code{control}) are left out.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
coef(fit)
coef(fit, scale = "log")
sqrt(diag(vcov(fit)))
nobs(fit)
}
