// The precise ends, the hull and its gaps, the level and the alternative,
// against the function evaluated independently: a method's value at shift d is
// its value at shift 0 of the data with every treated time multiplied by e^d
// (the library's p-value path on other data), and between two neighbouring
// change points (control log time - treated log time, within a stratum) the
// value is constant, so one evaluation per stretch gives the whole function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "wlrci.h"

namespace {

using wlrci::method;

struct sample {
  wlrci::observations data;
};

// Times on a coarse lattice (many ties), a third censored, both groups in each stratum.
wlrci::observations random_sample(std::mt19937_64& random, int n, int strata) {
  wlrci::observations d;
  for (int i = 0; i < n; ++i) {
    const int stratum = strata > 1 ? i % strata : 0;
    d.time.push_back(0.5 * static_cast<double>(1 + random() % 9));
    d.status.push_back(random() % 3 == 0 ? 0.0 : 1.0);
    d.group.push_back(i / std::max(strata, 1) < 2 ? static_cast<double>(i / std::max(strata, 1) % 2)
                                                   : static_cast<double>(random() % 2));
    if (strata > 1) d.stratum.push_back(stratum);
  }
  return d;
}

wlrci::options plain_options(const char* code, bool exact) {
  wlrci::options o;
  o.test = code;
  o.threads = 1;
  o.exact = exact ? wlrci::exact_use::always : wlrci::exact_use::never;
  return o;
}

// Every change point of the sample, ascending, those within 1e-9 as one.
std::vector<double> change_points(const wlrci::observations& d) {
  std::vector<double> points;
  for (size_t i = 0; i < d.time.size(); ++i) {
    for (size_t j = 0; j < d.time.size(); ++j) {
      const bool same_stratum = d.stratum.empty() || d.stratum[i] == d.stratum[j];
      if (d.group[i] == 1.0 && d.group[j] == 0.0 && same_stratum) {
        points.push_back(std::log(d.time[j]) - std::log(d.time[i]));
      }
    }
  }
  std::sort(points.begin(), points.end());
  std::vector<double> kept;
  for (const double p : points) {
    if (kept.empty() || p - kept.back() > 1e-9) kept.push_back(p);
  }
  return kept;
}

// The method's value at shift d, from the p-value path at shift 0 of moved data.
std::optional<double> value_at(const wlrci::observations& d, const wlrci::options& o, method m, double shift) {
  wlrci::observations moved = d;
  for (size_t i = 0; i < moved.time.size(); ++i) {
    if (moved.group[i] == 1.0) moved.time[i] *= std::exp(shift);
  }
  const wlrci::result r = wlrci::analyse(moved, o);
  return r.methods[static_cast<int>(m)].cdf_at_zero;
}

struct brute_ends {
  bool to_open = false, from_open = false, any = false;
  double to = 0.0, from = 0.0;
  std::optional<double> to_cdf, from_cdf;
};

// The hull of the stretches not rejected: its lowest stretch's lower change point
// and its highest stretch's upper one (open where that stretch is unbounded).
brute_ends brute_force(const wlrci::observations& d, const wlrci::options& o, method m, double lower, double upper) {
  const std::vector<double> p = change_points(d);
  const size_t stretches = p.size() + 1;
  brute_ends ends;
  for (size_t j = 0; j < stretches; ++j) {
    const double at = j == 0 ? p.front() - 1.0 : j == p.size() ? p.back() + 1.0 : (p[j - 1] + p[j]) / 2.0;
    const std::optional<double> v = value_at(d, o, m, at);
    if (v && (*v < lower || *v > upper)) continue;
    if (!ends.any) {
      ends.any = true;
      ends.to_open = j == 0;
      if (j > 0) ends.to = p[j - 1];
      ends.to_cdf = v;
    }
    ends.from_open = j == p.size();
    if (j < p.size()) ends.from = p[j];
    ends.from_cdf = v;
  }
  return ends;
}

void expect_same_ends(const wlrci::method_result& r, const brute_ends& b, const std::string& where) {
  const wlrci::interval& i = r.precise;
  ASSERT_TRUE(b.any) << where;
  if (b.to_open) {
    EXPECT_EQ(i.to.kind, wlrci::side_kind::open) << where;
  } else {
    ASSERT_EQ(i.to.kind, wlrci::side_kind::crossing) << where;
    EXPECT_NEAR(i.to.shift, b.to, 1e-9) << where;
    ASSERT_TRUE(i.to.cdf.has_value() == b.to_cdf.has_value()) << where;
    if (b.to_cdf) {
      EXPECT_NEAR(*i.to.cdf, *b.to_cdf, 1e-12) << where;
    }
  }
  if (b.from_open) {
    EXPECT_EQ(i.from.kind, wlrci::side_kind::open) << where;
  } else {
    ASSERT_EQ(i.from.kind, wlrci::side_kind::crossing) << where;
    EXPECT_NEAR(i.from.shift, b.from, 1e-9) << where;
    if (b.from_cdf && i.from.cdf) {
      EXPECT_NEAR(*i.from.cdf, *b.from_cdf, 1e-12) << where;
    }
  }
  // Each precise end lies within its grid step: between the conservative and the regular end.
  for (const auto& [precise, conservative, regular] :
       {std::tuple{i.to, r.conservative.to, r.regular.to}, std::tuple{i.from, r.conservative.from, r.regular.from}}) {
    if (precise.kind != wlrci::side_kind::crossing) continue;
    EXPECT_GE(precise.shift, std::min(conservative.shift, regular.shift)) << where;
    EXPECT_LE(precise.shift, std::max(conservative.shift, regular.shift)) << where;
  }
}

TEST(PreciseEnds, AreTheBruteForceChangePointsForEveryCodeWithAndWithoutStrata) {
  std::mt19937_64 random(11);
  const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};
  int compared = 0;
  for (int trial = 0; trial < 10; ++trial) {
    const int strata = trial % 2 == 0 ? 1 : 2;
    const wlrci::observations d = random_sample(random, 9 + trial % 3, strata);
    const char* code = codes[trial % 5];
    const wlrci::options o = plain_options(code, true);
    const wlrci::result r = wlrci::analyse(d, o);
    if (!r.finished()) continue;
    for (const method m : {method::normal, method::saddlepoint, method::exact}) {
      const wlrci::method_result& mr = r.methods[static_cast<int>(m)];
      if (!mr.has_interval() || !mr.gaps.empty()) continue;
      const std::string where = std::string(code) + " trial " + std::to_string(trial) + " " + method_name(m);
      expect_same_ends(mr, brute_force(d, o, m, 0.025, 0.975), where);
      ++compared;
    }
  }
  EXPECT_GE(compared, 20) << compared;
  std::printf("compared %d\n", compared);
}

