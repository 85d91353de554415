// The exact method and the random-relabelling check inside an analysis: the
// exact values on the grid against a count at every grid point and against
// every subset listed with rational sums; the intervals against a plain scan of
// those values; the check against within-strata enumeration, its independence of
// the thread count, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "exact/exact_distribution.h"
#include "exact/stratified_count.h"
#include "search/permutation_values.h"
#include "search/sample_steps.h"
#include "statistic/order_sample.h"
#include "support/sample_fixture.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace {

wlrci::observations random_sample(std::mt19937_64& random, int32_t n, int32_t n1, bool ties) {
  std::exponential_distribution<double> time(1.0);
  std::bernoulli_distribution event(0.65);
  wlrci::observations data;
  for (int32_t i = 0; i < n; ++i) {
    const double t = time(random) * (i < n1 ? 0.6 : 1.0);
    data.time.push_back(ties ? std::ceil(t * 4.0) / 4.0 : t);
    data.status.push_back(event(random) ? 1.0 : 0.0);
    data.group.push_back(i < n1 ? 1.0 : 0.0);
  }
  return data;
}

wlrci::options exact_options(const char* code, int threads = 1) {
  wlrci::options options;
  options.test = code;
  options.exact = wlrci::exact_use::always;
  options.keep_curve = true;
  options.threads = threads;
  return options;
}

// Every relabelling listed, its sum in double: a sum within 1e-9 of the scale of
// the observed one counts as equal to it (the command line's scores are sums of
// fractions, so equal sums of different scores may differ in their last bits).
double listed_mid_p(const shift_sample& sample) {
  const size_t n = sample.score.size();
  double s = 0.0, scale = 0.0;
  int n1 = 0;
  for (size_t i = 0; i < n; ++i) {
    s += sample.treated[i] * sample.score[i];
    scale += std::fabs(sample.score[i]);
    n1 += sample.treated[i] == 1.0;
  }
  double less = 0.0, equal = 0.0, total = 0.0;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != n1) continue;
    double t = 0.0;
    for (size_t i = 0; i < n; ++i) {
      if (mask & (1u << i)) t += sample.score[i];
    }
    total += 1.0;
    if (std::fabs(t - s) <= 1e-9 * scale) equal += 1.0;
    else if (t < s) less += 1.0;
  }
  return (less + equal / 2.0) / total;
}

// The classic scan over one method's values: the last step rising across 0.025
// and the last rising across 0.975 (a point without a value is inside).
struct scanned {
  int64_t at_025 = -1, at_975 = -1;
};
scanned scan(const std::vector<wlrci::curve_point>& curve, int m) {
  scanned s;
  auto below = [&](size_t k) { return curve[k].cdf[m].available() && curve[k].cdf[m].cdf < 0.025; };
  auto above = [&](size_t k) { return curve[k].cdf[m].available() && curve[k].cdf[m].cdf > 0.975; };
  for (size_t i = 0; i + 1 < curve.size(); ++i) {
    if (below(i) && !below(i + 1)) s.at_025 = static_cast<int64_t>(i);
    else if (!above(i) && above(i + 1)) s.at_975 = static_cast<int64_t>(i);
  }
  return s;
}

