// One pass over the distinct times. The weights at a step depend only on the
// steps before it (and, for gwl, on the step itself), so they are carried from
// step to step; every quantity is a double, the products and sums formed in
// ascending time. Relative error of a score about n * 1e-16 (the running sum).
// fh's 1 - S_j is carried as its own sum, F_{j+1} = F_j + S_j d_j / n_j, so that it
// has no cancellation where S_j is near 1 (relative error about j * 1e-16); with
// gamma = 0 the factor is pow(F, 0) = 1 and with rho = 1 pow(S, 1) = S exactly, so
// fh(0,0) is lgr and fh(1,0) flh to the last bit.
#include "statistic/risk_sets.h"

#include <cmath>

namespace wlrci::detail {

namespace {

enum class weight_code { lgr, gwl, ghn, twr, flh, fh };

weight_code code_of(std::string_view code) {
  if (code == "gwl") return weight_code::gwl;
  if (code == "ghn") return weight_code::ghn;
  if (code == "twr") return weight_code::twr;
  if (code == "flh") return weight_code::flh;
  if (code == "fh") return weight_code::fh;
  return weight_code::lgr;
}

}  // namespace

log_rank_sums tied_log_rank(std::string_view code, int32_t n, const double* time, const double* event,
                            const double* treated, double* at_risk, double* treated_at_risk, double* weight,
                            double* score, double rho, double gamma) {
  const weight_code which = code_of(code);
  log_rank_sums sums;
  double hazard = 0.0;       // H_j
  double km_before = 1.0;    // prod_{k<j} (1 - d_k / n_k)
  double km_fall = 0.0;      // 1 - km_before, summed: sum_{k<j} S_k d_k / n_k
  double peto = 1.0;         // prod_{k<=j} (1 - d_k / (n_k + 1))
  double treated_before = 0.0, n1 = 0.0;
  for (int32_t i = 0; i < n; ++i) n1 += treated[i];
  for (int32_t first = 0; first < n;) {
    int32_t last = first;  // one past the step's last position
    double d = 0.0, d1 = 0.0;
    double treated_here = 0.0;
    while (last < n && time[last] == time[first]) {
      d += event[last];
      d1 += event[last] * treated[last];
      treated_here += treated[last];
      ++last;
    }
    const double r = static_cast<double>(n - first);
    const double r1 = n1 - treated_before;
    double w = 1.0;
    switch (which) {
      case weight_code::lgr: w = 1.0; break;
      case weight_code::gwl:
        peto = peto * (1.0 - d / (r + 1.0));
        w = peto;
        break;
      case weight_code::ghn: w = r; break;
      case weight_code::twr: w = std::sqrt(r); break;
      case weight_code::flh: w = km_before; break;
      case weight_code::fh: w = std::pow(km_before, rho) * std::pow(km_fall, gamma); break;
    }
    hazard = hazard + w * d / r;
    if (d > 0.0) sums.statistic = sums.statistic + w * (d * r1 / r - d1);
    if (d > 0.0 && r > 1.0) {
      const double share = r1 / r;
      sums.variance = sums.variance + w * w * d * share * (1.0 - share) * (r - d) / (r - 1.0);
    }
    for (int32_t i = first; i < last; ++i) {
      at_risk[i] = r;
      treated_at_risk[i] = r1;
      weight[i] = w;
      score[i] = event[i] != 0.0 ? hazard - w : hazard;
    }
    km_fall = km_fall + km_before * (d / r);
    km_before = km_before * (1.0 - d / r);
    treated_before += treated_here;
    first = last;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (treated[i] != 0.0) sums.score_sum = sums.score_sum + score[i];
  }
  return sums;
}

void merge_shifted(int32_t n_treated, const double* treated_log, const double* treated_event,
                   const int32_t* treated_record, int32_t n_control, const double* control_log,
                   const double* control_event, const int32_t* control_record, double shift,
                   int32_t* record, double* log_time) {
  int32_t t = 0, c = 0, out = 0;
  while (t < n_treated || c < n_control) {
    bool take_control = t == n_treated;
    if (!take_control && c < n_control) {
      const double shifted = treated_log[t] + shift;
      take_control = control_log[c] < shifted ||
                     (control_log[c] == shifted && control_event[c] >= treated_event[t]);
    }
    if (take_control) {
      record[out] = control_record[c];
      log_time[out] = control_log[c];
      ++c;
    } else {
      record[out] = treated_record[t];
      log_time[out] = treated_log[t] + shift;
      ++t;
    }
    ++out;
  }
}

}  // namespace wlrci::detail
