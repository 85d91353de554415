// Type I error and coverage of every method over simulated trials with
// administrative censoring: entry uniform on (0, 2), analysis at time 3, so that
// each record's potential follow-up C = 3 - entry lies in (1, 3); with unequal
// follow-up the treated arm's is 0.4 times that (it entered later). Control
// times Exp(1), treated times R times a control-like time (time ratio R, true
// shift -log R). Per design and method: the share of trials whose precise
// interval holds the true shift (coverage), the share whose p-value for no
// effect is at most 0.05 (type I error at R = 1, power otherwise), the mean
// width of the interval in log ratio over the trials with both ends crossing,
// and the share with an open side; each with its binomial (or sample) standard
// error. The methods: normal, saddlepoint, exact (mid-p) and exact
// (conventional) where --exact auto computes them, and the method to read first.
//
//   wlrci_coverage_study TRIALS SEED [DESIGNS]
//
// DESIGNS like 8v30:2:equal,60v240:4:unequal,8v30:2:uncensored (default: 8v30,
// 20v20 and 60v240, ratios 1, 2 and 4, equal and unequal follow-up;
// uncensored: no censoring at all). WLRCI_STUDY_THREADS sets the
// threads (default 5), WLRCI_STUDY_EXACT=K the exact method whatever its cost
// in each design's first K trials and in no other (default: --exact auto's
// choice in every trial). Output: one markdown row per design and method.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_random.h"
#include "bench/study_lists.h"
#include "wlrci.h"

