// The cumulant function at the null point, the Newton solver's return rule
// against a transcription of its iteration, the refusal of a zero t_hat, the
// two orientations of the tail, and one case for every way an approximation
// can be unavailable at a shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "numlib/normal_cdf.h"
#include "saddlepoint/cgf.h"
#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "search/evaluate_shift.h"
#include "support/plain_sample.h"
#include "support/sample_fixture.h"

using namespace wlrci::detail;

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// A sample scored at a shift (plain arrays, up to the normal approximation),
// with the solver's state as the tail reads it.
struct scored {
  int32_t n = 0, n1 = 0;
  scored_sample s;
  double score_sum = 0.0, p_treat = 0.0;
  saddlepoint_solution hat;
  std::vector<double> kept;
  std::span<const double> score() const { return s.at.score; }
  void solve() { hat = solve_saddlepoint(score(), n1, score_sum, p_treat, kept); }
  tail_outcome tail(orientation side) const {
    return tail_at(score(), n1, score_sum, hat, kept, side, false, s.z, s.variance);
  }
};

scored make_scored(scored_sample s, int32_t n1) {
  scored out;
  out.n = static_cast<int32_t>(s.at.size());
  out.n1 = n1;
  out.score_sum = s.totals.score_sum;
  out.p_treat = s.totals.p_treat;
  out.kept.assign(s.at.size(), 0.0);
  out.s = std::move(s);
  return out;
}

scored scored_run(const std::vector<sample_row>& rows, int32_t n1, const char* code, double shift) {
  return make_scored(classic_scored(rows, n1, code, shift), n1);
}

// The rest of an evaluation, as the search runs it: solved, then the tail.
tail_outcome solved_tail(scored& run, orientation side) {
  run.solve();
  return run.tail(side);
}

// Scores set by hand (no variance: the normal member is unavailable).
scored run_with_scores(const std::vector<double>& scores, int32_t n1) {
  const auto n = scores.size();
  scored run = make_scored({ordered_positions(std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
                                              std::vector<double>(n, 1.0), std::vector<double>(n, 0.0)),
                            {}, 0.0, 0.0},
                           n1);
  run.s.at.score = scores;
  run.p_treat = static_cast<double>(n1) / static_cast<double>(n);
  return run;
}

// The n1 smallest scores added smallest first, and the n1 largest largest first.
struct support {
  double min, max;
};
support support_of(const scored& run) {
  std::vector<double> sorted(run.score().begin(), run.score().end());
  std::sort(sorted.begin(), sorted.end());
  double low = 0.0, high = 0.0;
  for (int32_t i = 0; i < run.n1; ++i) {
    low = low + sorted[static_cast<size_t>(i)];
    high = high + sorted[sorted.size() - 1 - static_cast<size_t>(i)];
  }
  return {low, high};
}

const std::vector<sample_row> six_records = {{5, 1, 0}, {5, 0, 1}, {3, 1, 1},
                                             {5, 0, 0}, {2, 1, 0}, {5, 1, 1}};
const std::vector<sample_row> ten_records = {{5, 1, 0}, {5, 0, 1}, {3, 1, 1}, {5, 0, 0}, {2, 1, 0},
                                             {5, 1, 1}, {1, 1, 1}, {4, 1, 0}, {7, 0, 1}, {6, 1, 0}};