TEST(ExactMethod, GridValuesAreTheCountAtEveryPointAndTheIntervalsItsScan) {
  std::mt19937_64 random(11);
  const char* codes[] = {"lgr", "ghn", "flh", "twr", "gwl"};
  int compared_ends = 0;
  for (int trial = 0; trial < 10; ++trial) {
    const int32_t n = 8 + trial % 7, n1 = n / 2 - trial % 2;
    const wlrci::observations data = random_sample(random, n, n1, trial % 2 == 0);
    const char* code = codes[trial % 5];
    const wlrci::result r = wlrci::analyse(data, exact_options(code));
    const wlrci::method_result& exact = r.methods[2];
    ASSERT_TRUE(exact.computed) << exact.refusal.message;
    EXPECT_GT(exact.exact_shifts, 0);
    EXPECT_LE(exact.exact_shifts, int64_t{n1} * (n - n1) + 1);

    run_context run = risk_set_run(data, code);
    evaluation ev;
    allocate_workspace(run, ev);
    shift_sample sample;
    for (size_t k = 0; k < r.curve.size(); ++k) {
      ASSERT_TRUE(sample_at(run, ev, r.curve[k].shift, sample));
      const exact_value v = exact_mid_p(sample.score.data(), sample.treated.data(), n, n1, exact_method::automatic, true);
      ASSERT_TRUE(r.curve[k].cdf[2].available());
      ASSERT_EQ(r.curve[k].cdf[2].cdf, v.cdf) << code << " trial " << trial << " point " << k;
    }

    // The scan of those values gives the reported ends, and a listing of every
    // subset gives the values there.
    const scanned s = scan(r.curve, 2);
    if (s.at_025 >= 0) {
      ASSERT_EQ(exact.regular.to.kind, wlrci::side_kind::crossing);
      EXPECT_EQ(exact.conservative.to.shift, r.curve[s.at_025].shift);
      EXPECT_EQ(exact.regular.to.shift, r.curve[s.at_025 + 1].shift);
      ASSERT_TRUE(sample_at(run, ev, exact.regular.to.shift, sample));
      EXPECT_NEAR(*exact.regular.to.cdf, listed_mid_p(sample), 1e-15);
      ++compared_ends;
    } else {
      EXPECT_NE(exact.regular.to.kind, wlrci::side_kind::crossing);
    }
    if (s.at_975 >= 0) {
      ASSERT_EQ(exact.regular.from.kind, wlrci::side_kind::crossing);
      EXPECT_EQ(exact.regular.from.shift, r.curve[s.at_975].shift);
      EXPECT_EQ(exact.conservative.from.shift, r.curve[s.at_975 + 1].shift);
      ASSERT_TRUE(sample_at(run, ev, exact.regular.from.shift, sample));
      EXPECT_NEAR(*exact.regular.from.cdf, listed_mid_p(sample), 1e-15);
      ++compared_ends;
    } else {
      EXPECT_NE(exact.regular.from.kind, wlrci::side_kind::crossing);
    }
    // The p-value for no effect from the count at shift 0.
    ASSERT_TRUE(sample_at(run, ev, 0.0, sample));
    const double f0 = listed_mid_p(sample);
    ASSERT_TRUE(exact.p_value.has_value());
    EXPECT_NEAR(*exact.p_value, std::min(1.0, 2.0 * std::min(f0, 1.0 - f0)), 1e-14);
  }
  EXPECT_GT(compared_ends, 10);
}

TEST(ExactMethod, SameOrderedSampleWhateverTheThreads) {
  std::mt19937_64 random(5);
  const wlrci::observations data = random_sample(random, 14, 7, true);
  const wlrci::result one = wlrci::analyse(data, exact_options("lgr", 1));
  const wlrci::result four = wlrci::analyse(data, exact_options("lgr", 4));
  ASSERT_EQ(one.curve.size(), four.curve.size());
  for (size_t k = 0; k < one.curve.size(); ++k) EXPECT_EQ(one.curve[k].cdf[2].cdf, four.curve[k].cdf[2].cdf);
}

