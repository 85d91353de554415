// The exact counts against every subset listed one by one with rational sums, on
// samples with ties, repeated censoring-like scores, integer scores and sums that
// tie only as real numbers; both counting methods on the same cases; the lattice
// fallback and its bound; invariants on samples too large to list; refusals.
#include "exact/exact_distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "exact/subset_enumeration.h"

using namespace wlrci::detail;

namespace {

struct sample_case {
  const char* what;
  std::vector<double> score;
  int32_t n1;
  bool table_applies;  // the scores lie on a narrow lattice
};

// Scores as the program forms them at one shift: a single-precision running
// sum of w d / r widened to double, minus w d; censored records (d = 0) between
// two events repeat the same score.
std::vector<double> program_scores(const std::vector<int>& event, bool km_weights) {
  std::vector<double> score;
  float c = 0.0f;
  double km = 1.0;
  const auto n = static_cast<double>(event.size());
  for (size_t i = 0; i < event.size(); ++i) {
    const double d = event[i], r = n - static_cast<double>(i), w = km_weights ? km : 1.0;
    km = (1.0 - d / r) * km;
    c = static_cast<float>(static_cast<double>(c) + (w * d) / r);
    score.push_back(static_cast<double>(c) - w * d);
  }
  return score;
}

// Gehan scores: weight r, so c counts the events so far and a = c - r d.
std::vector<double> gehan_scores(const std::vector<int>& event) {
  std::vector<double> score;
  double c = 0.0;
  for (size_t i = 0; i < event.size(); ++i) {
    const double r = static_cast<double>(event.size() - i);
    c += event[i];
    score.push_back(c - r * event[i]);
  }
  return score;
}

std::vector<double> uniform_scores(int n, double scale, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<double> score(static_cast<size_t>(n));
  for (double& a : score) a = u(random);
  return score;
}

const std::vector<sample_case>& sample_cases() {
  const std::vector<int> events16 = {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0};
  const std::vector<int> events15 = {0, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1};
  static const std::vector<sample_case> cases = {
      {"distinct real scores, n = 16, n1 = 8", uniform_scores(16, 1.0, 7), 8, false},
      {"log-rank scores with censored repeats, n = 16, n1 = 8", program_scores(events16, false), 8,
       false},
      {"Kaplan-Meier weighted scores, n = 15, n1 = 4", program_scores(events15, true), 4, false},
      {"the same, n1 = 11: the complement is counted", program_scores(events15, true), 11, false},
      {"Gehan integer scores, n = 16, n1 = 7", gehan_scores(events16), 7, true},
      {"Gehan integer scores, n = 15, n1 = 10", gehan_scores(events15), 10, true},
      {"scores 10^6 apart in size: sums need more than 64 bits", [] {
         std::vector<double> s = uniform_scores(14, 1e6, 3);
         for (size_t i = 0; i < s.size(); i += 2) s[i] *= 1e-12;
         return s;
       }(), 6, false},
      {"four real values, each repeated (lists with multiplicities)", [] {
         const double pool[] = {0.1, 0.2, 0.3, -0.45};
         std::vector<double> s;
         for (int i = 0; i < 16; ++i) s.push_back(pool[(i * 7 + i / 5) % 4]);
         return s;
       }(), 7, false},
      {"every score equal", std::vector<double>(12, 0.25), 5, true},
      {"one treated record", program_scores(events15, false), 1, false},
      {"all but one treated", gehan_scores(events15), 14, true},
      {"none treated", uniform_scores(9, 1.0, 1), 0, true},
      {"all treated", uniform_scores(9, 1.0, 2), 9, true},
      {"a single record", {0.5}, 1, true},
  };
  return cases;
}

// Treated sets to try: the first n1 records, the last n1, and random ones.
std::vector<std::vector<double>> treated_sets(size_t n, int32_t n1, uint64_t seed) {
  std::vector<std::vector<double>> sets;
  std::vector<double> first(n, 0.0), last(n, 0.0);
  for (int32_t i = 0; i < n1; ++i) {
    first[static_cast<size_t>(i)] = 1.0;
    last[n - 1 - static_cast<size_t>(i)] = 1.0;
  }
  sets.push_back(first);
  sets.push_back(last);
  std::mt19937_64 random(seed);
  for (int k = 0; k < 4; ++k) {
    std::vector<double> t = first;
    std::shuffle(t.begin(), t.end(), random);
    sets.push_back(t);
  }
  return sets;
}

void expect_counts(const exact_value& v, const enumerated_counts& e) {
  ASSERT_TRUE(v.done) << v.refusal.message;
  EXPECT_TRUE(v.count_less == e.less) << static_cast<uint64_t>(v.count_less) << " vs " << e.less;
  EXPECT_TRUE(v.count_equal == e.equal) << static_cast<uint64_t>(v.count_equal) << " vs " << e.equal;
  EXPECT_TRUE(v.count_total == e.total);
  // Within one unit in the last place of the exact ratio (GMP's, truncated).
  EXPECT_LE(std::fabs(v.cdf - e.cdf), 0x1p-52 * e.cdf);
  EXPECT_FALSE(v.lattice);
  EXPECT_EQ(v.bound, 0.0);
}

TEST(ExactMidP, EveryMethodCountsAsEnumerationDoes) {
  uint64_t seed = 1;
  for (const sample_case& c : sample_cases()) {
    SCOPED_TRACE(c.what);
    const auto n = static_cast<int32_t>(c.score.size());
    for (const std::vector<double>& treated : treated_sets(c.score.size(), c.n1, ++seed)) {
      const enumerated_counts e = enumerate_subsets(c.score, treated);
      for (const exact_method m :
           {exact_method::automatic, exact_method::meet_in_middle, exact_method::sum_table}) {
        SCOPED_TRACE(static_cast<int>(m));
        const exact_value v = exact_mid_p(c.score.data(), treated.data(), n, c.n1, m);
        if (m == exact_method::sum_table && !c.table_applies) {
          EXPECT_FALSE(v.done);
          EXPECT_EQ(v.refusal.reason, wlrci::failure::scores_too_wide) << v.refusal.message;
          continue;
        }
        expect_counts(v, e);
        if (m != exact_method::automatic) {
          EXPECT_EQ(v.method, m);
        }
      }
    }
  }
}

TEST(ExactMidP, SumsEqualAsRealsCountAsEqual) {
  // (0.1 + 0.2) + 0.3 and (0.3 + 0.2) + 0.1 differ in double arithmetic but add
  // the same three doubles; picking one 0.1, one 0.2 and one 0.3 from the two
  // copies of each gives 2 * 2 * 2 = 8 of the C(6, 3) = 20 subsets with the
  // observed sum, and no other three of these doubles add to it exactly.
  const std::vector<double> score = {0.1, 0.2, 0.3, 0.3, 0.2, 0.1};
  ASSERT_NE((score[0] + score[1]) + score[2], (score[3] + score[4]) + score[5]);
  const std::vector<double> treated = {1, 1, 1, 0, 0, 0};
  const enumerated_counts e = enumerate_subsets(score, treated);
  EXPECT_EQ(e.equal, 8u);
  for (const exact_method m : {exact_method::meet_in_middle, exact_method::automatic}) {
    const exact_value v = exact_mid_p(score.data(), treated.data(), 6, 3, m);
    expect_counts(v, e);
    EXPECT_EQ(v.p_equal, 8.0 / 20.0);
  }
  // The treated set whose sum is the other rounding sees the same 8 ties.
  const std::vector<double> other = {0, 0, 0, 1, 1, 1};
  EXPECT_TRUE(exact_mid_p(score.data(), other.data(), 6, 3).count_equal == 8);
}

TEST(ExactMidP, LatticeFallbackReportsItselfAndBoundsTheChange) {
  // 1 beside 2^-120 spans 121 bits: the step is 2^-99 and 2^-120 rounds to 0,
  // tying the treated 2^-120 with the 0. Unrounded: P(T < S) = 1/4 (the 0) and
  // P(T = S) = 1/4, F = 3/8; rounded: P(T = S) = 2/4, F = 1/4. Subsets within
  // n1 = 1 step of S: 0 and 2^-120, so the bound is 1/2.
  const std::vector<double> score = {1.0, 0x1p-120, 0.0, 0.5};
  const std::vector<double> treated = {0, 1, 0, 0};
  const exact_value v = exact_mid_p(score.data(), treated.data(), 4, 1);
  ASSERT_TRUE(v.done);
  EXPECT_TRUE(v.lattice);
  EXPECT_EQ(v.lattice_step, 0x1p-99);
  EXPECT_EQ(v.cdf, 0.25);
  EXPECT_EQ(v.bound, 0.5);
  EXPECT_EQ(enumerate_subsets(score, treated).cdf, 0.375);

  // Over many treated sets the unrounded F is always within the bound.
  std::vector<double> wide = uniform_scores(12, 1.0, 11);
  for (size_t i = 0; i < wide.size(); i += 3) wide[i] = std::ldexp(wide[i], -60);
  for (const std::vector<double>& t : treated_sets(wide.size(), 5, 5)) {
    const exact_value w = exact_mid_p(wide.data(), t.data(), 12, 5);
    ASSERT_TRUE(w.done && w.lattice);
    EXPECT_LE(std::fabs(w.cdf - enumerate_subsets(wide, t).cdf), w.bound + 1e-15);
  }
}

// Samples too large to list: the complement's F is 1 - F in exact counts, and on
// integer scores both methods give the same counts.
TEST(ExactMidP, ComplementAndMethodAgreementBeyondEnumeration) {
  std::mt19937_64 random(99);
  std::bernoulli_distribution event(0.7);
  for (const int32_t n : {30, 40}) {
    std::vector<int> d(static_cast<size_t>(n));
    for (int& x : d) x = event(random);
    const std::vector<double> real = program_scores(d, true), gehan = gehan_scores(d);
    for (const std::vector<double>& t : treated_sets(static_cast<size_t>(n), n / 2 - 1, n)) {
      std::vector<double> c(t.size());
      for (size_t i = 0; i < t.size(); ++i) c[i] = 1.0 - t[i];
      const exact_value f = exact_mid_p(real.data(), t.data(), n, n / 2 - 1);
      const exact_value g = exact_mid_p(real.data(), c.data(), n, n - n / 2 + 1);
      ASSERT_TRUE(f.done && g.done);
      EXPECT_TRUE(g.count_less == f.count_total - f.count_less - f.count_equal);
      EXPECT_TRUE(g.count_equal == f.count_equal);

      const exact_value by_lists =
          exact_mid_p(gehan.data(), t.data(), n, n / 2 - 1, exact_method::meet_in_middle);
      const exact_value by_table =
          exact_mid_p(gehan.data(), t.data(), n, n / 2 - 1, exact_method::sum_table);
      ASSERT_TRUE(by_lists.done && by_table.done);
      EXPECT_TRUE(by_lists.count_less == by_table.count_less);
      EXPECT_TRUE(by_lists.count_equal == by_table.count_equal);
      EXPECT_TRUE(by_lists.count_total == by_table.count_total);
    }
  }
}

TEST(ExactMidP, SizeLimit) {
  for (int32_t n1 = 0; n1 <= exact_n_for_any_group; ++n1) {
    EXPECT_TRUE(exact_within_limit(exact_n_for_any_group, n1)) << n1;
  }
  struct limit_case {
    int32_t n, n1;
    bool within;
  };
  const limit_case cases[] = {
      {49, 24, false}, {49, 3, true}, {100, 3, true}, {100, 97, true}, {100, 10, false},
      {10000, 1, true}, {10000, 2, false}, {10001, 1, true}, {(1 << 26) + 1, 1, false}, {0, 0, false}, {10, 11, false},
      {10, -1, false},
  };
  for (const limit_case& c : cases) EXPECT_EQ(exact_within_limit(c.n, c.n1), c.within) << c.n << " " << c.n1;

  // Over the limit: refused with the reason; integer scores still go by the table.
  const int32_t n = 60;
  std::vector<double> treated(n, 0.0);
  for (int32_t i = 0; i < n; i += 2) treated[static_cast<size_t>(i)] = 1.0;
  const std::vector<double> real = uniform_scores(n, 1.0, 4);
  const exact_value refused = exact_mid_p(real.data(), treated.data(), n, n / 2);
  EXPECT_FALSE(refused.done);
  EXPECT_EQ(refused.refusal.reason, wlrci::failure::beyond_reach);
  EXPECT_NE(refused.refusal.message.find("over the limits"), std::string::npos) << refused.refusal.message;
  std::vector<double> integer(n);
  for (int32_t i = 0; i < n; ++i) integer[static_cast<size_t>(i)] = (i * 7) % 11 - 5;
  const exact_value tabled = exact_mid_p(integer.data(), treated.data(), n, n / 2);
  ASSERT_TRUE(tabled.done) << tabled.refusal.message;
  EXPECT_EQ(tabled.method, exact_method::sum_table);
}

TEST(ExactMidP, Refusals) {
  const double score[] = {1.0, 2.0, 3.0};
  const double nan_score[] = {1.0, std::nan(""), 3.0};
  const double one[] = {1, 0, 0}, half[] = {1, 0.5, 0};
  struct refusal_case {
    const char* what;
    const double *score, *treated;
    int32_t n, n1;
    const char* reason;
  };
  const refusal_case cases[] = {
      {"flags count 1, n1 says 2", score, one, 3, 2, "flagged treated"},
      {"a flag of 0.5", score, half, 3, 1, "neither 0 nor 1"},
      {"a NaN score", nan_score, one, 3, 1, "not finite"},
      {"n1 above n", score, one, 3, 4, "not a sample"},
      {"no records", score, one, 0, 0, "not a sample"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    const exact_value v = exact_mid_p(c.score, c.treated, c.n, c.n1);
    EXPECT_FALSE(v.done);
    EXPECT_NE(v.refusal.message.find(c.reason), std::string::npos) << v.refusal.message;
    EXPECT_EQ(v.refusal.reason, c.reason == std::string("not finite") ? wlrci::failure::scores_not_finite
                                                                      : wlrci::failure::bad_input);
  }
}

}  // namespace