TEST(Cgf, NullPointValuesAndClosedForms) {
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    for (const int32_t n1 : {1, 3, 4, 7, 9}) {
      SCOPED_TRACE(std::string(code) + " n1 = " + std::to_string(n1));
      const scored run = scored_run(ten_records, n1, code, 0.3);
      const std::span<const double> a = run.score();
      const double p = run.p_treat;
      double sum_a = 0.0, sum_a2 = 0.0;
      for (int32_t i = 0; i < run.n; ++i) {
        sum_a += a[i];
        sum_a2 += a[i] * a[i];
      }
      // each term is log(p + (1 - p)) = log 1
      EXPECT_EQ(bits(cgf(a, p, 0.0, 0.0)), bits(0.0));
      EXPECT_EQ(bits(cgf_at_null(run.n, p)), bits(cgf(a, p, 0.0, 0.0)));
      const double pq = p * (1.0 - p);
      EXPECT_NEAR(cgf_ss(a, p, 0.0, 0.0), run.n * pq, 1e-14 * run.n * pq);
      EXPECT_EQ(bits(cgf_ss_at_null(run.n, p)), bits(cgf_ss(a, p, 0.0, 0.0)));
      EXPECT_NEAR(cgf_tt(a, p, 0.0, 0.0), pq * sum_a2, 1e-14 * pq * sum_a2);
      EXPECT_NEAR(cgf_st(a, p, 0.0, 0.0), pq * sum_a, 1e-14 * pq * sum_a2);
    }
  }
}

TEST(Cgf, HessianDeterminantIsNeverNegative) {
  const scored run = scored_run(ten_records, 5, "gwl", 0.0);
  const std::span<const double> a = run.score();
  const double p = run.p_treat;
  for (const double s : {-3.0, -0.2, 0.0, 0.4, 2.0}) {
    for (const double t : {-4.0, -0.5, 0.0, 0.25, 3.0}) {
      const double ss = cgf_ss(a, p, s, t), tt = cgf_tt(a, p, s, t), st = cgf_st(a, p, s, t);
      const double det = hessian_det(a, p, s, t);
      EXPECT_GE(det, 0.0);
      EXPECT_EQ(det, std::fabs(ss * tt - st * st)) << "s = " << s << ", t = " << t;
    }
  }
  // Equal scores make the determinant vanish; rounding leaves it slightly negative here.
  const std::vector<double> equal = {0.1, 0.1, 0.1, 0.1};
  const double ss = cgf_ss(equal, 0.5, 0.0, -0.7), tt = cgf_tt(equal, 0.5, 0.0, -0.7),
               st = cgf_st(equal, 0.5, 0.0, -0.7);
  const double raw = ss * tt - st * st;
  ASSERT_LT(raw, 0.0);
  EXPECT_EQ(hessian_det(equal, 0.5, 0.0, -0.7), -raw);
}

// The iteration as it reads: every sum in its own pass over the positions.
struct point {
  double s, t;
};

point newton_step_as_described(std::span<const double> score, int32_t n, int32_t n1, double S, double p,
                               point x) {
  const double c = (1.0 - p) / p;
  auto e = [&](int32_t i) { return std::exp(score[i] * x.t + x.s); };
  auto a = [&](int32_t i) { return score[i]; };
  double g1 = 0.0, g2 = 0.0, ss = 0.0, tt = 0.0, st = 0.0;
  for (int32_t i = 0; i < n; ++i) g1 = g1 + e(i) / (e(i) + c);
  g1 = g1 - n1;
  for (int32_t i = 0; i < n; ++i) g2 = g2 + (a(i) * e(i)) / (e(i) + c);
  g2 = g2 - S;
  for (int32_t i = 0; i < n; ++i) ss = ss + e(i) / ((e(i) + c) * (e(i) + c));
  for (int32_t i = 0; i < n; ++i) tt = tt + (e(i) * (a(i) * a(i))) / ((e(i) + c) * (e(i) + c));
  for (int32_t i = 0; i < n; ++i) st = st + (e(i) * a(i)) / ((e(i) + c) * (e(i) + c));
  const double h_ss = ((1.0 - p) * ss) / p, h_tt = ((1.0 - p) * tt) / p,
               h_st = ((1.0 - p) * st) / p;
  const double d = std::fabs(h_tt * h_ss - h_st * h_st);
  const double m11 = h_tt / d, m12 = -(h_st / d), m21 = -(h_st / d), m22 = h_ss / d;
  const double d_s = g1 * m11 + g2 * m12;
  const double d_t = g1 * m21 + g2 * m22;
  return {x.s - d_s, x.t - d_t};
}

bool below_tolerance(point from, point to) {
  return std::fabs(to.s - from.s) < 1e-08 && std::fabs(to.t - from.t) < 1e-08;
}

