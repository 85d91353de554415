/*
 * Builds stratified samples and the distribution of their treated score sum when labels move only
 * within strata. A law comes from enumerating every choice of treated records or from repeated
 * random draws; both routes sort the sums and attach a tolerance, which mid_p relies on.
 * Randomness comes from the caller's generator, so the order of calls affects results.
 */
#include "strata/strata_support.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

// The entries point into score, so the sample must outlive them and its scores must not be resized
// meanwhile.
std::vector<stratum_scores> strata_sample::view() const {
  std::vector<stratum_scores> out;
  for (size_t k = 0; k < score.size(); ++k) {
    out.push_back({score[k].data(), static_cast<int32_t>(score[k].size()), n1[k]});
  }
  return out;
}

double strata_sample::null_mean() const {
  double mean = 0.0;
  for (size_t k = 0; k < score.size(); ++k) {
    const double sum = std::accumulate(score[k].begin(), score[k].end(), 0.0);
    mean += n1[k] * (sum / static_cast<double>(score[k].size()));
  }
  return mean;
}

double uniform01(std::mt19937_64& random) {
  // Keeping the top 53 bits makes the conversion to double exact, and dividing by 2^53 keeps 1.0
  // out of reach.
  return static_cast<double>(random() >> 11) / 9007199254740992.0;
}

std::vector<double> logrank_scores(int32_t n, double event_rate, std::mt19937_64& random) {
  std::vector<double> a(static_cast<size_t>(n));
  double hazard = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = uniform01(random) < event_rate ? 1.0 : 0.0;
    // With n = 3 and three events the hazard runs 1/3, 5/6, 11/6, so the scores are 2/3, 1/6, -5/6
    // and sum to 0.
    hazard += d / static_cast<double>(n - i);
    a[static_cast<size_t>(i)] = d - hazard;
  }
  return a;
}

namespace {

void subset_sums(const std::vector<double>& a, size_t from, int32_t left, double sum,
                 std::vector<double>& out) {
  if (left == 0) {
    out.push_back(sum);
    return;
  }
  // Stops once too few scores remain to fill the subset: with 4 scores and left = 2, the last i is
  // 2.
  for (size_t i = from; i + static_cast<size_t>(left) <= a.size(); ++i) {
    subset_sums(a, i + 1, left - 1, sum + a[i], out);
  }
}

double tie_tolerance(const strata_sample& sample) {
  double scale = 1.0;
  for (const auto& stratum : sample.score) {
    for (const double a : stratum) scale += std::fabs(a);
  }
  return 1e-9 * scale;
}

}  // namespace

exact_law enumerate_relabellings(const strata_sample& sample) {
  exact_law law;
  // A single zero seeds the product, since an empty list would stay empty. Strata with 10, 20 and
  // 35 subsets give 7000 sums, duplicates kept so that counts act as probabilities.
  law.sorted_sums = {0.0};
  for (size_t k = 0; k < sample.score.size(); ++k) {
    std::vector<double> stratum;
    subset_sums(sample.score[k], 0, sample.n1[k], 0.0, stratum);
    std::vector<double> next;
    next.reserve(law.sorted_sums.size() * stratum.size());
    for (const double x : law.sorted_sums) {
      for (const double y : stratum) next.push_back(x + y);
    }
    law.sorted_sums = std::move(next);
  }
  std::sort(law.sorted_sums.begin(), law.sorted_sums.end());
  law.tie_tolerance = tie_tolerance(sample);
  return law;
}

double exact_law::mid_p(double s) const {
  // Sums {0, 1, 1, 2} at s = 1 give below = 1 and equal = 2, hence (1 + 1) / 4 = 0.5.
  const auto lo = std::lower_bound(sorted_sums.begin(), sorted_sums.end(), s - tie_tolerance);
  const auto hi = std::upper_bound(sorted_sums.begin(), sorted_sums.end(), s + tie_tolerance);
  const double below = static_cast<double>(lo - sorted_sums.begin());
  const double equal = static_cast<double>(hi - lo);
  return (below + 0.5 * equal) / static_cast<double>(sorted_sums.size());
}

double random_sum(const strata_sample& sample, std::mt19937_64& random) {
  double sum = 0.0;
  for (size_t k = 0; k < sample.score.size(); ++k) {
    std::vector<double> a = sample.score[k];
    // the first n1_k places of a partial Fisher-Yates shuffle are the treated
    for (int32_t i = 0; i < sample.n1[k]; ++i) {
      const auto left = static_cast<uint64_t>(a.size()) - static_cast<uint64_t>(i);
      // Draws only from place i onwards, so a record already chosen as treated cannot be picked
      // again.
      const auto j = static_cast<size_t>(i) + static_cast<size_t>(random() % left);
      std::swap(a[static_cast<size_t>(i)], a[j]);
      sum += a[static_cast<size_t>(i)];
    }
  }
  return sum;
}

double interior_sum(const strata_sample& sample, std::mt19937_64& random) {
  double lowest = 0.0, highest = 0.0;
  for (size_t k = 0; k < sample.score.size(); ++k) {
    std::vector<double> a = sample.score[k];
    std::sort(a.begin(), a.end());
    const auto n1 = static_cast<size_t>(sample.n1[k]);
    for (size_t i = 0; i < n1; ++i) {
      lowest += a[i];
      highest += a[a.size() - 1 - i];
    }
  }
  const double tolerance = tie_tolerance(sample);
  // Ends only if some sum lies strictly between the extremes; a single stratum of two scores with
  // one treated has none.
  for (;;) {
    const double s = random_sum(sample, random);
    if (s > lowest + tolerance && s < highest - tolerance) return s;
  }
}

double spread(const strata_sample& sample) {
  double variance = 0.0;
  for (size_t k = 0; k < sample.score.size(); ++k) {
    const auto& a = sample.score[k];
    const double n = static_cast<double>(a.size()), p = sample.n1[k] / n;
    const double mean = std::accumulate(a.begin(), a.end(), 0.0) / n;
    for (const double x : a) variance += p * (1.0 - p) * (x - mean) * (x - mean);
  }
  return std::sqrt(variance);
}

exact_law sample_relabellings(const strata_sample& sample, int32_t draws, std::mt19937_64& random) {
  exact_law law;
  law.sorted_sums.reserve(static_cast<size_t>(draws));
  for (int32_t d = 0; d < draws; ++d) law.sorted_sums.push_back(random_sum(sample, random));
  std::sort(law.sorted_sums.begin(), law.sorted_sums.end());
  law.tie_tolerance = tie_tolerance(sample);
  return law;
}