TEST(ExactMethod, RefusedBeyondItsReachWhileTheApproximationsGoOn) {
  std::mt19937_64 random(3);
  const wlrci::observations data = random_sample(random, 60, 30, false);
  const wlrci::result r = wlrci::analyse(data, exact_options("lgr", 2));
  EXPECT_FALSE(r.methods[2].computed);
  EXPECT_EQ(r.methods[2].refusal.reason, wlrci::failure::beyond_reach);
  EXPECT_NE(r.methods[2].refusal.message.find("n = 60 with n1 = 30"), std::string::npos) << r.methods[2].refusal.message;
  EXPECT_TRUE(r.methods[0].has_interval());
  EXPECT_TRUE(r.finished());

  // Two strata of 60, 30 treated in each: C(60, 30)^2 relabellings, too many to list.
  wlrci::observations strata = random_sample(random, 120, 60, false);
  for (int i = 0; i < 120; ++i) strata.stratum.push_back(i % 2);
  const wlrci::result s = wlrci::analyse(strata, exact_options("lgr", 2));
  EXPECT_FALSE(s.methods[2].computed);
  EXPECT_EQ(s.methods[2].refusal.reason, wlrci::failure::beyond_reach);
  EXPECT_NE(s.methods[2].refusal.message.find("the strata's relabellings need"), std::string::npos)
      << s.methods[2].refusal.message;
  EXPECT_TRUE(s.methods[1].has_interval());
}

TEST(ExactMethod, StrataThatDoNotCoverTheRecordsAreRefused) {
  const double score[] = {0.5, -1.0, 2.0, 0.25}, treated[] = {1.0, 0.0, 1.0, 0.0};
  EXPECT_TRUE(stratified_mid_p(score, treated, 4, 2, {2, 2}).done);
  for (const std::vector<int32_t>& strata : {std::vector<int32_t>{2, 1}, {2, 3}, {4, 0}, {}}) {
    const exact_value v = stratified_mid_p(score, treated, 4, 2, strata);
    EXPECT_FALSE(v.done);
    EXPECT_EQ(v.refusal.reason, wlrci::failure::bad_input);
    EXPECT_EQ(v.refusal.message, "the strata do not cover the records");
  }
}

// Every relabelling within three strata of six records (three treated in each):
// 20^3 = 8,000 of them, listed, against the check's estimate at the regular ends.
double within_strata_mid_p(const shift_sample& sample) {
  const double s = [&] {
    double total = 0.0;
    for (size_t i = 0; i < sample.score.size(); ++i) total += sample.treated[i] * sample.score[i];
    return total;
  }();
  std::vector<std::vector<double>> sums(sample.strata.size());
  size_t first = 0;
  for (size_t k = 0; k < sample.strata.size(); ++k) {
    const int size = sample.strata[k];
    int treated = 0;
    for (int i = 0; i < size; ++i) treated += sample.treated[first + i] == 1.0;
    for (unsigned mask = 0; mask < (1u << size); ++mask) {
      if (__builtin_popcount(mask) != treated) continue;
      double sum = 0.0;
      for (int i = 0; i < size; ++i) {
        if (mask & (1u << i)) sum += sample.score[first + i];
      }
      sums[k].push_back(sum);
    }
    first += static_cast<size_t>(size);
  }
  double less = 0.0, equal = 0.0, total = 0.0;
  for (double a : sums[0]) {
    for (double b : sums[1]) {
      for (double c : sums[2]) {
        const double t = a + b + c;
        total += 1.0;
        if (std::fabs(t - s) <= 1e-9 * (1.0 + std::fabs(s))) equal += 1.0;
        else if (t < s) less += 1.0;
      }
    }
  }
  return (less + equal / 2.0) / total;
}