// The points visited from (0, 0); the last one is the point returned.
std::vector<point> newton_path_as_described(const scored& run) {
  std::vector<point> path = {{0.0, 0.0}};
  for (int iteration = 1; iteration <= 200; ++iteration) {
    const point next =
        newton_step_as_described(run.score(), run.n, run.n1, run.score_sum, run.p_treat, path.back());
    if (below_tolerance(path.back(), next)) break;
    path.push_back(next);
  }
  return path;
}

struct solve_case {
  const char* what;
  std::vector<sample_row> rows;
  int32_t n1;
  const char* code;
  double shift;
};

const std::vector<solve_case>& converging_cases() {
  static const std::vector<solve_case> cases = {
      {"six records, lgr", six_records, 3, "lgr", 0.0},
      {"six records, twr, shifted up", six_records, 3, "twr", 1.0},
      {"ten records, gwl, shifted down", ten_records, 5, "gwl", -0.6},
      {"ten records, flh", ten_records, 5, "flh", 0.2},
      {"ten records, ghn, large scores", ten_records, 5, "ghn", 0.9},
  };
  return cases;
}

// On convergence the solver returns the iterate the final sub-tolerance step
// was computed from; the candidate of that step is discarded.
TEST(SolveSaddlepoint, ReturnsThePointBeforeTheLastStep) {
  for (const solve_case& c : converging_cases()) {
    SCOPED_TRACE(c.what);
    scored run = scored_run(c.rows, c.n1, c.code, c.shift);
    const std::vector<point> path = newton_path_as_described(run);
    ASSERT_GE(path.size(), 3u);
    ASSERT_LT(path.size(), 201u);

    run.solve();
    const saddlepoint_solution& ev = run.hat;
    ASSERT_FALSE(ev.failed);
    EXPECT_EQ(bits(ev.s_hat), bits(path.back().s));
    EXPECT_EQ(bits(ev.t_hat), bits(path.back().t));
    EXPECT_EQ(ev.iterations, static_cast<int32_t>(path.size()));

    const point returned = {ev.s_hat, ev.t_hat};
    const point candidate =
        newton_step_as_described(run.score(), run.n, run.n1, run.score_sum, run.p_treat, returned);
    EXPECT_TRUE(below_tolerance(returned, candidate));
    EXPECT_TRUE(bits(candidate.s) != bits(returned.s) || bits(candidate.t) != bits(returned.t))
        << "the discarded candidate should differ from the point returned";
    const point previous = path[path.size() - 2];
    EXPECT_FALSE(below_tolerance(previous, returned));
  }
}

// The score sum falls short of the largest sum two scores can give by about
// 2e-8 (a score that is 0 in exact arithmetic keeps a single-precision
// remainder), so the saddlepoint lies far out and 200 iterations do not reach
// it. The candidate of the 200th iteration comes back without any sign.
TEST(SolveSaddlepoint, ReturnsTheTwoHundredthCandidateSilently) {
  scored run = scored_run({{2, 0, 1}, {3, 1, 0}, {2, 1, 0}, {3, 0, 1}}, 2, "flh", 0.0);
  const support edge = support_of(run);
  ASSERT_GT(edge.max - run.score_sum, 0.0);
  ASSERT_LT(edge.max - run.score_sum, 1e-7);
  const std::vector<point> path = newton_path_as_described(run);
  ASSERT_EQ(path.size(), 201u);
  run.solve();
  const saddlepoint_solution& ev = run.hat;
  EXPECT_FALSE(ev.failed);
  EXPECT_EQ(ev.iterations, 200);
  EXPECT_EQ(bits(ev.s_hat), bits(path.back().s));
  EXPECT_EQ(bits(ev.t_hat), bits(path.back().t));
}

// Times 1..4, all events, treated at times 1 and 4: the ghn scores are the
// integers -3, -1, 1, 3, the score sum is 0 and equals its null mean p * sum a
// exactly, so the first step is exactly zero.
const std::vector<sample_row> balanced_records = {{1, 1, 1}, {2, 1, 0}, {3, 1, 0}, {4, 1, 1}};

