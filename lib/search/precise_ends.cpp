#include "search/precise_ends.h"

#include <algorithm>

namespace {

// One sample's change points in (a, b): control log time - treated log time.
void add_change_points(const run_context& run, const run_context::stratum_records& s, double a, double b,
                       std::vector<double>& out) {
  std::vector<double> treated, control;
  for (int32_t i = s.first; i < s.first + s.n; ++i) {
    (run.group[i] == 1.0 ? treated : control).push_back(run.log_input[i]);
  }
  std::sort(control.begin(), control.end());
  for (const double t : treated) {
    // c - t in (a, b): c in (t + a, t + b); the difference itself decides.
    auto first = std::upper_bound(control.begin(), control.end(), t + a);
    while (first != control.begin() && *(first - 1) - t > a) --first;
    for (auto c = first; c != control.end(); ++c) {
      const double d = *c - t;
      if (d >= b) break;
      if (d > a) out.push_back(d);
    }
  }
}

}  // namespace

std::vector<double> change_points_between(const run_context& run, double a, double b) {
  std::vector<double> points;
  for (size_t k = 0; k < run.stratum_count(); ++k) add_change_points(run, run.stratum(k), a, b, points);
  std::sort(points.begin(), points.end());
  // One ratio of times reached by two pairs (log 4 - log 2 and log 2 - log 1)
  // may round to neighbouring doubles: points within 1e-9 of the previous kept
  // one are that one, so that no stretch of rounding noise is evaluated.
  std::vector<double> kept;
  for (const double d : points) {
    if (kept.empty() || d - kept.back() > 1e-9) kept.push_back(d);
  }
  return kept;
}

change_point_pass pass_in_step(const run_context& run, const value_at_shift& value, double a, double b,
                               const std::function<bool(const probability&)>& same_as_a) {
  const std::vector<double> points = change_points_between(run, a, b);
  // Stretch j lies between q(j) and q(j + 1), q(0) = a, q(m + 1) = b: m + 1 stretches.
  const int64_t m = static_cast<int64_t>(points.size());
  auto q = [&](int64_t j) { return j == 0 ? a : j == m + 1 ? b : points[static_cast<size_t>(j - 1)]; };
  // The midpoint of two neighbouring doubles of a stretch lies strictly inside it.
  auto stretch = [&](int64_t j) { return value(q(j) + (q(j + 1) - q(j)) / 2.0); };
  change_point_pass pass;
  const probability first = stretch(0);
  if (!same_as_a(first)) {
    pass.shift = a;
    pass.before = value(a);
    pass.after = first;
    return pass;
  }
  const probability last = m == 0 ? first : stretch(m);
  if (same_as_a(last)) {
    pass.shift = b;
    pass.before = last;
    pass.after = value(b);
    return pass;
  }
  // Invariant: the condition holds on stretch lo and fails on stretch hi.
  int64_t lo = 0, hi = m;
  probability at_lo = first, at_hi = last;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    const probability here = stretch(mid);
    if (same_as_a(here)) {
      lo = mid;
      at_lo = here;
    } else {
      hi = mid;
      at_hi = here;
    }
  }
  pass.shift = q(hi);
  pass.before = at_lo;
  pass.after = at_hi;
  return pass;
}