namespace {

enum class followup_kind { equal, unequal, uncensored };
const char* followup_name(followup_kind k) {
  return k == followup_kind::equal ? "equal" : k == followup_kind::unequal ? "unequal" : "uncensored";
}

struct design {
  int n1 = 0, n0 = 0;
  double ratio = 1.0;
  followup_kind followup = followup_kind::equal;
};

constexpr double accrual = 2.0, cutoff = 3.0, unequal_factor = 0.4;

wlrci::observations generate(const design& d, uint64_t& state) {
  wlrci::observations data;
  for (int i = 0; i < d.n1 + d.n0; ++i) {
    const bool treated = i < d.n1;
    const double survival = -std::log(uniform(state)) * (treated ? d.ratio : 1.0);
    double followup = cutoff - accrual * uniform(state);
    if (treated && d.followup == followup_kind::unequal) followup *= unequal_factor;
    if (d.followup == followup_kind::uncensored) followup = INFINITY;
    data.time.push_back(std::fmin(survival, followup));
    data.status.push_back(survival <= followup ? 1.0 : 0.0);
    data.group.push_back(treated ? 1.0 : 0.0);
  }
  return data;
}

// The columns of the table: the three methods, the exact one conventional, the first reading.
constexpr int columns = 5;
const char* const column_names[columns] = {"normal", "saddlepoint", "exact mid-p", "exact conventional",
                                           "read first"};

struct tally {
  int64_t trials = 0, covered = 0, rejected = 0, open = 0, widths = 0;
  double width_sum = 0.0, width_squares = 0.0;
  void add(const tally& o) {
    trials += o.trials;
    covered += o.covered;
    rejected += o.rejected;
    open += o.open;
    widths += o.widths;
    width_sum += o.width_sum;
    width_squares += o.width_squares;
  }
};

void count(const wlrci::method_result& m, double truth, tally& t) {
  if (!m.computed) return;
  t.trials += 1;
  const wlrci::interval& i = m.precise;
  const bool to_ok = i.to.kind != wlrci::side_kind::not_found, from_ok = i.from.kind != wlrci::side_kind::not_found;
  // An end not found holds nothing on its side: the trial counts as not covered.
  t.covered += to_ok && from_ok && i.to.shift < truth && truth < i.from.shift;
  t.rejected += m.p_value && *m.p_value <= 0.05;
  t.open += i.to.kind == wlrci::side_kind::open || i.from.kind == wlrci::side_kind::open;
  if (i.to.kind == wlrci::side_kind::crossing && i.from.kind == wlrci::side_kind::crossing) {
    const double w = i.from.shift - i.to.shift;
    t.widths += 1;
    t.width_sum += w;
    t.width_squares += w * w;
  }
}

std::vector<design> parse_designs(const std::string& text) {
  std::vector<design> out;
  for (const std::string& item : list_items(text)) {
    design d;
    char kind[16] = "";
    if (std::sscanf(item.c_str(), "%dv%d:%lf:%15s", &d.n1, &d.n0, &d.ratio, kind) != 4 || d.n1 < 1 || d.n0 < 1) {
      return {};
    }
    const std::string named = kind;
    if (named != "equal" && named != "unequal" && named != "uncensored") return {};
    d.followup = named == "equal" ? followup_kind::equal
                 : named == "unequal" ? followup_kind::unequal
                                      : followup_kind::uncensored;
    out.push_back(d);
  }
  return out;
}


std::string share(int64_t k, int64_t n) {
  if (n == 0) return "-";
  const double p = static_cast<double>(k) / static_cast<double>(n);
  char text[48];
  std::snprintf(text, sizeof text, "%.3f (%.3f)", p, std::sqrt(p * (1.0 - p) / static_cast<double>(n)));
  return text;
}

std::string mean_width(const tally& t) {
  if (t.widths < 2) return "-";
  const double n = static_cast<double>(t.widths), mean = t.width_sum / n;
  const double variance = std::max(0.0, (t.width_squares - n * mean * mean) / (n - 1.0));
  char text[48];
  std::snprintf(text, sizeof text, "%.3f (%.3f)", mean, std::sqrt(variance / n));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wlrci_coverage_study TRIALS SEED [DESIGNS]\n");
    return 2;
  }
  const int64_t trials = std::atoll(argv[1]);
  const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  // WLRCI_STUDY_EXACT=K: the exact method whatever its cost in the first K
  // trials of each design, none in the others (else --exact auto's choice).
  const char* exact_text = std::getenv("WLRCI_STUDY_EXACT");
  const int64_t exact_trials = exact_text != nullptr ? std::atoll(exact_text) : -1;
  std::vector<design> designs;
  if (argc > 3) {
    designs = parse_designs(argv[3]);
  } else {
    for (const design size : {design{8, 30}, design{20, 20}, design{60, 240}}) {
      for (const followup_kind k : {followup_kind::equal, followup_kind::unequal}) {
        for (const double ratio : {1.0, 2.0, 4.0}) designs.push_back({size.n1, size.n0, ratio, k});
      }
    }
  }
  if (designs.empty() || trials < 1) {
    std::fprintf(stderr, "wlrci_coverage_study: no designs or trials\n");
    return 2;
  }
  std::printf("| design | ratio | follow-up | method | trials | coverage | p <= 0.05 | width (log R) | open |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (size_t di = 0; di < designs.size(); ++di) {
    const design d = designs[di];
    const double truth = -std::log(d.ratio);
    std::vector<tally> total(columns);
    std::mutex lock;
    std::atomic<int64_t> next{0};
    auto work = [&] {
      std::vector<tally> mine(columns);
      for (int64_t k; (k = next.fetch_add(1)) < trials;) {
        // Each trial its own stream: the numbers do not depend on the threads.
        uint64_t state = seed ^ (0x9E3779B97F4A7C15ULL * (static_cast<uint64_t>(k) + 1)) ^
                         (static_cast<uint64_t>(di) << 48);
        const wlrci::observations data = generate(d, state);
        wlrci::options opts;
        opts.exact = exact_trials < 0  ? wlrci::exact_use::automatic
                     : k < exact_trials ? wlrci::exact_use::always
                                        : wlrci::exact_use::never;
        opts.threads = 1;
        const wlrci::result r = wlrci::analyse(data, opts);
        for (int m = 0; m < 3; ++m) count(r.methods[static_cast<size_t>(m)], truth, mine[static_cast<size_t>(m)]);
        if (r.methods[2].computed) {
          opts.exact = wlrci::exact_use::always;
          opts.exact_p = wlrci::exact_p_kind::conventional;
          count(wlrci::analyse(data, opts).methods[2], truth, mine[3]);
        }
        if (r.first.interval) {
          // The interval read first with the p-value read first.
          wlrci::method_result first = r.methods[static_cast<int>(*r.first.interval)];
          first.p_value = r.first.p_value ? r.methods[static_cast<int>(*r.first.p_value)].p_value : std::nullopt;
          count(first, truth, mine[4]);
        }
      }
      const std::lock_guard<std::mutex> hold(lock);
      for (int m = 0; m < columns; ++m) total[static_cast<size_t>(m)].add(mine[static_cast<size_t>(m)]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < study_threads(); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (int m = 0; m < columns; ++m) {
      const tally& t = total[static_cast<size_t>(m)];
      if (t.trials == 0) continue;
      std::printf("| %dv%d | %g | %s | %s | %lld | %s | %s | %s | %s |\n", d.n1, d.n0, d.ratio,
                  followup_name(d.followup), column_names[m], static_cast<long long>(t.trials),
                  share(t.covered, t.trials).c_str(), share(t.rejected, t.trials).c_str(), mean_width(t).c_str(),
                  share(t.open, t.trials).c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