TEST(SolveSaddlepoint, StaysAtTheNullPointWhenTheFirstStepIsBelowTolerance) {
  scored run = scored_run(balanced_records, 2, "ghn", 0.0);
  ASSERT_EQ(std::vector<double>(run.score().begin(), run.score().end()), (std::vector<double>{-3, -1, 1, 3}));
  ASSERT_EQ(run.score_sum, 0.0);
  struct target_case {
    double score_sum;
    bool stays;
  };
  // From (0, 0) the candidate moves t by S * H_ss / D = S / 5 here, and s by 0.
  const target_case cases[] = {{0.0, true}, {4.9e-8, true}, {-4.9e-8, true}, {5.1e-8, false}};
  for (const target_case& c : cases) {
    run.score_sum = c.score_sum;
    run.solve();
    const saddlepoint_solution& ev = run.hat;
    EXPECT_FALSE(ev.failed);
    if (c.stays) {
      EXPECT_EQ(bits(ev.s_hat), bits(0.0)) << "S = " << c.score_sum;
      EXPECT_EQ(bits(ev.t_hat), bits(0.0)) << "S = " << c.score_sum;
      EXPECT_EQ(ev.iterations, 1);
    } else {
      EXPECT_NE(ev.t_hat, 0.0) << "S = " << c.score_sum;
    }
  }
}

TEST(SaddleTail, RefusesAZeroTHat) {
  for (const orientation side : {orientation::upper_tail, orientation::distribution_function}) {
    scored run = scored_run(balanced_records, 2, "ghn", 0.0);
    const tail_outcome out = solved_tail(run, side);
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.tails.saddle.why, unavailable_reason::t_hat_zero);
    // the normal member is still defined: z = 0
    EXPECT_TRUE(out.tails.normal.available());
    EXPECT_EQ(out.tails.normal.value, 0.5);
  }
  run_context run = sample_run(balanced_records, 2, "ghn");
  evaluation ev = workspace_for(run);
  EXPECT_EQ(evaluate_shift_coarse(run, ev, 0.0).verdict, shift_verdict::refused);
  EXPECT_EQ(evaluate_shift_fine(run, ev, 0.0).verdict, shift_verdict::refused);

  // -0 counts as 0
  scored by_hand = scored_run(ten_records, 5, "lgr", 0.0);
  by_hand.hat.s_hat = 0.25;
  by_hand.hat.t_hat = -0.0;
  const tail_outcome out = by_hand.tail(orientation::upper_tail);
  EXPECT_TRUE(out.refused);
  EXPECT_EQ(out.tails.saddle.why, unavailable_reason::t_hat_zero);
}

TEST(SaddleTail, UpperTailAndDistributionFunctionAddToOne) {
  int checked = 0;
  for (const solve_case& c : converging_cases()) {
    SCOPED_TRACE(c.what);
    scored upper_run = scored_run(c.rows, c.n1, c.code, c.shift);
    scored cdf_run = scored_run(c.rows, c.n1, c.code, c.shift);
    const tail_outcome upper = solved_tail(upper_run, orientation::upper_tail);
    const tail_outcome cdf = solved_tail(cdf_run, orientation::distribution_function);
    ASSERT_FALSE(upper.refused || cdf.refused);
    ASSERT_TRUE(upper.tails.normal.available() && cdf.tails.normal.available());
    EXPECT_NEAR(upper.tails.normal.value + cdf.tails.normal.value, 1.0, 2 * DBL_EPSILON);
    if (upper.tails.saddle.available()) {
      ASSERT_TRUE(cdf.tails.saddle.available());
      EXPECT_NEAR(upper.tails.saddle.value + cdf.tails.saddle.value, 1.0, 4 * DBL_EPSILON);
      ++checked;
    }
  }
  EXPECT_GE(checked, 4);
}

// The tail's steps written out with the cumulant functions evaluated afresh:
// an available value is these bits, whatever the tail reuses from the solver.
struct plain_tail {
  double w, u, upper, cdf;
};

