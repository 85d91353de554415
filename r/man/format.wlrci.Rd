\name{format.wlrci}
\alias{format.wlrci}
\alias{model.frame.wlrci}
\alias{terms.wlrci}
\alias{residuals.wlrci}
\alias{fitted.wlrci}
\title{A wlrci result as a model fit}
\description{
  \code{format} gives the lines \code{print} shows, as a character vector;
  \code{model.frame} and \code{terms} those of the formula the fit was made
  from, as for a model fit. A wlrci result inverts a rank test and fits no
  regression model, so it has no fitted values and no residuals:
  \code{fitted} and \code{residuals} say so (an error) rather than return
  \code{NULL}. \code{plot(fit, type = "km")} shows how well one time ratio
  describes the data.
}
\usage{
\method{format}{wlrci}(x, ...)
\method{model.frame}{wlrci}(formula, ...)
\method{terms}{wlrci}(x, ...)
\method{residuals}{wlrci}(object, ...)
\method{fitted}{wlrci}(object, ...)
}
\arguments{
  \item{x, formula, object}{a result of \code{\link{wlrci}}.}
  \item{\dots}{not used.}
}
\value{
  \code{format}: a character vector, one element a line. \code{model.frame}:
  the model frame (after \code{subset} and \code{na.action}, before the rows of
  further groups are left out). \code{terms}: its terms.
}
\examples{
fit <- wlrci(Surv(time, status) ~ x, data = aml, test = "lgr", treated = "Maintained", threads = 2)
format(fit)[1:2]
dim(model.frame(fit))
attr(terms(fit), "term.labels")
try(residuals(fit))
}
