// The cumulant function at the null point, the Newton solver's return rule
// against a transcription of its iteration, the refusal of a zero t_hat, the
// two orientations of the tail, and one case for every way an approximation
// can be unavailable at a shift.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numlib/normal_cdf.h"
#include "saddlepoint/cgf.h"
#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "search/evaluate_shift.h"
#include "statistic/normal_approx.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"
#include "support/sample_fixture.h"

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// A run scored at a shift, up to the normal approximation.
run_context scored_run(const std::vector<sample_row>& rows, int32_t n1, const char* code,
                       double shift) {
  run_context run = sample_run(rows, n1, code);
  EXPECT_TRUE(order_sample(run, run.eval, shift));
  compute_scores(run, run.eval);
  normal_approx(run, run.eval);
  return run;
}

// The rest of an evaluation, as evaluate_shift runs it.
tail_outcome solved_tail(run_context& run, orientation side) {
  evaluation& ev = run.eval;
  solve_saddlepoint(ev, run.n, run.n1, ev.score_sum, ev.p_treat);
  return saddle_tail(run, ev, side);
}

// Sets the scores of an evaluation by hand (positions 1..n, 0.0 beyond).
run_context run_with_scores(const std::vector<double>& scores, int32_t n1) {
  const auto n = scores.size();
  run_context run =
      ordered_run(std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
                  std::vector<double>(n, 1.0), std::vector<double>(n, 0.0), n1, "lgr");
  for (size_t i = 0; i < n; ++i) run.eval.score[i] = scores[i];
  run.eval.p_treat = static_cast<double>(n1) / static_cast<double>(n);
  return run;
}

const std::vector<sample_row> six_records = {{5, 1, 0}, {5, 0, 1}, {3, 1, 1},
                                             {5, 0, 0}, {2, 1, 0}, {5, 1, 1}};
const std::vector<sample_row> ten_records = {{5, 1, 0}, {5, 0, 1}, {3, 1, 1}, {5, 0, 0}, {2, 1, 0},
                                             {5, 1, 1}, {1, 1, 1}, {4, 1, 0}, {7, 0, 1}, {6, 1, 0}};

TEST(Cgf, NullPointValuesAndClosedForms) {
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    for (const int32_t n1 : {1, 3, 4, 7, 9}) {
      SCOPED_TRACE(std::string(code) + " n1 = " + std::to_string(n1));
      run_context run = scored_run(ten_records, n1, code, 0.3);
      const evaluation& ev = run.eval;
      const double p = ev.p_treat;
      double sum_a = 0.0, sum_a2 = 0.0;
      for (int32_t i = 0; i < run.n; ++i) {
        sum_a += ev.score[i];
        sum_a2 += ev.score[i] * ev.score[i];
      }
      // each term is log(p + (1 - p)) = log 1
      EXPECT_EQ(bits(cgf(ev, run.n, 0.0, 0.0)), bits(0.0));
      const double pq = p * (1.0 - p);
      EXPECT_NEAR(cgf_ss(ev, run.n, 0.0, 0.0), run.n * pq, 1e-14 * run.n * pq);
      EXPECT_NEAR(cgf_tt(ev, run.n, 0.0, 0.0), pq * sum_a2, 1e-14 * pq * sum_a2);
      EXPECT_NEAR(cgf_st(ev, run.n, 0.0, 0.0), pq * sum_a, 1e-14 * pq * sum_a2);
    }
  }
}

