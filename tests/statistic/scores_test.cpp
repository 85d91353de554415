// Weights and scores at one shift: the worked examples through the
// single-precision running sum, the all-censored sample, p_treat, and the
// carried products and sum against a position-by-position transcription that
// restarts them at every position, bit for bit.
#include "statistic/scores.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/plain_sample.h"

using namespace wlrci::detail;

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

std::vector<double> first_scores(const plain_ordered& at, int32_t n) {
  return {at.score.begin(), at.score.begin() + n};
}

// d = 1, 1, 1 and r = 3, 2, 1 under "lgr": the running sum is rounded to single
// precision after each addition and widened before the weight is subtracted.
TEST(Scores, LogRankThreeEventsThroughTheSinglePrecisionSum) {
  const scored_sample run = classic_scored(ordered_positions({1, 1, 1}, {0, 1, 1}, {3, 2, 1}, {2, 2, 1}), 2, "lgr");

  float c = static_cast<float>(0.0 + (1.0 * 1.0) / 3.0);
  const double a1 = static_cast<double>(c) - 1.0 * 1.0;
  c = static_cast<float>(static_cast<double>(c) + (1.0 * 1.0) / 2.0);
  const double a2 = static_cast<double>(c) - 1.0 * 1.0;
  c = static_cast<float>(static_cast<double>(c) + (1.0 * 1.0) / 1.0);
  const double a3 = static_cast<double>(c) - 1.0 * 1.0;

  const std::vector<double> expected = {a1, a2, a3};
  EXPECT_EQ(first_scores(run.at, 3), expected);
  // the same values written out: float(1/3) - 1, float(float(1/3) + 1/2) - 1, ...
  EXPECT_EQ(a1, -0x1.555555p-1);
  EXPECT_EQ(a2, -0x1.55555p-3);
  EXPECT_EQ(a3, 0x1.aaaaacp-1);
  // and none of them is the 64-bit value
  EXPECT_NE(a1, 1.0 / 3.0 - 1.0);
  EXPECT_NE(a2, (1.0 / 3.0 + 1.0 / 2.0) - 1.0);
  EXPECT_NE(a3, ((1.0 / 3.0 + 1.0 / 2.0) + 1.0) - 1.0);
  EXPECT_LT(std::fabs(a1), 2.0 / 3.0);  // a_1 is slightly smaller in magnitude

  EXPECT_EQ(run.at.weight, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(run.totals.score_sum, (0.0 + a2) + a3);
  EXPECT_EQ(run.totals.p_treat, 2.0 / 3.0);
}

struct weight_case {
  const char* code;
  std::vector<double> weight;
};

// d = 1, 0, 1 and r = 3, 2, 1. The "flh" weight at positions 2 and 3 is
// (1 - (1/3)) x 1, one unit in the last place above the double nearest 2/3.
TEST(Scores, WeightsForOneCensoredPositionBetweenTwoEvents) {
  const double flh_two_thirds = 1.0 - (1.0 / 3.0);
  ASSERT_EQ(flh_two_thirds, std::nextafter(2.0 / 3.0, 1.0));
  const weight_case cases[] = {
      {"lgr", {1, 1, 1}},
      {"gwl", {0.75, 0.75, 0.375}},
      {"ghn", {3, 2, 1}},
      {"twr", {std::sqrt(3.0), std::sqrt(2.0), 1}},
      {"flh", {1, flh_two_thirds, flh_two_thirds}},
  };
  for (const weight_case& c : cases) {
    SCOPED_TRACE(c.code);
    const scored_sample run = classic_scored(ordered_positions({1, 0, 1}, {1, 0, 1}, {3, 2, 1}, {2, 1, 1}), 2, c.code);
    EXPECT_EQ(run.at.weight, c.weight);
    // a censored position's score is the running sum so far, never negative
    EXPECT_GE(run.at.score[1], 0.0);
    EXPECT_EQ(run.at.score[1], static_cast<double>(static_cast<float>(c.weight[0] / 3.0)));
  }
}

// Over a thousand events the single-precision sum drifts visibly from a 64-bit
// one: the last score differs in the seventh significant digit.
TEST(Scores, SinglePrecisionSumDiffersFromADoubleOne) {
  const int32_t n = 1000;
  std::vector<double> d(n, 1.0), z(n, 0.0), r(n), m(n, 0.0);
  for (int32_t i = 0; i < n; ++i) r[static_cast<size_t>(i)] = static_cast<double>(n - i);
  const scored_sample run = classic_scored(ordered_positions(d, z, r, m), 0, "lgr");

  float single = 0.0f;
  double wide = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double term = 1.0 / r[static_cast<size_t>(i)];
    single = static_cast<float>(static_cast<double>(single) + term);
    wide = wide + term;
  }
  EXPECT_EQ(run.at.score[n - 1], static_cast<double>(single) - 1.0);
  EXPECT_GT(std::fabs(run.at.score[n - 1] - (wide - 1.0)), 5e-7);
}