plain_tail tail_as_described(const scored& run, double pi) {
  const saddlepoint_solution& ev = run.hat;
  const std::span<const double> a = run.score();
  const double p = run.p_treat;
  const double n1 = run.n1, s_tilde = 0.0;
  const double sgn = ev.t_hat >= 0.0 ? 1.0 : -1.0;
  const double k0 = cgf(a, p, s_tilde, 0.0) - n1 * s_tilde;
  const double k1 = (cgf(a, p, ev.s_hat, ev.t_hat) - ev.s_hat * n1) - ev.t_hat * run.score_sum;
  const double w = std::sqrt((k0 - k1) * 2.0) * sgn;
  const double u =
      std::sqrt(hessian_det(a, p, ev.s_hat, ev.t_hat) / std::fabs(cgf_ss(a, p, s_tilde, 0.0))) *
      ev.t_hat;
  const double phi = std::exp(-std::pow(w, 2.0) / 2.0) * std::pow(pi * 2.0, -0.5);
  return {w, u, (1.0 - DNORDF(w)) - phi * (1.0 / w - 1.0 / u),
          DNORDF(w) + phi * (1.0 / w - 1.0 / u)};
}

TEST(SaddleTail, AvailableValuesFollowTheStepsBitForBit) {
  bool pi_shows = false;
  for (const solve_case& c : converging_cases()) {
    SCOPED_TRACE(c.what);
    for (const orientation side : {orientation::upper_tail, orientation::distribution_function}) {
      scored run = scored_run(c.rows, c.n1, c.code, c.shift);
      const tail_outcome out = solved_tail(run, side);
      if (!out.tails.saddle.available()) continue;
      const plain_tail plain = tail_as_described(run, 3.141592654);
      const bool upper = side == orientation::upper_tail;
      EXPECT_EQ(bits(out.w), bits(plain.w));
      EXPECT_EQ(bits(out.u), bits(plain.u));
      EXPECT_EQ(bits(out.tails.saddle.value), bits(upper ? plain.upper : plain.cdf));
      const double phi = DNORDF(run.s.z);
      EXPECT_EQ(bits(out.tails.normal.value), bits(upper ? 1.0 - phi : phi));
      const plain_tail full_pi = tail_as_described(run, 3.141592653589793);
      pi_shows |= bits(upper ? full_pi.upper : full_pi.cdf) != bits(out.tails.saddle.value);
    }
  }
  EXPECT_TRUE(pi_shows) << "no case tells pi = 3.141592654 from the full-precision value";
}

// w and u carry the sign of t_hat.
TEST(SaddleTail, SignedRootAndSaddlepointFollowTHat) {
  struct sign_case {
    const char* what;
    double shift;
    bool negative;
  };
  // Shifting the treated times up puts their scores later; down, earlier.
  const sign_case cases[] = {{"shifted up", 0.8, false}, {"shifted down", -0.8, true}};
  for (const sign_case& c : cases) {
    SCOPED_TRACE(c.what);
    scored run = scored_run(ten_records, 5, "lgr", c.shift);
    const tail_outcome out = solved_tail(run, orientation::upper_tail);
    ASSERT_TRUE(out.tails.saddle.available());
    EXPECT_EQ(run.hat.t_hat < 0.0, c.negative);
    EXPECT_EQ(out.w < 0.0, c.negative);
    EXPECT_EQ(out.u < 0.0, c.negative);
    EXPECT_NE(out.w, 0.0);
    EXPECT_NE(out.u, 0.0);
  }
}

// One case for each reason an approximation is unavailable. Real samples where
// one shows the breakdown; otherwise the solver's output set by hand, with how
// the case arises in the program.
struct breakdown_case {
  const char* what;
  scored (*make)();
  bool solve;  // run the solver; otherwise s_hat, t_hat and S are set by hand
  unavailable_reason normal, saddle;
};

scored all_censored() {
  return scored_run({{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 0}}, 2, "lgr", 0.0);
}

// Two treated records tied with a control at time 1, at the lower edge of the
// support: the iterate runs off and at iteration 38 the determinant rounds to 0.
scored singular_at_support_edge() {
  return scored_run({{1, 1, 1}, {1, 0, 0}, {1, 1, 1}}, 2, "twr", 0.0);
}

