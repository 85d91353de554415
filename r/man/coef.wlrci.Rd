\name{coef.wlrci}
\alias{coef.wlrci}
\alias{nobs.wlrci}
\title{The estimates and the number of records of a wlrci result}
\description{
  \code{coef} gives each test's and method's estimate, the effect at which its
  distribution function crosses 0.5 (a median-unbiased estimate of the shift,
  as a Hodges-Lehmann estimator is), as an effect in percent or as a time
  ratio; \code{nobs} the number of records compared.
}
\usage{
\method{coef}{wlrci}(object, scale = c("percent", "ratio"), ...)
\method{nobs}{wlrci}(object, ...)
}
\arguments{
  \item{object}{a result of \code{\link{wlrci}}.}
  \item{scale}{\code{"percent"}, \eqn{(e^{-\delta} - 1) \times 100}{(exp(-delta) - 1) x 100},
    or \code{"ratio"}, the time ratio \eqn{e^{-\delta}}{exp(-delta)} = 1 +
    percent/100.}
  \item{\dots}{not used.}
}
\value{
  \code{coef}: a named vector, names as \code{"lgr normal"},
  \code{"lgr saddlepoint"}, ...; \code{NA} where a method has no estimate or
  was refused. \code{nobs}: the records used, after missing values and the
  rows of further groups (\code{control}) are left out.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
coef(fit)
coef(fit, scale = "ratio")
nobs(fit)
}
