// F(S) = P(T < S) + P(T = S) / 2 from exact counts of subsets: the scores become
// integers on one binary lattice (exact_scores), S and every T are sums of those
// integers, and the subsets are counted by meet in the middle (any scores: about
// 2^(n/2) work and memory, the fastest known for arbitrary real scores) or by the
// (count, sum) table (n * n1^2 * R / 2 additions for scores on R + 1 evenly spaced
// values, far less for Gehan's integer scores), whichever does less work. The
// counts are exact; the probabilities are their ratios in long double, within one
// unit in the last place of the double returned.
#include "exact/exact_distribution.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exact/list_storage.h"
#include "exact/subset_count.h"

namespace wlrci::detail {

namespace {

// Measured on the benchmark: a table addition (64-bit counts, vectorised) takes
// about 0.2 ns, a merge step of meet in the middle about 6 ns.
constexpr int64_t list_entry_work = 30;

// The counts for n1 > n - n1 from the complement, of sum Tc = total - T:
// T < x <=> not Tc <= total - x, and T <= x <=> not Tc < total - x.
wide_count count_subsets(const std::vector<wide_int>& value, int32_t n1, exact_method method,
                         const std::vector<count_query>& queries,
                         std::vector<count_answer>& answers) {
  const auto n = static_cast<int32_t>(value.size());
  const bool complement = n1 > n - n1;
  std::vector<count_query> asked = queries;
  if (complement) {
    wide_int sum_all = 0;
    for (const wide_int v : value) sum_all += v;
    for (count_query& q : asked) q = {sum_all - q.at_most, sum_all - q.below};
    n1 = n - n1;
  }
  const wide_count total = method == exact_method::sum_table
                               ? sum_table_count(value, n1, asked, answers)
                               : meet_in_middle_count(value, n1, asked, answers);
  if (complement) {
    for (count_answer& a : answers) a = {total - a.at_most, total - a.less};
  }
  return total;
}

double ratio(wide_count count, wide_count total) {
  return static_cast<double>(static_cast<long double>(count) / static_cast<long double>(total));
}

}  // namespace

bool exact_within_limit(int32_t n, int32_t n1) {
  if (n < 1 || n > exact_sample_capacity || n1 < 0 || n1 > n) return false;
  return half_list_entries(n, n1) <= half_list_limit && merge_work(n, n1) <= merge_work_limit;
}

double exact_count_seconds(const double* score, int32_t n, int32_t n1) {
  constexpr double table_addition_seconds = 0.2e-9, merge_step_seconds = 6e-9;
  const exact_scores scores = to_exact_scores(score, n);
  if (!scores.finite || n < 1 || n1 < 0 || n1 > n) return 0.0;
  const int32_t smaller = std::min(n1, n - n1);
  const int64_t work = merge_work(n, smaller);
  const bool lists_fit = half_list_entries(n, smaller) <= half_list_limit && work <= merge_work_limit;
  const int64_t table_work = sum_table_work(scores.value, smaller);
  if (table_work >= 0 && (!lists_fit || table_work <= list_entry_work * work)) {
    return table_addition_seconds * static_cast<double>(table_work);
  }
  // Beyond the lists' limits the count refuses at once, and says why.
  if (!lists_fit) return 0.0;
  // Lists with multiplicities cost about 2.5 times as much per entry.
  const double saving = std::max(1.0, std::exp2(std::min(tied_list_saving(scores.value), 62.0)) / 2.5);
  return merge_step_seconds * static_cast<double>(work) / saving;
}

exact_value exact_mid_p(const double* score, const double* treated, int32_t n, int32_t n1,
                        exact_method method, bool rounding_tolerance) {
  exact_value out;
  exact_scores scores;
  out.refusal = counted_scores(score, treated, n, n1, scores);
  if (!out.refusal.ok()) return out;

  const int64_t entries = half_list_entries(n, n1);
  const int64_t work = merge_work(n, n1);
  const bool lists_fit = entries <= half_list_limit && work <= merge_work_limit;
  const int64_t table_work =
      method == exact_method::meet_in_middle ? -1 : sum_table_work(scores.value, std::min(n1, n - n1));
  if (method == exact_method::automatic) {
    const bool table_cheaper = table_work >= 0 && (!lists_fit || table_work <= list_entry_work * work);
    method = table_cheaper ? exact_method::sum_table : exact_method::meet_in_middle;
  }
  if (method == exact_method::sum_table && table_work < 0) {
    out.refusal = {wlrci::failure::scores_too_wide,
                   "the scores span too wide a range of lattice steps for the (count, sum) table"};
    return out;
  }
  if (method == exact_method::meet_in_middle && !lists_fit) {
    auto amount = [](int64_t x) { return x >= exact_lists::saturated ? std::string("over 4.6e18") : std::to_string(x); };
    out.refusal = {wlrci::failure::beyond_reach,
                   "n = " + std::to_string(n) + " with n1 = " + std::to_string(n1) + " needs " + amount(entries) +
                       " subset sums in one half and " + amount(work) + " merge steps, over the limits of " +
                       std::to_string(half_list_limit) + " and " + std::to_string(merge_work_limit) + " (n up to " +
                       std::to_string(exact_n_for_any_group) + " for any n1)"};
    return out;
  }

  const wide_int s = treated_sum(scores, treated);
  const wide_int tolerance = rounding_tolerance ? equal_sum_tolerance(scores) : 0;
  std::vector<count_query> queries = {{s - tolerance, s + tolerance}};
  // On the lattice every sum moved by at most n1 / 2 steps, so only subsets with
  // |T - S| <= n1 steps can have changed side.
  if (scores.lattice) queries.push_back({s - tolerance - n1, s + tolerance + n1});
  std::vector<count_answer> answers;
  const wide_count total = count_subsets(scores.value, n1, method, queries, answers);

  out.done = true;
  out.method = method;
  out.count_total = total;
  out.count_less = answers[0].less;
  out.count_equal = answers[0].at_most - answers[0].less;
  out.p_less = ratio(out.count_less, total);
  out.p_equal = ratio(out.count_equal, total);
  out.cdf = static_cast<double>(
      (static_cast<long double>(out.count_less) + static_cast<long double>(out.count_equal) / 2) /
      static_cast<long double>(total));
  out.upper = static_cast<double>(
      (static_cast<long double>(total - out.count_less - out.count_equal) +
       static_cast<long double>(out.count_equal) / 2) /
      static_cast<long double>(total));
  out.lattice = scores.lattice;
  out.lattice_step = scores.lattice_step;
  if (scores.lattice) out.bound = ratio(answers[1].at_most - answers[1].less, total);
  return out;
}

}  // namespace wlrci::detail