// The check and the exact method on three-stratum samples, both against listing
// every relabelling within strata.
TEST(RelabellingCheck, WithinStrataAgreesWithListingEveryRelabelling) {
  std::mt19937_64 random(8);
  int checked = 0, exact_ends = 0;
  for (int trial = 0; trial < 4; ++trial) {
    wlrci::observations data = random_sample(random, 18, 9, trial % 2 == 1);
    // Strata of six, three treated in each: records 0..8 treated, 9..17 control.
    data.stratum.clear();
    for (int i = 0; i < 18; ++i) data.stratum.push_back((i % 9) / 3);
    wlrci::options options;
    options.test = trial % 2 ? "lgr" : "ghn";
    options.check = 40000;
    options.seed = 3 + trial;
    options.threads = 2;
    options.exact = wlrci::exact_use::always;
    options.keep_curve = true;
    const wlrci::result r = wlrci::analyse(data, options);
    ASSERT_EQ(r.strata, 3);
    ASSERT_TRUE(r.methods[2].computed) << r.methods[2].refusal.message;

    // The library's own stratified sample at each checked shift.
    run_context run;
    {
      // Records stratum by stratum, as the analysis lays them out.
      wlrci::observations all;
      std::vector<int32_t> start = {0}, treated;
      for (int k = 0; k < 3; ++k) {
        int32_t t = 0;
        for (int i = 0; i < 18; ++i) {
          if (data.stratum[i] != k) continue;
          all.time.push_back(data.time[i]);
          all.status.push_back(data.status[i]);
          all.group.push_back(data.group[i]);
          t += data.group[i] == 1.0;
        }
        start.push_back(static_cast<int32_t>(all.time.size()));
        treated.push_back(t);
      }
      run = risk_set_run(all, options.test.c_str());
      run.stratum_start = start;
      run.stratum_n1 = treated;
      sort_groups(run);
    }
    evaluation ev;
    allocate_workspace(run, ev);
    shift_sample sample;
    for (const wlrci::method_result& m : {r.methods[0], r.methods[1]}) {
      for (const wlrci::interval_side* side : {&m.regular.from, &m.regular.to}) {
        if (side->kind != wlrci::side_kind::crossing) continue;
        ASSERT_TRUE(side->check.done);
        ASSERT_TRUE(sample_at(run, ev, side->shift, sample));
        const double listed = within_strata_mid_p(sample);
        EXPECT_NEAR(side->check.cdf, listed, 4.5 * std::sqrt(listed * (1 - listed) / 40000) + 1e-12)
            << options.test << " trial " << trial << " shift " << side->shift;
        EXPECT_NEAR(side->check.se, std::sqrt(side->check.cdf * (1 - side->check.cdf) / 40000), 1e-15);
        ++checked;
      }
    }
    // The exact values: every 50th grid point and the exact method's own ends.
    for (size_t k = 0; k < r.curve.size(); k += 50) {
      ASSERT_TRUE(sample_at(run, ev, r.curve[k].shift, sample));
      EXPECT_NEAR(r.curve[k].cdf[2].cdf, within_strata_mid_p(sample), 1e-14) << "point " << k;
    }
    for (const wlrci::interval_side* side : {&r.methods[2].regular.from, &r.methods[2].regular.to}) {
      if (side->kind != wlrci::side_kind::crossing) continue;
      ASSERT_TRUE(sample_at(run, ev, side->shift, sample));
      EXPECT_NEAR(*side->cdf, within_strata_mid_p(sample), 1e-14);
      ++exact_ends;
    }
  }
  EXPECT_GE(checked, 8);
  EXPECT_GE(exact_ends, 4);
}

TEST(RelabellingCheck, SameSeedSameNumbersWhateverTheThreads) {
  std::mt19937_64 random(21);
  const wlrci::observations data = random_sample(random, 30, 14, true);
  wlrci::options options;
  options.test = "flh";
  options.check = 10000;
  options.seed = 9;
  options.exact = wlrci::exact_use::always;
  auto checks = [&](int threads) {
    options.threads = threads;
    const wlrci::result r = wlrci::analyse(data, options);
    std::vector<double> values;
    for (const wlrci::method_result& m : r.methods) {
      for (const wlrci::check_value* c : {&m.regular.from.check, &m.regular.to.check, &m.conservative.from.check,
                                          &m.conservative.to.check, &m.estimate.check}) {
        values.push_back(c->done ? c->cdf : -1.0);
      }
    }
    return values;
  };
  const std::vector<double> one = checks(1);
  EXPECT_EQ(one, checks(5));
  options.seed = 10;
  EXPECT_NE(one, checks(5));
}

}  // namespace