TEST(PreciseEnds, FollowTheLevelAndNestAndTheOneSidedBoundIsAtItsLevel) {
  std::mt19937_64 random(5);
  const wlrci::observations d = random_sample(random, 12, 1);
  wlrci::options o = plain_options("lgr", true);
  o.level = 0.9;
  const wlrci::result at_90 = wlrci::analyse(d, o);
  o.level = 0.99;
  const wlrci::result at_99 = wlrci::analyse(d, o);
  for (const method m : {method::normal, method::saddlepoint, method::exact}) {
    const int k = static_cast<int>(m);
    const std::string where = method_name(m);
    expect_same_ends(at_90.methods[k], brute_force(d, o, m, 0.05, 0.95), where + " 0.9");
    expect_same_ends(at_99.methods[k], brute_force(d, o, m, 0.005, 0.995), where + " 0.99");
    for (const bool precise : {true, false}) {
      const wlrci::interval& wide = precise ? at_99.methods[k].precise : at_99.methods[k].regular;
      const wlrci::interval& narrow = precise ? at_90.methods[k].precise : at_90.methods[k].regular;
      EXPECT_LE(wide.to.shift, narrow.to.shift) << where;
      EXPECT_GE(wide.from.shift, narrow.from.shift) << where;
    }
  }
  // One-sided at 0.9: "less" bounds the time ratio from above where F = 0.1,
  // "greater" from below where F = 0.9; the other side open.
  o.level = 0.9;
  o.alternative = wlrci::alternative_kind::less;
  const wlrci::result less = wlrci::analyse(d, o);
  o.alternative = wlrci::alternative_kind::greater;
  const wlrci::result greater = wlrci::analyse(d, o);
  for (const method m : {method::normal, method::saddlepoint, method::exact}) {
    const int k = static_cast<int>(m);
    const std::string where = method_name(m);
    EXPECT_EQ(less.methods[k].precise.from.kind, wlrci::side_kind::open) << where;
    EXPECT_EQ(greater.methods[k].precise.to.kind, wlrci::side_kind::open) << where;
    const brute_ends low = brute_force(d, o, m, 0.1, INFINITY), high = brute_force(d, o, m, -INFINITY, 0.9);
    EXPECT_NEAR(less.methods[k].precise.to.shift, low.to, 1e-9) << where;
    EXPECT_NEAR(greater.methods[k].precise.from.shift, high.from, 1e-9) << where;
  }
}