// At an edge of the support a step overshoots so far that e_i overflows.
scored overflowing_step() {
  return scored_run({{1, 1, 1}, {1, 0, 1}, {2, 1, 0}}, 2, "lgr", 0.0);
}

// No treatment members typed: p = 0 and c = (1 - p) / p is infinite.
scored no_treated() { return scored_run({{1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, 0, "lgr", 0.0); }

// All records treated: p = 1, c = 0 and the second derivatives vanish.
scored all_treated() { return scored_run({{1, 1, 1}, {2, 1, 1}, {3, 0, 1}}, 3, "lgr", 0.0); }

// A score sum just off its null mean: the solver takes one step and stops at a
// t_hat near 1e-8, where K0 - K1 is a difference of nearly equal values and
// rounds below zero.
scored rounding_negative_radicand() {
  return scored_run({{1, 1, 1}, {1, 1, 0}, {1, 0, 1}}, 2, "flh", 0.0);
}

// The same near-vanishing t_hat: w and u agree in no digit and 1/w - 1/u
// becomes of the order of 1e7.
scored vanishing_t_hat() {
  return scored_run({{1, 0, 1}, {1, 1, 0}, {2, 1, 0}}, 1, "twr", 0.0);
}

// K1 equal to K0 to the last bit: t_hat so small that every e_i rounds to 1
// and t_hat * S vanishes. A solved t_hat is not that small (a first step that
// small leaves it at exactly 0, which is refused): the verdict guards the
// formula rather than a case known from real samples.
scored radicand_exactly_zero() {
  scored run = scored_run(ten_records, 5, "lgr", 0.0);
  run.hat.s_hat = 0.0;
  run.hat.t_hat = 1e-300;
  run.score_sum = 0.0;
  return run;
}

// Equal scores make the Hessian singular everywhere. The solver tests D at
// every point it evaluates, so in the program this needs a point it never
// evaluated: the candidate of its 200th iteration.
scored singular_hessian_at_hat() {
  scored run = run_with_scores({0.5, 0.5, 0.5, 0.5}, 2);
  run.hat.s_hat = 0.0;
  run.hat.t_hat = 0.1;
  run.score_sum = 10.0;
  return run;
}

// e_1 = exp(700) is finite but e_1 * a_1^2 overflows: K1 stays finite while the
// Hessian, and with it u, is NaN. Again only at the unevaluated 200th candidate.
scored hessian_not_finite() {
  scored run = run_with_scores({700.0, 0.0, 0.0, 0.0}, 2);
  run.hat.s_hat = 0.0;
  run.hat.t_hat = 1.0;
  run.score_sum = 1000.0;
  return run;
}

const breakdown_case breakdown_cases[] = {
    {"all censored: variance 0, every score 0 so D = 0", all_censored, true,
     unavailable_reason::variance_not_positive, unavailable_reason::newton_breakdown},
    {"D rounds to 0 at the edge of the support", singular_at_support_edge, true,
     unavailable_reason::none, unavailable_reason::newton_breakdown},
    {"an overflowing e_i", overflowing_step, true, unavailable_reason::none,
     unavailable_reason::newton_breakdown},
    {"p = 0", no_treated, true, unavailable_reason::variance_not_positive,
     unavailable_reason::newton_breakdown},
    {"p = 1", all_treated, true, unavailable_reason::variance_not_positive,
     unavailable_reason::newton_breakdown},
    {"negative radicand", rounding_negative_radicand, true, unavailable_reason::none,
     unavailable_reason::negative_radicand},
    {"near-vanishing t_hat", vanishing_t_hat, true, unavailable_reason::variance_not_positive,
     unavailable_reason::outside_unit_interval},
    {"w = 0", radicand_exactly_zero, false, unavailable_reason::none, unavailable_reason::w_zero},
    {"u = 0", singular_hessian_at_hat, false, unavailable_reason::variance_not_positive,
     unavailable_reason::u_zero},
    {"NaN Hessian", hessian_not_finite, false, unavailable_reason::variance_not_positive,
     unavailable_reason::not_finite},
};

TEST(SaddleTail, EachBreakdownHasItsVerdict) {
  for (const breakdown_case& c : breakdown_cases) {
    for (const orientation side : {orientation::upper_tail, orientation::distribution_function}) {
      SCOPED_TRACE(std::string(c.what) +
                   (side == orientation::upper_tail ? ", upper tail" : ", distribution function"));
      scored run = c.make();
      const tail_outcome out = c.solve ? solved_tail(run, side) : run.tail(side);
      EXPECT_FALSE(out.refused);
      EXPECT_EQ(out.tails.normal.why, c.normal);
      EXPECT_EQ(out.tails.saddle.why, c.saddle);
      for (const probability& prob : {out.tails.normal, out.tails.saddle}) {
        EXPECT_TRUE(std::isfinite(prob.value));
        if (!prob.available()) {
          EXPECT_EQ(prob.value, 0.0);
        }
      }
    }
  }
}

// What the breakdowns above rest on, so that a passing verdict is not an accident.
TEST(SaddleTail, BreakdownCasesAreWhatTheySeem) {
  auto solved = [](scored (*make)()) {
    scored run = make();
    run.solve();
    return run;
  };
  {
    SCOPED_TRACE("D rounds to 0 at the edge of the support");
    const scored run = solved(singular_at_support_edge);
    const saddlepoint_solution& ev = run.hat;
    EXPECT_EQ(run.score_sum, support_of(run).min);
    EXPECT_TRUE(ev.failed);
    EXPECT_EQ(ev.iterations, 38);
    const double ss = cgf_ss(run.score(), run.p_treat, ev.s_hat, ev.t_hat),
                 tt = cgf_tt(run.score(), run.p_treat, ev.s_hat, ev.t_hat),
                 st = cgf_st(run.score(), run.p_treat, ev.s_hat, ev.t_hat);
    EXPECT_EQ(std::fabs(tt * ss - st * st), 0.0);
  }
  {
    SCOPED_TRACE("an overflowing e_i");
    const scored run = solved(overflowing_step);
    const saddlepoint_solution& ev = run.hat;
    const support edge = support_of(run);
    EXPECT_TRUE(run.score_sum == edge.min || run.score_sum == edge.max);
    EXPECT_TRUE(ev.failed);
    bool overflow = false;
    for (int32_t i = 0; i < run.n; ++i)
      overflow |= std::isinf(std::exp(run.score()[i] * ev.t_hat + ev.s_hat));
    EXPECT_TRUE(overflow);
  }
  {
    SCOPED_TRACE("negative radicand");
    const scored run = solved(rounding_negative_radicand);
    const saddlepoint_solution& ev = run.hat;
    EXPECT_FALSE(ev.failed);
    EXPECT_EQ(ev.iterations, 2);
    EXPECT_LT(std::fabs(ev.t_hat), 1e-7);
    const double k1 =
        (cgf(run.score(), run.p_treat, ev.s_hat, ev.t_hat) - ev.s_hat * run.n1) - ev.t_hat * run.score_sum;
    EXPECT_LT((cgf(run.score(), run.p_treat, 0.0, 0.0) - k1) * 2.0, 0.0);
  }
  {
    SCOPED_TRACE("near-vanishing t_hat");
    scored run = vanishing_t_hat();
    const tail_outcome out = solved_tail(run, orientation::distribution_function);
    EXPECT_EQ(run.hat.iterations, 2);
    EXPECT_LT(std::fabs(run.hat.t_hat), 1e-7);
    // the value the formula gives, before the check refuses it
    const double w = out.w, u = out.u;
    const double phi = std::exp(-(w * w) / 2.0) * std::pow(3.141592654 * 2.0, -0.5);
    EXPECT_LT(DNORDF(w) + phi * (1.0 / w - 1.0 / u), -1e6);
    EXPECT_EQ(out.tails.saddle.why, unavailable_reason::outside_unit_interval);
  }
}

}  // namespace
