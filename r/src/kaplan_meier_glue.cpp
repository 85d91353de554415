// The library's Kaplan-Meier estimate for the model-check picture: one group's
// distinct times with the numbers at risk, the events, the censorings and the
// survival just after each time, as survival::survfit lists them.
#include <Rcpp.h>

#include <vector>

#include "wlrci.h"

// [[Rcpp::export]]
Rcpp::List wlrci_kaplan_meier(Rcpp::NumericVector time, Rcpp::NumericVector status) {
  const wlrci::survival_curve c = wlrci::kaplan_meier(std::vector<double>(time.begin(), time.end()),
                                                      std::vector<double>(status.begin(), status.end()));
  if (!c.problem.empty()) Rcpp::stop("the Kaplan-Meier estimate was refused: " + c.problem);
  const auto as_double = [](const std::vector<int64_t>& v) { return std::vector<double>(v.begin(), v.end()); };
  return Rcpp::List::create(Rcpp::Named("time") = c.time, Rcpp::Named("n.risk") = as_double(c.at_risk),
                            Rcpp::Named("n.event") = as_double(c.events),
                            Rcpp::Named("n.censor") = as_double(c.censored), Rcpp::Named("surv") = c.survival);
}