// Five against five, flh: the exact function rises above 0.975 near shift 0.75
// and falls back to 0.9742 beyond, where the order is fixed. The shifts not
// rejected are the hull with one gap, open below; shift 0 (p = 0.4365) inside.
TEST(Hull, AFunctionThatCrossesTheLevelTwiceGivesTheHullItsGapAndAConsistentPValue) {
  wlrci::observations d;
  const double rows[][3] = {{18, 0, 1}, {35, 1, 1}, {20, 1, 1}, {16, 0, 1}, {21, 0, 1},
                            {32, 1, 0}, {40, 0, 0}, {31, 0, 0}, {28, 1, 0}, {37, 1, 0}};
  for (const auto& row : rows) {
    d.time.push_back(row[0]);
    d.status.push_back(row[1]);
    d.group.push_back(row[2]);
  }
  const wlrci::options o = plain_options("flh", true);
  const wlrci::result r = wlrci::analyse(d, o);
  const wlrci::method_result& exact = r.methods[static_cast<int>(method::exact)];
  ASSERT_TRUE(exact.computed);
  ASSERT_EQ(exact.gaps.size(), 1u);
  const wlrci::interval_gap& gap = exact.gaps[0];
  for (const wlrci::interval* i : {&exact.precise, &exact.conservative, &exact.regular}) {
    EXPECT_EQ(i->from.kind, wlrci::side_kind::open);
  }
  // Independently: rejected inside the gap, not rejected beyond it.
  EXPECT_GT(*value_at(d, o, method::exact, (gap.low_shift + gap.high_shift) / 2.0), 0.975);
  EXPECT_LE(*value_at(d, o, method::exact, gap.high_shift + 0.2), 0.975);
  EXPECT_LE(*value_at(d, o, method::exact, gap.low_shift - 0.2), 0.975);
  EXPECT_NEAR(*exact.p_value, 0.4365, 1e-4);
  EXPECT_LT(exact.precise.to.shift, 0.0);
  EXPECT_GT(gap.low_shift, 0.0);
}

TEST(Alternative, NormalPValuesOfTheTwoSidesSumToOneAndTwiceTheSmallerIsTheTwoSided) {
  std::mt19937_64 random(3);
  for (int trial = 0; trial < 8; ++trial) {
    const wlrci::observations d = random_sample(random, 15 + trial, trial % 2 + 1);
    wlrci::options o = plain_options("lgr", false);
    std::optional<double> p[3];
    const wlrci::alternative_kind sides[] = {wlrci::alternative_kind::two_sided, wlrci::alternative_kind::less,
                                             wlrci::alternative_kind::greater};
    for (int s = 0; s < 3; ++s) {
      o.alternative = sides[s];
      p[s] = wlrci::analyse(d, o).methods[0].p_value;
    }
    ASSERT_TRUE(p[0] && p[1] && p[2]);
    // The normal law is continuous: P(less) + P(greater) = 1, each tail computed directly.
    EXPECT_NEAR(*p[1] + *p[2], 1.0, 1e-14);
    EXPECT_NEAR(*p[0], std::min(1.0, 2.0 * std::min(*p[1], *p[2])), 1e-15);
  }
}

}  // namespace
