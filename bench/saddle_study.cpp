// The saddlepoint against the exact permutation distribution over many small
// random samples, through the library's command-line rules (wlrci::analyse with
// the exact method and the curve): at every grid point where both have a value,
// |F_saddle - F_exact|; the grid points without a saddlepoint value, and those of
// them where the normal value lies in (0.2, 0.8) (central holes); and the type I
// error at 5 % and 1 % of each method's p-value for no effect under the null.
//
//   wlrci_saddle_study distance SAMPLES SEED [DESIGNS]   distances, per design and test
//   wlrci_saddle_study size SAMPLES SEED [DESIGNS]       type I error, lgr, untied and tied
//
// DESIGNS: a comma-separated list such as 5v5,8v30 (distance: 5v5,6v9,8v12,8v30;
// size: 5v5,8v30 by default). WLRCI_STUDY_THREADS sets the threads (default 5,
// at most the cores); every run further than 0.01 from the exact method is listed.
//
// Samples: exponential times (no effect for the size study; the treated at 0.6
// times the control hazard for the distance study, so that the grid spans both
// tails), censoring none, uniform on (0, 3) (about 30 %), uniform on (0, 1) (about
// 60 %), or every control censored; times to four decimals, or to one decimal (ties).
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

struct design {
  int n1, n0;
};

// Censoring patterns of the generated samples.
enum class censoring { none, light, heavy, controls_censored };
constexpr int censoring_count = 4;
const char* censoring_name(int c) {
  static const char* names[] = {"none", "30%", "60%", "controls"};
  return names[c];
}

wlrci::observations generate(const design& d, censoring c, bool tied, double treated_rate,
                             uint64_t& state) {
  wlrci::observations data;
  const int n = d.n1 + d.n0;
  for (int i = 0; i < n; ++i) {
    const int group = i < d.n1 ? 1 : 0;
    const double survival = -std::log(uniform(state)) / (group == 1 ? treated_rate : 1.0);
    double limit = INFINITY;
    if (c == censoring::light) limit = 3.0 * uniform(state);
    if (c == censoring::heavy) limit = 1.0 * uniform(state);
    bool event = survival <= limit;
    double time = std::fmin(survival, limit);
    if (c == censoring::controls_censored && group == 0) event = false;
    const double unit = tied ? 10.0 : 10000.0;
    time = std::fmax(std::round(time * unit) / unit, 1.0 / unit);
    data.time.push_back(time);
    data.status.push_back(event ? 1.0 : 0.0);
    data.group.push_back(group);
  }
  return data;
}

// "5v5,8v30" as designs; an empty list or a malformed entry gives none.
std::vector<design> parse_designs(const std::string& text) {
  std::vector<design> out;
  for (const std::string& item : list_items(text)) {
    design d{0, 0};
    if (std::sscanf(item.c_str(), "%dv%d", &d.n1, &d.n0) != 2 || d.n1 < 1 || d.n0 < 1) return {};
    out.push_back(d);
  }
  return out;
}


const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};

struct tally {
  int64_t samples = 0, points = 0, holes = 0, central_holes = 0, over_001 = 0, samples_over_001 = 0;
  double largest = 0.0;
  std::string worst, hole;
  std::vector<std::string> runs_over;  // each run further than 0.01, with its largest distance
  void add(const tally& o) {
    if (hole.empty()) hole = o.hole;
    samples += o.samples;
    points += o.points;
    holes += o.holes;
    central_holes += o.central_holes;
    over_001 += o.over_001;
    samples_over_001 += o.samples_over_001;
    runs_over.insert(runs_over.end(), o.runs_over.begin(), o.runs_over.end());
    if (o.largest > largest) {
      largest = o.largest;
      worst = o.worst;
    }
  }
};

void distance_of(const wlrci::result& r, tally& t, const std::string& label) {
  t.samples += 1;
  bool over = false;
  double run_largest = 0.0;
  std::string run_worst;
  for (const wlrci::curve_point& p : r.curve) {
    const wlrci::value& normal = p.cdf[0];
    const wlrci::value& saddle = p.cdf[1];
    const wlrci::value& exact = p.cdf[2];
    if (!saddle.available()) {
      if (t.holes == 0 && t.hole.empty()) {
        char where[160];
        std::snprintf(where, sizeof where, "%s shift %.4f: %s", label.c_str(), p.shift, wlrci::reason_text(saddle.why));
        t.hole = where;
      }
      t.holes += 1;
      if (normal.available() && normal.cdf > 0.2 && normal.cdf < 0.8) t.central_holes += 1;
      continue;
    }
    // At an edge of the support every method takes the edge rule's value, the
    // exact count's there: such points count, at distance 0.
    if (!exact.available()) continue;
    t.points += 1;
    const double d = std::fabs(saddle.cdf - exact.cdf);
    if (d > 0.01) {
      t.over_001 += 1;
      over = true;
    }
    if (d > run_largest) {
      run_largest = d;
      char where[160];
      std::snprintf(where, sizeof where, "%s shift %.4f saddle %.6g exact %.6g", label.c_str(),
                    p.shift, saddle.cdf, exact.cdf);
      run_worst = where;
    }
  }
  if (run_largest > t.largest) {
    t.largest = run_largest;
    t.worst = run_worst;
  }
  t.samples_over_001 += over;
  if (over) t.runs_over.push_back(run_worst);
}

