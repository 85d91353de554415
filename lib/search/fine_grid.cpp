#include "search/fine_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>

#include "numlib/factorial.h"
#include "numlib/log_choose.h"
#include "search/coarse_search.h"
#include "search/evaluate_shift.h"
#include "search/grid_scan.h"

namespace wlrci::detail {

namespace {

struct grid_point {
  shift_verdict verdict = shift_verdict::regular;
  tail_pair cdf;
  int32_t newton_iterations = 0;
  bool limit_used = false;
  bool exact_tail_used = false;
  bool zero_t_hat = false;
};

struct grid_progress {
  const std::function<void(int64_t, int64_t)>* report = nullptr;
  std::atomic<int64_t> done{0};
  int64_t total = 0;
};

// Takes chunks of grid points in increasing order and evaluates them in one
// workspace; nothing past the first point that ends the run is needed.
void evaluate_points(const run_context& run, const std::vector<double>& shifts, evaluation& ev,
                     std::vector<grid_point>& points,
                     std::atomic<int64_t>& next, std::atomic<int64_t>& first_stop, int64_t count,
                     int64_t chunk, bool stop_at_refusal, grid_progress& progress) {
  for (;;) {
    const int64_t begin = next.fetch_add(chunk);
    if (begin >= count || begin > first_stop.load()) return;
    const int64_t end = std::min(count, begin + chunk);
    for (int64_t k = begin; k < end; ++k) {
      // A point that sorts exactly as its predecessor repeats its results.
      if (k > begin && same_order_at(run, ev, shifts[k])) {
        points[k] = points[k - 1];
        points[k].newton_iterations = 0;
        if (points[k].verdict == shift_verdict::regular) continue;
      } else {
        const shift_outcome out = evaluate_shift_fine(run, ev, shifts[k]);
        const bool solved =
            out.verdict == shift_verdict::regular || out.verdict == shift_verdict::refused;
        points[k] = {out.verdict, out.tails, solved ? ev.newton_iterations : 0,
                     solved && ev.limit_used, solved && ev.exact_tail_used,
                     solved && ev.limit_used && ev.t_hat == 0.0};
      }
      const shift_verdict verdict = points[k].verdict;
      if ((verdict == shift_verdict::refused && stop_at_refusal) ||
          verdict == shift_verdict::length_error) {
        int64_t seen = first_stop.load();
        while (k < seen && !first_stop.compare_exchange_weak(seen, k)) {
        }
        break;
      }
    }
    if (progress.report != nullptr && *progress.report) {
      const int64_t done = progress.done.fetch_add(end - begin, std::memory_order_relaxed) + (end - begin);
      (*progress.report)(done, progress.total);
    }
  }
}

void record_crossings(const scanned_grid& grid, const std::vector<probability>& c, crossing& at_025,
                      crossing& at_975) {
  const double L = lower_threshold, U = upper_threshold;
  const int64_t count = grid.points();
  for (int64_t i = 0; i + 1 < count; ++i) {
    // A pair with an unavailable value is no crossing.
    if (!c[i].available() || !c[i + 1].available()) continue;
    const double lo = c[i].value, hi = c[i + 1].value;
    if (lo < L && hi >= L) {
      at_025 = {grid.shift[i], lo, grid.shift[i + 1], hi, true};
    } else if (lo <= U && hi > U) {
      at_975 = {grid.shift[i + 1], hi, grid.shift[i], lo, true};
    }
  }
}

}  // namespace

int grid_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

float mid_p_value(int32_t n, int32_t n1) {
  if (n <= factorial_limit) {
    routine_error unused;
    const float a = FAC(n1, unused);
    const float b = FAC(n - n1, unused);
    // b * a fits a double exactly; the half is exact too: one rounding to single.
    const float t = static_cast<float>(static_cast<double>(b) * static_cast<double>(a) * 0.5);
    const float c = FAC(n, unused);
    return t / c;
  }
  // Beyond 34! the factorials leave single precision: log-factorials in double.
  return static_cast<float>(std::exp(std::log(0.5) - log_choose(n, n1)));
}

int32_t grid_steps(double delta_lo, double delta_hi) {
  return 1000 * static_cast<int32_t>(std::trunc(delta_hi - delta_lo));
}

void scan_crossings(scanned_grid& grid) {
  record_crossings(grid, grid.normal, grid.normal_025, grid.normal_975);
  record_crossings(grid, grid.saddle, grid.saddle_025, grid.saddle_975);
}

namespace {

// Evaluates the test at every shift (in increasing order) on the grid's threads.
std::vector<grid_point> evaluate_shifts(const run_context& run, evaluation& ev, const search_options& options,
                                        const std::vector<double>& shifts, int64_t chunk,
                                        grid_progress& progress) {
  const int64_t count = static_cast<int64_t>(shifts.size());
  std::vector<grid_point> points(count);
  std::atomic<int64_t> next{0}, first_stop{count};
  const bool stop_at_refusal = options.refuse_zero_t_hat;
  const int wanted = options.threads > 0 ? options.threads : grid_threads();
  const int threads = static_cast<int>(std::min<int64_t>(wanted, (count + chunk - 1) / chunk));
  if (threads <= 1) {
    evaluate_points(run, shifts, ev, points, next, first_stop, count, chunk, stop_at_refusal, progress);
    return points;
  }
  // Each worker sizes its own workspace, so that all start at once; a failed
  // allocation is rethrown here, as without threads. Under the command line's
  // rules the calling thread is the first worker, in the workspace it was given
  // (a point's values depend on its shift alone), so that the run holds one
  // workspace a thread (at n = 10^6 about 130 MB each with the saddlepoint
  // kernel's per-thread arrays) and not one more; the classic rules leave the
  // given workspace as the coarse search left it.
  std::vector<evaluation> spaces(threads);
  std::vector<std::exception_ptr> failed(threads);
  std::vector<std::thread> workers;
  const int own = run.rules.command_line_rules ? 1 : 0;
  for (int t = own; t < threads; ++t) {
    workers.emplace_back([&, t] {
      try {
        allocate_workspace(run, spaces[t]);
      } catch (...) {
        failed[t] = std::current_exception();
        return;
      }
      evaluate_points(run, shifts, spaces[t], points, next, first_stop, count, chunk, stop_at_refusal,
                      progress);
    });
  }
  if (own == 1) {
    try {
      evaluate_points(run, shifts, ev, points, next, first_stop, count, chunk, stop_at_refusal, progress);
    } catch (...) {
      failed[0] = std::current_exception();
    }
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
  return points;
}

// What a grid point says for the interval and the estimate: its kind and, for
// each approximation, its availability, its side of 0.025 and 0.975 and of 0.5.
// Two neighbours with the same signature have no crossing between them that the
// points themselves show.
int32_t signature(const grid_point& point) {
  auto levels = [](const probability& p) {
    if (!p.available()) return 0;
    const int band = p.value < lower_threshold ? 1 : p.value > upper_threshold ? 3 : 2;
    const int half = p.value < 0.5 ? 0 : p.value > 0.5 ? 2 : 1;
    return band * 3 + half;  // 3..11
  };
  return static_cast<int32_t>(point.verdict) * 144 + levels(point.cdf.normal) * 12 + levels(point.cdf.saddle);
}

// The scan of a large sample (see grid_scan.h): about 96 steps first (1,000
// for a curve to be drawn), every point of a hull of up to 20,000.
constexpr int64_t first_scan_steps = 96;
constexpr int64_t curve_steps = 1000;
constexpr int64_t dense_points = 20000;

struct sparse_scan {
  std::vector<int64_t> index;  // grid indices evaluated, ascending
  std::vector<grid_point> point;
};

sparse_scan scan_bracket(const run_context& run, evaluation& ev, const search_options& options, int64_t first,
                         int64_t count, grid_progress& progress) {
  std::vector<grid_point> evaluated(static_cast<size_t>(count));
  const signature_source signatures_of = [&](const std::vector<int64_t>& indices) {
    std::vector<double> shifts;
    for (const int64_t k : indices) shifts.push_back(static_cast<double>(first + k) / 1000.0);
    // Scattered points seldom repeat their predecessor's order: one at a time.
    const std::vector<grid_point> values = evaluate_shifts(run, ev, options, shifts, 1, progress);
    std::vector<int32_t> out;
    for (size_t i = 0; i < indices.size(); ++i) {
      evaluated[static_cast<size_t>(indices[i])] = values[i];
      out.push_back(signature(values[i]));
    }
    return out;
  };
  sparse_scan scan;
  scan.index = scan_grid(count, options.keep_curve ? curve_steps : first_scan_steps, dense_points, signatures_of);
  for (const int64_t k : scan.index) scan.point.push_back(evaluated[static_cast<size_t>(k)]);
  return scan;
}

}  // namespace

bool scans_sparsely(const run_context& run, const search_options& options) {
  return run.rules.risk_set_steps && run.n > options.full_grid_records;
}

wlrci::outcome fine_grid(const run_context& run, evaluation& ev, const grid_bracket& bracket,
                         const search_options& options, search_result& result, scanned_grid& grid) {
  grid = scanned_grid{};
  const int64_t count = static_cast<int64_t>(grid_steps(bracket.lo, bracket.hi)) + 1;
  // The count points and the shift one step beyond.
  std::vector<double> shifts(count + 1, 0.0);
  if (run.rules.risk_set_steps) {
    // Each grid value is a whole number of thousandths, rounded once: shift 0 is
    // exactly 0, so the grid holds the point the p-value is taken at, and a grid
    // reaching further holds the same points.
    const int64_t first = std::llround(bracket.lo * 1000.0);
    for (int64_t k = 0; k <= count; ++k) shifts[k] = static_cast<double>(first + k) / 1000.0;
  } else {
    // Each grid value is its predecessor plus the step, accumulated.
    shifts[0] = bracket.lo;
    for (int64_t k = 0; k < count; ++k) shifts[k + 1] = shifts[k] + grid_step;
  }

  grid_progress progress;
  progress.report = &options.progress;
  progress.total = count;
  const bool stop_at_refusal = options.refuse_zero_t_hat;
  std::vector<grid_point> points;
  if (scans_sparsely(run, options)) {
    // Only the evaluated points make the grid, and the shift past the last of them.
    sparse_scan scan = scan_bracket(run, ev, options, std::llround(bracket.lo * 1000.0), count, progress);
    for (const int64_t k : scan.index) grid.shift.push_back(shifts[k]);
    grid.beyond = shifts[scan.index.back() + 1];
    points = std::move(scan.point);
  } else {
    grid.beyond = shifts[count];
    shifts.pop_back();
    grid.shift = std::move(shifts);
    points = evaluate_shifts(run, ev, options, grid.shift, 64, progress);
  }
  const int64_t kept = static_cast<int64_t>(points.size());
  grid.normal.assign(kept, probability{});
  grid.saddle.assign(kept, probability{});
  grid.kind.assign(kept, wlrci::point_kind::regular);

  // In grid order, exactly as one point after another would find them.
  result.grid_points = kept;
  for (int64_t k = 0; k < kept; ++k) {
    const grid_point& point = points[k];
    result.newton_iterations += point.newton_iterations;
    switch (point.verdict) {
      case shift_verdict::refused:
        if (stop_at_refusal) return wlrci::outcome::refused;
        ++result.zero_t_hat_shifts;
        [[fallthrough]];
      case shift_verdict::regular:
        grid.normal[k] = point.cdf.normal;
        grid.saddle[k] = point.cdf.saddle;
        if (point.limit_used && run.rules.risk_set_steps) {
          // The centre expansion; t_hat may be 0 exactly or only near it.
          ++result.centre_shifts;
          if (point.zero_t_hat) ++result.zero_t_hat_shifts;
        } else if (point.limit_used) {
          ++result.zero_t_hat_shifts;
          ++result.centre_shifts;
        }
        if (point.exact_tail_used) ++result.exact_tail_shifts;
        break;
      case shift_verdict::lower_edge:
      case shift_verdict::upper_edge:
        result.notices.push_back({k, point.verdict == shift_verdict::lower_edge});
        grid.kind[k] = point.verdict == shift_verdict::lower_edge ? wlrci::point_kind::lower_edge
                                                                  : wlrci::point_kind::upper_edge;
        // The command line's edge values; a classic grid keeps its zeros there.
        if (run.rules.command_line_rules) {
          grid.normal[k] = point.cdf.normal;
          grid.saddle[k] = point.cdf.saddle;
        }
        break;
      case shift_verdict::length_error:
        return wlrci::outcome::length_error;
    }
  }
  scan_crossings(grid);
  return wlrci::outcome::finished;
}

}  // namespace wlrci::detail
