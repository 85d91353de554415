#include "search/precise_ends.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "search/fine_grid.h"

namespace wlrci::detail {

namespace {

using log_times = change_point_source::log_times;

// One stratum's distinct log times by group, ascending. Tied log times give the
// same differences, so that a step's work follows the distinct pairs in it, not
// the records' pairs (at n = 10^6 with times to two decimals, tens of millions
// a step otherwise).
log_times distinct_log_times(const run_context& run, const run_context::stratum_records& s) {
  log_times out;
  for (int32_t i = s.first; i < s.first + s.n; ++i) {
    (run.group[i] == 1.0 ? out.treated : out.control).push_back(run.log_input[i]);
  }
  for (std::vector<double>* values : {&out.treated, &out.control}) {
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
  }
  return out;
}

// One sample's change points in (a, b): control log time - treated log time.
void add_change_points(const log_times& sample, double a, double b, std::vector<double>& out) {
  const std::vector<double>& control = sample.control;
  for (const double t : sample.treated) {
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

// For each treated t (ascending) the first control c with c - t above x: the
// index never falls as t rises (rounding is monotone), so one sweep finds all.
template <typename Visit>
void sweep_above(const log_times& sample, double x, Visit visit) {
  size_t c = 0;
  for (const double t : sample.treated) {
    while (c < sample.control.size() && !(sample.control[c] - t > x)) ++c;
    visit(t, c);
  }
}

// The number of change points in (a, b), counted with their multiplicity over
// distinct pairs, in two sweeps.
int64_t count_between(const std::vector<log_times>& samples, double a, double b) {
  int64_t count = 0;
  for (const log_times& sample : samples) {
    std::vector<size_t> above_a;
    above_a.reserve(sample.treated.size());
    sweep_above(sample, a, [&](double, size_t c) { above_a.push_back(c); });
    size_t k = 0;
    size_t c = 0;
    for (const double t : sample.treated) {
      while (c < sample.control.size() && sample.control[c] - t < b) ++c;  // first with c - t >= b
      if (c > above_a[k]) count += static_cast<int64_t>(c - above_a[k]);
      ++k;
    }
  }
  return count;
}

// The largest change point at most x and the smallest above x, within [a, b]
// (a and b where there is none between).
void around(const std::vector<log_times>& samples, double x, double a, double b, double& below, double& above) {
  below = a;
  above = b;
  for (const log_times& sample : samples) {
    sweep_above(sample, x, [&](double t, size_t c) {
      if (c < sample.control.size()) above = std::min(above, sample.control[c] - t);
      if (c > 0) below = std::max(below, sample.control[c - 1] - t);
    });
  }
}

}  // namespace

namespace {

std::vector<double> points_between(const std::vector<log_times>& samples, double a, double b) {
  std::vector<double> points;
  for (const log_times& sample : samples) add_change_points(sample, a, b, points);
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

}  // namespace

change_point_source change_point_source_of(const run_context& run) {
  change_point_source out;
  for (size_t k = 0; k < run.stratum_count(); ++k) out.strata.push_back(distinct_log_times(run, run.stratum(k)));
  return out;
}

std::vector<double> change_points_between(const run_context& run, double a, double b) {
  return points_between(change_point_source_of(run).strata, a, b);
}

change_point_pass pass_in_step(const change_point_source& source, const value_at_shift& value_in, evaluation& ev,
                               double a, double b, const pass_condition& same_as_a) {
  const std::vector<log_times>& samples = source.strata;
  auto value = [&](double shift) { return value_in(ev, shift); };
  // A step of many change points (at n = 10^6 some 10^7) is first narrowed by
  // halving a window [low, high] that holds every change point of (a, b): the
  // stretch around its middle is evaluated, and a stretch where the condition
  // holds moves a up to its lower change point, one where it fails moves b
  // down to its upper one. The condition then still holds just above a and
  // fails just below b, and the change points left are listed as below.
  double low = a, high = b;
  for (int halving = 0; halving < most_halvings && count_between(samples, a, b) > most_listed; ++halving) {
    const double middle = low + (high - low) / 2.0;
    double below = a, above = b;
    around(samples, middle, a, b, below, above);
    if (same_as_a(value(below + (above - below) / 2.0))) {
      a = below;
      low = middle;
    } else {
      b = above;
      high = middle;
    }
  }
  const std::vector<double> points = points_between(samples, a, b);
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

step_passes side_by_side_passes::record(const value_at_shift& value) {
  return [this, &value](double a, double b, const pass_condition& same_as_a) {
    requests_.push_back({&value, a, b, same_as_a, {}});
    return change_point_pass{};
  };
}

void side_by_side_passes::run(evaluation& own, int threads) {
  const int64_t count = static_cast<int64_t>(requests_.size());
  const int wanted = threads > 0 ? threads : grid_threads();
  const int workers = static_cast<int>(std::min<int64_t>(wanted, count));
  std::atomic<int64_t> next{0};
  auto work = [&](evaluation& ev) {
    for (int64_t k = next++; k < count; k = next++) {
      request& r = requests_[static_cast<size_t>(k)];
      r.result = pass_in_step(source_, *r.value, ev, r.a, r.b, r.same_as_a);
    }
  };
  if (workers <= 1) {
    work(own);
    return;
  }
  // A failure (a workspace that cannot be had, or one within a pass) is
  // rethrown here once every worker has stopped, as without threads.
  std::vector<std::exception_ptr> failed(static_cast<size_t>(workers));
  std::vector<std::thread> helpers;
  for (int t = 1; t < workers; ++t) {
    helpers.emplace_back([&, t] {
      try {
        evaluation ev;
        allocate_workspace(run_, ev);
        work(ev);
      } catch (...) {
        failed[static_cast<size_t>(t)] = std::current_exception();
        next = count;
      }
    });
  }
  try {
    work(own);
  } catch (...) {
    failed[0] = std::current_exception();
    next = count;
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
}

step_passes side_by_side_passes::replay(const value_at_shift& value) {
  // The results of value's requests, in the order they were recorded.
  auto cursor = std::make_shared<size_t>(0);
  return [this, &value, cursor](double, double, const pass_condition&) {
    while (*cursor < requests_.size() && requests_[*cursor].value != &value) ++*cursor;
    if (*cursor == requests_.size()) throw std::logic_error("a reading asked for a pass it did not record");
    return requests_[(*cursor)++].result;
  };
}

}  // namespace wlrci::detail
