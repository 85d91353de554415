\name{wlrci}
\alias{wlrci}
\title{Weighted log-rank confidence intervals for a shift in survival times}
\description{
  Confidence intervals (at any level, two-sided or one-sided bounds) for the
  treatment effect in a two-sample comparison of right-censored survival
  times. The effect is a shift \eqn{\delta} of the treated group's log times,
  reported as the time ratio \eqn{R = e^{-\delta}}{R = exp(-delta)}: the
  treated group's times are R times the control group's. The interval is the
  set of shifts at which a weighted log-rank permutation test does not reject.
  The permutation distribution of the statistic is approximated by a normal
  law and by a double saddlepoint approximation, and counted exactly where
  that is cheap; each interval's ends are found at the change points (the
  precise interval), with the 0.001 grid's conservative and regular ends
  beside them.
}
\usage{
wlrci(formula, data, subset, na.action, test = "all", treated = NULL, control = NULL,
      threads = 0, exact = NA, classic = FALSE, check = 0, seed = 1,
      keep_curve = TRUE, conf.level = 0.95,
      alternative = c("two.sided", "less", "greater"), rho = 0, gamma = 0,
      progress = FALSE, exact_p = c("mid", "conventional"), ...)
}
\arguments{
  \item{formula}{a formula \code{Surv(time, status) ~ group}, as for
    \code{\link[survival]{survdiff}}: right-censored times (finite, 0 or more)
    and one grouping variable with exactly two groups among the observations
    used, with \code{strata(\dots)} terms for a stratified comparison
    (\code{Surv(time, status) ~ group + strata(centre)}; see Details).}
  \item{data}{a data frame holding the variables of \code{formula}.}
  \item{subset}{an optional expression selecting the observations used.}
  \item{na.action}{what to do with missing values, as in \code{\link{model.frame}}
    (by default \code{getOption("na.action")}, usually \code{\link{na.omit}}).}
  \item{test}{the weight schemes: \code{"all"}, or a vector of codes among
    \code{"lgr"}, \code{"gwl"}, \code{"ghn"}, \code{"twr"}, \code{"flh"} and
    \code{"fh"} (see \emph{Weights}), also as one string separated by commas
    (\code{"lgr,ghn"}); they run in the order given. \code{"all"} is the
    first five.}
  \item{treated}{the group taken as treated: a level of a factor, a value of a
    character vector, \code{TRUE}/\code{FALSE} of a logical one, or a value of a
    numeric one (\code{treated = 2} for lung's \code{sex}; \code{2}, \code{2L},
    \code{"2"} and \code{"2.0"} are the same value). By default the second level
    (\code{TRUE}, the second factor level or the second value in sorted
    order); a message says which one was taken.}
  \item{control}{the group compared with the treated one, given as
    \code{treated} is. Needed where the grouping variable has more than two
    groups: the rows of the others are then left out (before the strata are
    formed and the times checked), and \code{print} counts them. With two
    groups, naming either one is enough.}
  \item{threads}{threads for the grid of shifts and the other side-by-side
    work, 1 to 1024; 0 takes the environment variable \env{WLRCI_THREADS} where
    it is set (a whole number 1..1024; another value is an error), else every
    CPU this process may run on (its affinity mask, as \command{taskset} sets
    it). A count above those CPUs is capped at them, with a message. The results
    do not depend on it. A run stops within a second of an interrupt (Ctrl-C,
    or Esc in a GUI), with R's interrupt condition and no result; memory or a
    thread the system will not give is an error of class
    \code{wlrci_out_of_memory} or \code{wlrci_no_threads}.}
  \item{exact}{the exact permutation distribution as a third method:
    \code{NA} (the default) computes it when its estimated cost is below about a
    second, leading the table with it, and says so; \code{TRUE} always (a
    refusal is said by \code{print}); \code{FALSE} never.}
  \item{classic}{\code{TRUE} takes the classic program's arithmetic under these
    answers: tied times broken one by one in the order of the rows, the hazard
    sum in single precision, the upper tail as 1 - F. For reproducing published
    classic numbers; times of 0 are then refused. By default tied times are one
    risk-set step, as \code{\link[survival]{survdiff}} counts them.}
  \item{check}{the number of random relabellings at each interval end and at
    the estimate: 0 for none, else 1 to 1e9; their values are the
    \code{*_check} columns.}
  \item{seed}{the seed of the random relabellings, a whole number from 0 to
    2^64 - 1 (doubles from 2^53 on are whole numbers, though not every whole
    number there is a double).}
  \item{keep_curve}{keep the grid of distribution-function values, for
    \code{\link{plot.wlrci}} and \code{\link{wlrci_curve}}.}
  \item{conf.level}{the confidence level L, 0 < L < 1: two-sided, a shift is
    rejected where the permutation distribution function F is below (1 - L)/2
    or above (1 + L)/2.}
  \item{alternative}{in terms of the time ratio R = treated survival times /
    control times = \eqn{e^{-\delta}}{exp(-delta)} = 1 + percent/100:
    \code{"two.sided"} (p = 2 min(F, 1 - F) at shift 0), \code{"less"} (R < 1,
    treated times shorter: p = F, and the interval is an upper bound for R,
    where F = 1 - L) or \code{"greater"} (R > 1: p = 1 - F, a lower bound for R
    where F = L). F is the mid-p value for the exact method, so the two
    one-sided p-values sum to 1, as they do for the normal method.}
  \item{rho, gamma}{the exponents of the \code{"fh"} test's weight
    \eqn{S(t-)^\rho (1 - S(t-))^\gamma}{S(t-)^rho (1 - S(t-))^gamma}, S the
    pooled Kaplan-Meier estimate just before each distinct time: finite, 0 or
    more. \code{rho > 0} stresses early differences (\code{survdiff(rho = )}
    is \code{gamma = 0}), \code{gamma > 0} late ones. The outputs name the test
    \code{"fh(rho,gamma)"}, e.g. \code{"fh(0,1)"}; \code{fh(0,0)} gives
    \code{lgr}'s numbers and \code{fh(1,0)} \code{flh}'s. Refused without
    \code{"fh"} among the tests.}
  \item{progress}{\code{TRUE} draws a text progress bar on standard error per
    test while its grid of shifts runs: the fraction of the grid points it will
    evaluate that are done (a large sample's scan schedules its points in
    rounds, so there the fraction can step back as it learns more).}
  \item{exact_p}{the exact method's p-value and the test its intervals invert:
    \code{"mid"} (the default), the mid-p value, or \code{"conventional"}, the
    tails P(T <= S) and P(T >= S) (two-sided p twice the smaller, capped at 1;
    a shift rejected where either is below (1 - L)/2). Where the relabelled
    records are exchangeable the conventional test never rejects more often
    than its level; the mid-p test is nearer its level on average but may
    exceed it. The distribution function shown stays the mid-p one.}
  \item{\dots}{not used: a misspelt argument is refused.}
}
\section{Weights}{
  Each test weighs the distinct event times \eqn{t_j} (\eqn{n_j} at risk,
  \eqn{d_j} events; \eqn{S} the pooled Kaplan-Meier estimate just before
  \eqn{t_j}). With their names in coin's \code{logrank_test(type = )} (scores
  \code{ties.method = "mid-ranks"}, its default) and survival's
  \code{survdiff(rho = )}, checked in the package's tests (coin's scores give
  the exact p-values of every relabelling of \code{aml}; survdiff's
  chi-squares are the squared standardized statistics):
  \tabular{lll}{
    \code{lgr} \tab log-rank, \eqn{w = 1} \tab coin \code{"logrank"}; \code{survdiff(rho = 0)} \cr
    \code{gwl} \tab Gehan-Wilcoxon-like, \eqn{w = \prod_{k \le j} (1 - d_k/(n_k + 1))}{w = prod_{k <= j} (1 - d_k/(n_k + 1))} \tab coin \code{"Prentice-Marek"} \cr
    \code{ghn} \tab Gehan, \eqn{w = n_j} \tab coin \code{"Gehan-Breslow"} \cr
    \code{twr} \tab Tarone-Ware, \eqn{w = \sqrt{n_j}}{w = sqrt(n_j)} \tab coin \code{"Tarone-Ware"} \cr
    \code{flh} \tab Peto-Peto (Fleming-Harrington \eqn{G(1, 0)}), \eqn{w = S(t_j-)} \tab coin \code{"Peto-Peto"}; \code{survdiff(rho = 1)} \cr
    \code{fh} \tab Fleming-Harrington \eqn{G(\rho, \gamma)}, \eqn{w = S^\rho (1 - S)^\gamma} \tab \code{fh(0,0)} is \code{lgr}, \code{fh(1,0)} \code{flh}
  }
  The normal method's p-values are survdiff's (hypergeometric variance, tied
  times one risk-set step); the exact and saddlepoint ones are coin's
  permutation law of the same scores (mid-p for the exact count).
}
\details{
  A factor's levels are those that occur among the observations used (unused
  levels are dropped); a character or numeric group's are its sorted values. A
  third group is refused unless \code{treated} and \code{control} name the two
  compared.

  The status is read as \code{\link[survival]{Surv}} reads it: 1/0, TRUE/FALSE,
  or 2 the event and 1 censored where the largest value is 2. A status of 2
  alone thus makes every record an event, and a warning says so
  (\code{Surv(time, status == 1)} takes them as censored), as the command line
  and the Python package say it. Strata values are compared as R holds them:
  a numeric column as numbers (\code{read.csv} reads 1, 1.0, 01 and 1e0 as one
  value, and the command line reads such a column as one stratum too), a
  character column or a factor by its text.

  A method that was asked for and refused (\code{exact = TRUE} beyond the
  sizes it can count) gives a warning; a method not computed has no rows, and
  the one line under the printed table says why \code{exact = NA} left it out.

  Strata are given as \code{\link[survival]{survdiff}} takes them: one or
  several variables inside \code{strata()}, or several \code{strata()} terms;
  each combination of their values that occurs is a stratum. Risk sets, scores
  and relabellings then stay within a stratum, and the statistic is the sum of
  the strata's score sums, its variance the sum of their variances. A stratum
  whose records are all of one group has no contrast: it is left out and
  counted (\code{facts$strata_without_contrast}). Missing values in the strata
  follow \code{na.action}, as any other missing value does. With one stratum
  the numbers are those of the unstratified comparison.

  Tied times are one risk-set step at every shift: d events among the n at risk,
  censorings at an event time at risk there. Each observation's score comes
  from the weights and the increments d/n of the distinct times, so tied
  observations of the same status share their score; the normal approximation
  takes the hypergeometric variance, so that the \code{lgr} normal p-value is
  \code{survdiff}'s and the \code{flh} one \code{survdiff(rho = 1)}'s. A time of
  0 precedes every other at every shift. Both tails of each method are computed
  directly, so a small p-value keeps its digits (the permutation distribution's
  smallest step is \eqn{1/\binom{n}{n_1}}{1 / choose(n, n1)}).

  Which method to read first follows the data, and \code{print} says which
  and why (\code{facts$first_interval}, \code{facts$first_p_value},
  \code{facts$first_reading}). The permutation methods (exact, saddlepoint)
  are valid where the relabelled records are exchangeable: for the p-value of
  no effect under randomisation with the same follow-up in both arms, and for
  the interval only without censoring (shifting the treated times shifts their
  censoring too, so at a shift other than 0 censored records are not
  exchangeable; there the permutation intervals over-cover and are often
  open). The normal method is \code{survdiff}'s log-rank test with the
  hypergeometric variance: valid under independent censoring, liberal in small
  samples. So the p-value read first is the exact one where computed, else the
  saddlepoint's; the interval is the exact (or saddlepoint) one without
  censoring and the normal one with it.

  "from" ends are where the distribution function crosses 0.975 (the smaller
  effect), "to" ends where it crosses 0.025. A side that settles without
  crossing is open: its effect is -100 (from) or \code{Inf} (to). The
  conservative interval takes the grid points outside the interval, the regular
  one those inside.
}
\value{
  An object of class \code{"wlrci"}: a list with \code{call}, \code{formula},
  \code{tests}, \code{n}, \code{n1} (the treated observations), \code{events},
  \code{group} (the variable, its levels, the treated and the control level,
  and the number of rows of further groups left out),
  \code{strata} (\code{NULL} unstratified; else the variables and the strata's
  labels, in the order of their numbers),
  \code{table} (the command line's CSV rows, see \code{\link{as.data.frame.wlrci}}),
  \code{methods} (one row per test and method: whether it was computed, why
  not, the p-value and why it is missing, the reasons for ends not found and
  for no estimate, counts of grid shifts without a value, flags of the
  relabelling check), \code{facts} (one row per test of the library's run
  facts: how the search ended, whether it has a grid, its bracket, grid
  points, Newton iterations, shifts where \eqn{\hat t = 0}{t_hat = 0}, grid
  points at an edge of the support and the mid-p value there, the strata with
  both groups and those without, the level, the alternative and, for fh,
  \code{rho} and \code{gamma}, NA for the other tests),
  \code{summary_lines} (the lines
  \code{print} shows under the table, as the command line writes them; also
  as \code{lines}, its earlier name),
  \code{further_notes} (also \code{notes}: what those lines leave unsaid: the
  conservative ends' reasons,
  several crossings of 0.5, the lattice, one line each), \code{text} (the
  tables \code{print} shows), \code{curve} (the grid,
  see \code{\link{wlrci_curve}}), \code{na.action}, \code{observations} (the
  times, statuses, 1/0 treated indicators and stratum numbers used, for the
  model-check picture) and \code{options}.
  Methods: \code{\link[=print.wlrci]{print}}, \code{\link[=summary.wlrci]{summary}},
  \code{\link[=as.data.frame.wlrci]{as.data.frame}}, \code{\link[=coef.wlrci]{coef}},
  \code{\link[=coef.wlrci]{nobs}}, \code{\link[=confint.wlrci]{confint}},
  \code{\link[=tidy.wlrci]{tidy}} and \code{\link[=tidy.wlrci]{glance}} (with
  broom), and \code{\link[=plot.wlrci]{plot}}.
}
\section{Errors}{
  A refusal by the library is an error of class \code{wlrci_<reason>}, then
  \code{wlrci_error}, where \code{<reason>} is the library's name for it:
  \code{bad_time}, \code{bad_status}, \code{bad_group}, \code{one_group},
  \code{bad_option}, \code{out_of_memory}, \code{no_threads},
  \code{cancelled}, ...; decide by the class, e.g.
  \code{tryCatch(wlrci(...), wlrci_one_group = function(e) NULL)}. The
  ranges of \code{threads}, \code{check} and \code{seed} are the command
  line's, from the library's table of options.
}
\seealso{\code{\link[survival]{survdiff}}, \code{\link{wlrci_curve}}}
\examples{
# Maintenance chemotherapy in acute myelogenous leukaemia
fit <- wlrci(Surv(time, status) ~ x, data = aml, treated = "Maintained", threads = 2)
fit
confint(fit)

# The second level is taken as treated unless told otherwise
lung2 <- transform(lung, sex = factor(sex, levels = 1:2, labels = c("male", "female")),
                   age = cut(age, c(0, 60, 70, Inf)))
wlrci(Surv(time, status) ~ sex, data = lung2, test = "lgr,twr", threads = 2)

# Stratified by age group, as survdiff(Surv(time, status) ~ sex + strata(age)) is
fit <- wlrci(Surv(time, status) ~ sex + strata(age), data = lung2, test = "lgr", treated = "female",
             threads = 2)
fit
survdiff(Surv(time, status) ~ sex + strata(age), data = lung2)

# A numeric group, and a third group left out
wlrci(Surv(time, status) ~ sex, data = lung, test = "lgr", treated = 2, threads = 2)
colon2 <- colon[colon$etype == 2, ]
wlrci(Surv(time, status) ~ rx + strata(extent), data = colon2, test = "lgr",
      treated = "Lev+5FU", control = "Obs", threads = 2)

# The Fleming-Harrington family: late differences weighted up
wlrci(Surv(time, status) ~ x, data = aml, test = "fh", rho = 0, gamma = 1, treated = "Maintained",
      threads = 2)
}
\keyword{survival}
\keyword{htest}