TEST(Scores, AllCensoredGivesZeroScoresAndSum) {
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    SCOPED_TRACE(code);
    const scored_sample run = classic_scored(ordered_positions({0, 0, 0, 0}, {1, 0, 1, 0}, {4, 3, 2, 1}, {2, 1, 1, 0}), 2, code);
    EXPECT_EQ(first_scores(run.at, 4), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(bits(run.totals.score_sum), bits(0.0));
  }
}

// A group value of 2 contributes twice its score; 0 contributes nothing.
TEST(Scores, ScoreSumWeighsEachScoreByItsGroupValue) {
  const scored_sample run = classic_scored(ordered_positions({1, 1, 1}, {0, 2, 1}, {3, 2, 1}, {2, 2, 2}), 2, "lgr");
  EXPECT_EQ(run.totals.score_sum, (1.0 * run.at.score[2]) + ((2.0 * run.at.score[1]) + 0.0));
}

TEST(Scores, TreatmentProbabilityIsARealQuotient) {
  struct p_case {
    int32_t n1;
    double expected;
  };
  const p_case cases[] = {{0, 0.0}, {1, 1.0 / 3.0}, {2, 2.0 / 3.0}, {3, 1.0}};
  for (const p_case& c : cases) {
    const scored_sample run = classic_scored(ordered_positions({1, 0, 1}, {0, 0, 0}, {3, 2, 1}, {0, 0, 0}), c.n1, "lgr");
    EXPECT_EQ(run.totals.p_treat, c.expected) << "n1 = " << c.n1;
  }
}

// n = 10000 with one event at position 1: every later score is the running
// sum float(1/n), down to the last entry of the store.
TEST(Scores, LastEntryOfAFullStoreIsWritten) {
  const int32_t n = wlrci::largest_sample;
  std::vector<double> d(n, 0.0), z(n, 0.0), r(n), m(n, 0.0);
  for (int32_t i = 0; i < n; ++i) r[static_cast<size_t>(i)] = static_cast<double>(n - i);
  d[0] = 1.0;
  const scored_sample run = classic_scored(ordered_positions(d, z, r, m), 0, "lgr");
  const double running = static_cast<double>(static_cast<float>(1.0 / n));
  EXPECT_EQ(run.at.score[0], running - 1.0);
  EXPECT_EQ(run.at.score[n - 1], running);
}

// The weight and score steps as they read, restarting every product and the
// single-precision sum at each position: O(n^2).
struct plain_scores {
  std::vector<double> weight, score;
  double score_sum = 0.0, p_treat = 0.0;
};