int distance_study(int samples, uint64_t seed, const std::vector<design>& designs) {
  const int threads = study_threads();
  std::printf("%d samples per design, censoring and tie pattern (seed %llu), all five tests\n", samples,
              static_cast<unsigned long long>(seed));
  std::printf("%-7s %-5s %8s %10s %7s %8s %9s %9s  %s\n", "design", "test", "samples", "points", "holes",
              "central", ">0.01", "largest", "worst");
  for (const design& d : designs) {
    tally per_code[5];
    std::mutex lock;
    std::atomic<int> next{0};
    const int jobs = samples * censoring_count * 2;
    auto work = [&] {
      for (int job = next++; job < jobs; job = next++) {
        const int c = job % censoring_count, tied = (job / censoring_count) % 2;
        uint64_t state = seed ^ (static_cast<uint64_t>(job) * 0x9E3779B97F4A7C15ULL) ^
                         (static_cast<uint64_t>(d.n1 * 100 + d.n0) << 40);
        const wlrci::observations data = generate(d, static_cast<censoring>(c), tied != 0, 0.6, state);
        for (int k = 0; k < 5; ++k) {
          wlrci::options o;
          o.test = codes[k];
          o.exact = wlrci::exact_use::always;
          o.keep_curve = true;
          o.threads = 1;
          const wlrci::result r = wlrci::analyse(data, o);
          tally t;
          char label[96];
          std::snprintf(label, sizeof label, "sample %d (%s, %s)", job, censoring_name(c),
                        tied ? "tied" : "untied");
          distance_of(r, t, label);
          std::lock_guard<std::mutex> guard(lock);
          per_code[k].add(t);
        }
      }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& th : pool) th.join();
    tally all;
    for (int k = 0; k < 5; ++k) {
      const tally& t = per_code[k];
      std::printf("%2dv%-4d %-5s %8lld %10lld %7lld %8lld %9lld %9.5f  %s\n", d.n1, d.n0, codes[k],
                  static_cast<long long>(t.samples), static_cast<long long>(t.points),
                  static_cast<long long>(t.holes), static_cast<long long>(t.central_holes),
                  static_cast<long long>(t.samples_over_001), t.largest, t.worst.c_str());
      all.add(t);
    }
    for (int k = 0; k < 5; ++k) {
      for (const std::string& run : per_code[k].runs_over) std::printf("        over 0.01, %s: %s\n", codes[k], run.c_str());
    }
    if (!all.hole.empty()) std::printf("        first grid point without a value: %s\n", all.hole.c_str());
    std::printf("%2dv%-4d %-5s %8lld %10lld %7lld %8lld %9lld %9.5f\n", d.n1, d.n0, "all",
                static_cast<long long>(all.samples), static_cast<long long>(all.points),
                static_cast<long long>(all.holes), static_cast<long long>(all.central_holes),
                static_cast<long long>(all.samples_over_001), all.largest);
    std::fflush(stdout);
  }
  return 0;
}

int size_study(int samples, uint64_t seed, const std::vector<design>& designs) {
  const int threads = study_threads();
  std::printf("type I error, lgr, no effect, censoring uniform on (0, 3), untied (times to four decimals) and\n"
              "tied (to one decimal); %d samples each (seed %llu)\n",
              samples, static_cast<unsigned long long>(seed));
  std::printf("%-7s %-7s %-12s %8s %8s %8s\n", "design", "times", "method", "at 5%", "at 1%", "no value");
  for (const design& d : designs) {
    for (int tied = 0; tied < 2; ++tied) {
      std::atomic<int> next{0};
      std::mutex lock;
      int64_t reject5[3] = {}, reject1[3] = {}, missing[3] = {};
      auto work = [&] {
        for (int job = next++; job < samples; job = next++) {
          // The untied samples keep the seeds they had before the tied ones came.
          uint64_t state = seed ^ (static_cast<uint64_t>(job) * 0xD1B54A32D192ED03ULL) ^
                           (static_cast<uint64_t>(d.n1 * 100 + d.n0) << 40) ^
                           (tied != 0 ? 0x5A5A5A5A00000000ULL : 0ULL);
          const wlrci::observations data = generate(d, censoring::light, tied != 0, 1.0, state);
          wlrci::options o;
          o.test = "lgr";
          o.exact = wlrci::exact_use::always;
          o.threads = 1;
          const wlrci::result r = wlrci::analyse(data, o);
          std::lock_guard<std::mutex> guard(lock);
          for (int m = 0; m < 3; ++m) {
            const std::optional<double>& p = r.methods[m].p_value;
            if (!p) {
              missing[m] += 1;
              continue;
            }
            reject5[m] += *p < 0.05;
            reject1[m] += *p < 0.01;
          }
        }
      };
      std::vector<std::thread> pool;
      for (int i = 0; i < threads; ++i) pool.emplace_back(work);
      for (std::thread& th : pool) th.join();
      for (int m = 0; m < 3; ++m) {
        if (missing[m] == samples) continue;
        const double valid = static_cast<double>(samples - missing[m]);
        std::printf("%2dv%-4d %-7s %-12s %8.4f %8.4f %8lld\n", d.n1, d.n0, tied != 0 ? "tied" : "untied",
                    wlrci::method_name(static_cast<wlrci::method>(m)), reject5[m] / valid, reject1[m] / valid,
                    static_cast<long long>(missing[m]));
      }
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: wlrci_saddle_study distance|size SAMPLES SEED [DESIGNS]\n");
    return 2;
  }
  const std::string what = argv[1];
  const int samples = std::atoi(argv[2]);
  const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  const std::vector<design> designs =
      parse_designs(argc == 5 ? argv[4] : what == "size" ? "5v5,8v30" : "5v5,6v9,8v12,8v30");
  if (designs.empty()) {
    std::fprintf(stderr, "wlrci_saddle_study: designs are given as 5v5,8v30\n");
    return 2;
  }
  if (what == "distance") return distance_study(samples, seed, designs);
  if (what == "size") return size_study(samples, seed, designs);
  std::fprintf(stderr, "wlrci_saddle_study: distance or size, not %s\n", what.c_str());
  return 2;
}