TEST(Cgf, HessianDeterminantIsNeverNegative) {
  run_context run = scored_run(ten_records, 5, "gwl", 0.0);
  const evaluation& ev = run.eval;
  for (const double s : {-3.0, -0.2, 0.0, 0.4, 2.0}) {
    for (const double t : {-4.0, -0.5, 0.0, 0.25, 3.0}) {
      const double ss = cgf_ss(ev, run.n, s, t), tt = cgf_tt(ev, run.n, s, t),
                   st = cgf_st(ev, run.n, s, t);
      const double det = hessian_det(ev, run.n, s, t);
      EXPECT_GE(det, 0.0);
      EXPECT_EQ(det, std::fabs(ss * tt - st * st)) << "s = " << s << ", t = " << t;
    }
  }
  // Equal scores make the determinant vanish; rounding leaves it slightly negative here.
  run_context equal = run_with_scores({0.1, 0.1, 0.1, 0.1}, 2);
  const double ss = cgf_ss(equal.eval, 4, 0.0, -0.7), tt = cgf_tt(equal.eval, 4, 0.0, -0.7),
               st = cgf_st(equal.eval, 4, 0.0, -0.7);
  const double raw = ss * tt - st * st;
  ASSERT_LT(raw, 0.0);
  EXPECT_EQ(hessian_det(equal.eval, 4, 0.0, -0.7), -raw);
}

// The iteration as it reads: every sum in its own pass over the positions.
struct point {
  double s, t;
};