plain_scores scores_as_described(const plain_ordered& ev, int32_t n, int32_t n1,
                                 const std::string& code) {
  auto d = [&ev](int32_t i) { return ev.event[static_cast<size_t>(i - 1)]; };
  auto z = [&ev](int32_t i) { return ev.treated[static_cast<size_t>(i - 1)]; };
  auto r = [&ev](int32_t i) { return ev.at_risk[static_cast<size_t>(i - 1)]; };
  plain_scores out;
  out.score.assign(static_cast<size_t>(n), 0.0);
  out.weight.assign(static_cast<size_t>(n), 0.0);
  auto w = [&out](int32_t i) -> double& { return out.weight[static_cast<size_t>(i - 1)]; };
  if (code == "lgr") {
    for (int32_t i = 1; i <= n; ++i) w(i) = 1.0;
  } else if (code == "gwl") {
    for (int32_t i = 1; i <= n; ++i) w(i) = 1.0;
    for (int32_t i = 1; i <= n; ++i) {
      for (int32_t j = 1; j <= i; ++j) {
        const double f = ((d(j) * r(j)) / (r(j) + 1)) + (1 - d(j));
        w(i) = f * w(i);
      }
    }
  } else if (code == "ghn") {
    for (int32_t i = 1; i <= n; ++i) w(i) = r(i);
  } else if (code == "twr") {
    for (int32_t i = 1; i <= n; ++i) w(i) = std::sqrt(r(i));
  } else if (code == "flh") {
    for (int32_t i = 1; i <= n; ++i) {
      w(i) = 1.0;
      for (int32_t j = 1; j <= i - 1; ++j) w(i) = (1 - (d(j) / r(j))) * w(i);
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    float c = 0.0f;
    for (int32_t j = 1; j <= i; ++j) {
      const double term = (w(j) * d(j)) / r(j);
      c = static_cast<float>(static_cast<double>(c) + term);
    }
    out.score[static_cast<size_t>(i - 1)] = static_cast<double>(c) - w(i) * d(i);
  }
  double s = 0.0;
  for (int32_t i = 1; i <= n; ++i) s = (z(i) * out.score[static_cast<size_t>(i - 1)]) + s;
  out.score_sum = s;
  out.p_treat = static_cast<double>(n1) / static_cast<double>(n);
  return out;
}

void expect_same_bits(const std::vector<double>& fast, const std::vector<double>& plain,
                      const char* what) {
  ASSERT_EQ(fast.size(), plain.size()) << what;
  for (size_t i = 0; i < fast.size(); ++i) {
    if (bits(fast[i]) != bits(plain[i])) {
      ADD_FAILURE() << what << " differs at position " << i + 1 << ": " << fast[i] << " vs "
                    << plain[i];
      return;
    }
  }
}

// Random samples with many tied times and a shift, so that the order of ties
// and the positions of events vary; the carried products and sum must give
// the transcription's bits everywhere and a
// previous shift's weights and scores must not survive.
TEST(Scores, CarriedProductsAndSumMatchTheRestartedForm) {
  std::mt19937 rng(20240603u);
  const int32_t sizes[] = {1, 2, 3, 7, 12, 13, 40, 101, 300};
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    for (const int32_t n : sizes) {
      for (int round = 0; round < 4; ++round) {
        std::uniform_int_distribution<int> time_value(1, 1 + n / 4);
        std::bernoulli_distribution event(round % 2 == 0 ? 0.7 : 0.3), treated(0.5);
        std::vector<sample_row> rows;
        int32_t n1 = 0;
        for (int32_t i = 0; i < n; ++i) {
          const double group = treated(rng) ? 1.0 : 0.0;
          n1 += group == 1.0 ? 1 : 0;
          rows.push_back({static_cast<double>(time_value(rng)), event(rng) ? 1.0 : 0.0, group});
        }
        const double shift = round < 2 ? 0.0 : std::log(2.0);
        const plain_records records = plain_rows(rows, n1);
        SCOPED_TRACE(std::string(code) + " n = " + std::to_string(n) + " round " +
                     std::to_string(round));
        plain_ordered at(rows.size());
        ASSERT_TRUE(order_by_sort(records.view(), shift, at.ordering()));
        std::fill_n(at.score.begin(), n, 7.0);
        std::fill_n(at.weight.begin(), n, 7.0);
        const score_totals totals = compute_scores({code}, n1, false, at.scoring());
        const plain_scores plain = scores_as_described(at, n, n1, code);
        expect_same_bits(at.weight, plain.weight, "weight");
        expect_same_bits(at.score, plain.score, "score");
        EXPECT_EQ(bits(totals.score_sum), bits(plain.score_sum));
        EXPECT_EQ(bits(totals.p_treat), bits(plain.p_treat));
      }
    }
  }
}

}  // namespace
