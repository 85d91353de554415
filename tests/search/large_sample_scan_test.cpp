// The scan of a large sample's grid against the full 0.001 grid on the same
// data: the scan is forced on small samples (options.full_grid_records = 0) and
// every end, estimate and p-value must be the full grid's, on tied and untied
// times, narrow and spread over the whole double range, all five codes, with
// and without strata. The scan itself on a function that crosses a level more
// than once. And the grid's bound: a sample whose functions never settle
// stops at the widest grid and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "search/grid_scan.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace {

const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};

double unit(std::mt19937_64& r) { return static_cast<double>(r() >> 11) * 0x1.0p-53; }

// n records alternating between the groups; times either spread over the whole
// double range or log-normal and rounded to tenths (many ties); strata 0 or 3.
wlrci::observations sample(uint64_t seed, int n, bool spread, int strata) {
  std::mt19937_64 r(seed);
  wlrci::observations d;
  for (int i = 0; i < n; ++i) {
    const double g = i % 2;
    double t = 0.0;
    if (spread) {
      t = std::exp(-700.0 + 1400.0 * unit(r));
    } else {
      t = std::round(10.0 * std::exp(2.0 * unit(r) - 1.0 + 0.4 * g)) / 10.0 + 0.1;
    }
    d.time.push_back(t);
    d.status.push_back(unit(r) < 0.7 ? 1.0 : 0.0);
    d.group.push_back(g);
    if (strata > 0) d.stratum.push_back(static_cast<int32_t>(i / 2) % strata);
  }
  return d;
}

void expect_same_side(const wlrci::interval_side& full, const wlrci::interval_side& scan, const std::string& what) {
  EXPECT_EQ(full.kind, scan.kind) << what;
  if (full.kind == wlrci::side_kind::crossing) {
    EXPECT_EQ(full.shift, scan.shift) << what;
    EXPECT_EQ(full.cdf, scan.cdf) << what;
  }
}

// Every method's answer from the full grid and from the scan.
void expect_scan_matches(const wlrci::observations& d, const std::string& label, bool* several = nullptr) {
  for (const char* code : codes) {
    wlrci::options opts;
    opts.test = code;
    opts.threads = 2;
    const wlrci::result full = wlrci::analyse(d, opts);
    opts.full_grid_records = 0;
    const wlrci::result scan = wlrci::analyse(d, opts);
    const std::string what = label + " " + code;
    ASSERT_EQ(full.end, scan.end) << what;
    if (!full.finished()) continue;
    EXPECT_LE(scan.grid_points, full.grid_points) << what;
    for (int m = 0; m < 2; ++m) {
      const wlrci::method_result& a = full.methods[m];
      const wlrci::method_result& b = scan.methods[m];
      const std::string method = what + " " + wlrci::method_name(a.which);
      expect_same_side(a.conservative.from, b.conservative.from, method + " conservative from");
      expect_same_side(a.conservative.to, b.conservative.to, method + " conservative to");
      expect_same_side(a.regular.from, b.regular.from, method + " regular from");
      expect_same_side(a.regular.to, b.regular.to, method + " regular to");
      EXPECT_EQ(a.estimate.found, b.estimate.found) << method;
      EXPECT_EQ(a.estimate.shift, b.estimate.shift) << method;
      EXPECT_EQ(a.estimate.several_crossings, b.estimate.several_crossings) << method;
      EXPECT_EQ(a.p_value, b.p_value) << method;
      if (several != nullptr && a.estimate.several_crossings) *several = true;
    }
  }
}

TEST(LargeSampleScan, GivesTheFullGridsEndsEstimatesAndPValues) {
  struct data_case {
    uint64_t seed;
    int n;
    bool spread;
    int strata;
  };
  const data_case cases[] = {
      {1, 60, false, 0}, {2, 150, false, 0}, {3, 400, false, 0}, {4, 90, false, 3},
      {5, 300, false, 3}, {6, 40, true, 0},  {7, 120, true, 0},  {8, 80, true, 3},
  };
  for (const data_case& c : cases) {
    expect_scan_matches(sample(c.seed, c.n, c.spread, c.strata),
                        "seed " + std::to_string(c.seed) + " n " + std::to_string(c.n));
  }
}

// The scan on a function that crosses 0.025 three times (up at 800, down at
// 1000, up again at 1100), 0.975 at 2000, and leaves its band for 11 points at
// 2600 (narrower than the first scan's stride of 32, beyond the hull of the
// changes that scan sees). Every change of the full grid within the hull is
// found as two neighbouring evaluated points, the outermost included; the
// narrow excursion beyond it is not seen, as grid_scan.h states.
TEST(LargeSampleScan, LocatesEveryCrossingOfAFunctionThatCrossesALevelMoreThanOnce) {
  const int64_t count = 3001;
  auto band = [](int64_t k) {
    if (k >= 2600 && k <= 2610) return 0;              // the narrow excursion
    if (k < 800 || (k >= 1000 && k < 1100)) return 0;  // below 0.025
    return k < 2000 ? 1 : 2;                           // inside, then above 0.975
  };
  int64_t asked = 0;
  const std::vector<int64_t> seen = scan_grid(count, 96, 20000, [&](const std::vector<int64_t>& indices) {
    std::vector<int32_t> out;
    for (const int64_t k : indices) out.push_back(band(k));
    asked += static_cast<int64_t>(indices.size());
    return out;
  });
  EXPECT_EQ(asked, static_cast<int64_t>(seen.size()));  // no point asked twice
  EXPECT_LT(seen.size(), 1500u);
  auto has = [&](int64_t k) { return std::binary_search(seen.begin(), seen.end(), k); };
  for (const int64_t change : {800, 1000, 1100, 2000}) {
    EXPECT_TRUE(has(change - 1) && has(change)) << change;
  }
  // Every point from one stride before the first change to one after the last.
  for (int64_t k = 800 - 32; k <= 2000 + 32; ++k) EXPECT_TRUE(has(k)) << k;
  EXPECT_FALSE(has(2605));
  EXPECT_TRUE(has(0) && has(count - 1));
}

// 1,000 records spread over the whole double range with 4 events: the functions
// never reach both levels; the coarse bracket and the grid stop at their bound
// (250,001 points) and each side not found says why.
TEST(GridBound, AGridThatWouldGrowWithoutEndStopsAtItsBoundAndSaysWhy) {
  std::mt19937_64 r(5);
  wlrci::observations d;
  for (int i = 0; i < 1000; ++i) {
    d.time.push_back(std::exp(-700.0 + 1400.0 * unit(r)));
    d.status.push_back(i < 4 ? 1.0 : 0.0);
    d.group.push_back(i % 2);
  }
  wlrci::options opts;
  opts.test = "lgr";
  const wlrci::result out = wlrci::analyse(d, opts);
  EXPECT_LE(out.grid_points, 250001);
  EXPECT_GE(out.delta_lo, -125.0);
  EXPECT_LE(out.delta_hi, 125.0);
  bool bound_said = false;
  for (int m = 0; m < 2; ++m) {
    for (const wlrci::interval_side* side : {&out.methods[m].regular.from, &out.methods[m].regular.to}) {
      if (side->kind != wlrci::side_kind::not_found) continue;
      EXPECT_NE(side->reason.find("the grid stops at 250001 points"), std::string::npos) << side->reason;
      bound_said = true;
    }
  }
  EXPECT_TRUE(bound_said);
}

}  // namespace