point newton_step_as_described(const evaluation& ev, int32_t n, int32_t n1, double S, double p,
                               point x) {
  const double c = (1.0 - p) / p;
  auto e = [&](int32_t i) { return std::exp(ev.score[i] * x.t + x.s); };
  auto a = [&](int32_t i) { return ev.score[i]; };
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
std::vector<point> newton_path_as_described(const run_context& run) {
  const evaluation& ev = run.eval;
  std::vector<point> path = {{0.0, 0.0}};
  for (int iteration = 1; iteration <= 200; ++iteration) {
    const point next =
        newton_step_as_described(ev, run.n, run.n1, ev.score_sum, ev.p_treat, path.back());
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
    run_context run = scored_run(c.rows, c.n1, c.code, c.shift);
    evaluation& ev = run.eval;
    const std::vector<point> path = newton_path_as_described(run);
    ASSERT_GE(path.size(), 3u);
    ASSERT_LT(path.size(), 201u);

    solve_saddlepoint(ev, run.n, run.n1, ev.score_sum, ev.p_treat);
    ASSERT_FALSE(ev.newton_failed);
    EXPECT_EQ(bits(ev.s_hat), bits(path.back().s));
    EXPECT_EQ(bits(ev.t_hat), bits(path.back().t));
    EXPECT_EQ(ev.newton_iterations, static_cast<int32_t>(path.size()));

    const point returned = {ev.s_hat, ev.t_hat};
    const point candidate =
        newton_step_as_described(ev, run.n, run.n1, ev.score_sum, ev.p_treat, returned);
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
  run_context run = scored_run({{2, 0, 1}, {3, 1, 0}, {2, 1, 0}, {3, 0, 1}}, 2, "flh", 0.0);
  evaluation& ev = run.eval;
  support_sums(run, ev);
  ASSERT_GT(ev.support_max - ev.score_sum, 0.0);
  ASSERT_LT(ev.support_max - ev.score_sum, 1e-7);
  const std::vector<point> path = newton_path_as_described(run);
  ASSERT_EQ(path.size(), 201u);
  solve_saddlepoint(ev, run.n, run.n1, ev.score_sum, ev.p_treat);
  EXPECT_FALSE(ev.newton_failed);
  EXPECT_EQ(ev.newton_iterations, 200);
  EXPECT_EQ(bits(ev.s_hat), bits(path.back().s));
  EXPECT_EQ(bits(ev.t_hat), bits(path.back().t));
}

// Times 1..4, all events, treated at times 1 and 4: the ghn scores are the
// integers -3, -1, 1, 3, the score sum is 0 and equals its null mean p * sum a
// exactly, so the first step is exactly zero.
const std::vector<sample_row> balanced_records = {{1, 1, 1}, {2, 1, 0}, {3, 1, 0}, {4, 1, 1}};

TEST(SolveSaddlepoint, StaysAtTheNullPointWhenTheFirstStepIsBelowTolerance) {
  run_context run = scored_run(balanced_records, 2, "ghn", 0.0);
  evaluation& ev = run.eval;
  ASSERT_EQ(std::vector<double>(ev.score.begin(), ev.score.begin() + 4),
            (std::vector<double>{-3, -1, 1, 3}));
  ASSERT_EQ(ev.score_sum, 0.0);
  struct target_case {
    double score_sum;
    bool stays;
  };
  // From (0, 0) the candidate moves t by S * H_ss / D = S / 5 here, and s by 0.
  const target_case cases[] = {{0.0, true}, {4.9e-8, true}, {-4.9e-8, true}, {5.1e-8, false}};
  for (const target_case& c : cases) {
    solve_saddlepoint(ev, run.n, run.n1, c.score_sum, ev.p_treat);
    EXPECT_FALSE(ev.newton_failed);
    if (c.stays) {
      EXPECT_EQ(bits(ev.s_hat), bits(0.0)) << "S = " << c.score_sum;
      EXPECT_EQ(bits(ev.t_hat), bits(0.0)) << "S = " << c.score_sum;
      EXPECT_EQ(ev.newton_iterations, 1);
    } else {
      EXPECT_NE(ev.t_hat, 0.0) << "S = " << c.score_sum;
    }
  }
}

TEST(SaddleTail, RefusesAZeroTHat) {
  for (const orientation side : {orientation::upper_tail, orientation::distribution_function}) {
    run_context run = scored_run(balanced_records, 2, "ghn", 0.0);
    const tail_outcome out = solved_tail(run, side);
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.tails.saddle.why, unavailable_reason::t_hat_zero);
    // the normal member is still defined: z = 0
    EXPECT_TRUE(out.tails.normal.available());
    EXPECT_EQ(out.tails.normal.value, 0.5);
  }
  run_context run = scored_run(balanced_records, 2, "ghn", 0.0);
  EXPECT_EQ(evaluate_shift_coarse(run, run.eval, 0.0).verdict, shift_verdict::refused);
  EXPECT_EQ(evaluate_shift_fine(run, run.eval, 0.0).verdict, shift_verdict::refused);

  // -0 counts as 0
  run_context by_hand = scored_run(ten_records, 5, "lgr", 0.0);
  by_hand.eval.s_hat = 0.25;
  by_hand.eval.t_hat = -0.0;
  const tail_outcome out = saddle_tail(by_hand, by_hand.eval, orientation::upper_tail);
  EXPECT_TRUE(out.refused);
  EXPECT_EQ(out.tails.saddle.why, unavailable_reason::t_hat_zero);
}

TEST(SaddleTail, UpperTailAndDistributionFunctionAddToOne) {
  int checked = 0;
  for (const solve_case& c : converging_cases()) {
    SCOPED_TRACE(c.what);
    run_context upper_run = scored_run(c.rows, c.n1, c.code, c.shift);
    run_context cdf_run = scored_run(c.rows, c.n1, c.code, c.shift);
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

plain_tail tail_as_described(const run_context& run, double pi) {
  const evaluation& ev = run.eval;
  const int32_t n = run.n;
  const double n1 = run.n1, s_tilde = 0.0;
  const double sgn = ev.t_hat >= 0.0 ? 1.0 : -1.0;
  const double k0 = cgf(ev, n, s_tilde, 0.0) - n1 * s_tilde;
  const double k1 = (cgf(ev, n, ev.s_hat, ev.t_hat) - ev.s_hat * n1) - ev.t_hat * ev.score_sum;
  const double w = std::sqrt((k0 - k1) * 2.0) * sgn;
  const double u =
      std::sqrt(hessian_det(ev, n, ev.s_hat, ev.t_hat) / std::fabs(cgf_ss(ev, n, s_tilde, 0.0))) *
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
      run_context run = scored_run(c.rows, c.n1, c.code, c.shift);
      const tail_outcome out = solved_tail(run, side);
      if (!out.tails.saddle.available()) continue;
      const plain_tail plain = tail_as_described(run, 3.141592654);
      const bool upper = side == orientation::upper_tail;
      EXPECT_EQ(bits(run.eval.w), bits(plain.w));
      EXPECT_EQ(bits(run.eval.u), bits(plain.u));
      EXPECT_EQ(bits(out.tails.saddle.value), bits(upper ? plain.upper : plain.cdf));
      const double phi = DNORDF(run.eval.z_norm);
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
    run_context run = scored_run(ten_records, 5, "lgr", c.shift);
    const tail_outcome out = solved_tail(run, orientation::upper_tail);
    ASSERT_TRUE(out.tails.saddle.available());
    const evaluation& ev = run.eval;
    EXPECT_EQ(ev.t_hat < 0.0, c.negative);
    EXPECT_EQ(ev.w < 0.0, c.negative);
    EXPECT_EQ(ev.u < 0.0, c.negative);
    EXPECT_NE(ev.w, 0.0);
    EXPECT_NE(ev.u, 0.0);
  }
}

// One case for each reason an approximation is unavailable. Real samples where
// one shows the breakdown; otherwise the solver's output set by hand, with how
// the case arises in the program.
struct breakdown_case {
  const char* what;
  run_context (*make)();
  bool solve;  // run the solver; otherwise s_hat, t_hat and S are set by hand
  unavailable_reason normal, saddle;
};

run_context all_censored() {
  return scored_run({{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 0}}, 2, "lgr", 0.0);
}

// Two treated records tied with a control at time 1, at the lower edge of the
// support: the iterate runs off and at iteration 38 the determinant rounds to 0.
run_context singular_at_support_edge() {
  return scored_run({{1, 1, 1}, {1, 0, 0}, {1, 1, 1}}, 2, "twr", 0.0);
}

// At an edge of the support a step overshoots so far that e_i overflows.
run_context overflowing_step() {
  return scored_run({{1, 1, 1}, {1, 0, 1}, {2, 1, 0}}, 2, "lgr", 0.0);
}

// No treatment members typed: p = 0 and c = (1 - p) / p is infinite.
run_context no_treated() { return scored_run({{1, 1, 0}, {2, 1, 0}, {3, 0, 0}}, 0, "lgr", 0.0); }

// All records treated: p = 1, c = 0 and the second derivatives vanish.
run_context all_treated() { return scored_run({{1, 1, 1}, {2, 1, 1}, {3, 0, 1}}, 3, "lgr", 0.0); }

// A score sum just off its null mean: the solver takes one step and stops at a
// t_hat near 1e-8, where K0 - K1 is a difference of nearly equal values and
// rounds below zero.
run_context rounding_negative_radicand() {
  return scored_run({{1, 1, 1}, {1, 1, 0}, {1, 0, 1}}, 2, "flh", 0.0);
}

// The same near-vanishing t_hat: w and u agree in no digit and 1/w - 1/u
// becomes of the order of 1e7.
run_context vanishing_t_hat() {
  return scored_run({{1, 0, 1}, {1, 1, 0}, {2, 1, 0}}, 1, "twr", 0.0);
}

// K1 equal to K0 to the last bit: t_hat so small that every e_i rounds to 1
// and t_hat * S vanishes. A solved t_hat is not that small (a first step that
// small leaves it at exactly 0, which is refused): the verdict guards the
// formula rather than a case known from real samples.
run_context radicand_exactly_zero() {
  run_context run = scored_run(ten_records, 5, "lgr", 0.0);
  run.eval.s_hat = 0.0;
  run.eval.t_hat = 1e-300;
  run.eval.score_sum = 0.0;
  return run;
}

// Equal scores make the Hessian singular everywhere. The solver tests D at
// every point it evaluates, so in the program this needs a point it never
// evaluated: the candidate of its 200th iteration.
run_context singular_hessian_at_hat() {
  run_context run = run_with_scores({0.5, 0.5, 0.5, 0.5}, 2);
  run.eval.s_hat = 0.0;
  run.eval.t_hat = 0.1;
  run.eval.score_sum = 10.0;
  return run;
}

// e_1 = exp(700) is finite but e_1 * a_1^2 overflows: K1 stays finite while the
// Hessian, and with it u, is NaN. Again only at the unevaluated 200th candidate.
run_context hessian_not_finite() {
  run_context run = run_with_scores({700.0, 0.0, 0.0, 0.0}, 2);
  run.eval.s_hat = 0.0;
  run.eval.t_hat = 1.0;
  run.eval.score_sum = 1000.0;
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
      run_context run = c.make();
      const tail_outcome out = c.solve ? solved_tail(run, side) : saddle_tail(run, run.eval, side);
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
  auto solved = [](run_context (*make)()) {
    run_context run = make();
    support_sums(run, run.eval);
    solve_saddlepoint(run.eval, run.n, run.n1, run.eval.score_sum, run.eval.p_treat);
    return run;
  };
  {
    SCOPED_TRACE("D rounds to 0 at the edge of the support");
    const run_context run = solved(singular_at_support_edge);
    const evaluation& ev = run.eval;
    EXPECT_EQ(ev.score_sum, ev.support_min);
    EXPECT_TRUE(ev.newton_failed);
    EXPECT_EQ(ev.newton_iterations, 38);
    const double ss = cgf_ss(ev, run.n, ev.s_hat, ev.t_hat),
                 tt = cgf_tt(ev, run.n, ev.s_hat, ev.t_hat),
                 st = cgf_st(ev, run.n, ev.s_hat, ev.t_hat);
    EXPECT_EQ(std::fabs(tt * ss - st * st), 0.0);
  }
  {
    SCOPED_TRACE("an overflowing e_i");
    const run_context run = solved(overflowing_step);
    const evaluation& ev = run.eval;
    EXPECT_TRUE(ev.score_sum == ev.support_min || ev.score_sum == ev.support_max);
    EXPECT_TRUE(ev.newton_failed);
    bool overflow = false;
    for (int32_t i = 0; i < run.n; ++i)
      overflow |= std::isinf(std::exp(ev.score[i] * ev.t_hat + ev.s_hat));
    EXPECT_TRUE(overflow);
  }
  {
    SCOPED_TRACE("negative radicand");
    const run_context run = solved(rounding_negative_radicand);
    const evaluation& ev = run.eval;
    EXPECT_FALSE(ev.newton_failed);
    EXPECT_EQ(ev.newton_iterations, 2);
    EXPECT_LT(std::fabs(ev.t_hat), 1e-7);
    const double k1 =
        (cgf(ev, run.n, ev.s_hat, ev.t_hat) - ev.s_hat * run.n1) - ev.t_hat * ev.score_sum;
    EXPECT_LT((cgf(ev, run.n, 0.0, 0.0) - k1) * 2.0, 0.0);
  }
  {
    SCOPED_TRACE("near-vanishing t_hat");
    run_context run = vanishing_t_hat();
    const tail_outcome out = solved_tail(run, orientation::distribution_function);
    EXPECT_EQ(run.eval.newton_iterations, 2);
    EXPECT_LT(std::fabs(run.eval.t_hat), 1e-7);
    // the value the formula gives, before the check refuses it
    const double w = run.eval.w, u = run.eval.u;
    const double phi = std::exp(-(w * w) / 2.0) * std::pow(3.141592654 * 2.0, -0.5);
    EXPECT_LT(DNORDF(w) + phi * (1.0 / w - 1.0 / u), -1e6);
    EXPECT_EQ(out.tails.saddle.why, unavailable_reason::outside_unit_interval);
  }
}

}  // namespace
