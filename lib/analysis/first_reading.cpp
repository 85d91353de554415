// The method to read first. The permutation law of the statistic is its null
// law where the relabelled records are exchangeable: at no effect under
// randomisation (censoring alike in both arms), and at every shift without
// censoring. With censoring, shifting the treated times shifts their censoring
// too, so at a shift other than 0 the permutation methods' intervals are not
// exact (they over-cover and are often open); the normal method is survdiff's
// log-rank test (hypergeometric variance), valid under independent censoring
// and liberal in small samples.
#include "wlrci.h"

namespace wlrci {

namespace {

const method_result& of(const result& r, method m) { return r.methods[static_cast<int>(m)]; }

// The first of the candidates that has what is asked for.
template <typename Has>
std::optional<method> first_with(const result& r, std::initializer_list<method> order, Has has) {
  for (const method m : order) {
    if (of(r, m).computed && has(of(r, m))) return m;
  }
  return std::nullopt;
}

std::string interval_reason(const result& r, method chosen, bool preferred) {
  if (r.censored == 0) {
    const std::string law = "no censoring: relabelled records are exchangeable at the true shift";
    if (chosen == method::exact) return law + ", so the exact test keeps its level there";
    if (chosen == method::saddlepoint) {
      return law + "; the saddlepoint approximates their law" +
             (preferred ? std::string("") : ", the exact method having no interval");
    }
    return law + ", but no permutation method has an interval";
  }
  const std::string law = "censoring: relabelled records are exchangeable at no effect only";
  if (chosen == method::normal) {
    return law + "; survdiff's log-rank test, valid under independent censoring, liberal in small samples";
  }
  return law + ", and the normal method has no interval";
}

std::string p_reason(const result& r, method chosen) {
  const std::string valid = "the permutation test of no effect, valid under randomisation with the same follow-up "
                            "in both arms";
  switch (chosen) {
    case method::exact:
      return std::string(r.exact_p == exact_p_kind::mid ? "mid-p" : "conventional") + "; " + valid;
    case method::saddlepoint:
      return "approximating " + valid;
    case method::normal:
      return "survdiff's log-rank test, valid under independent censoring, liberal in small samples";
  }
  return "";
}

}  // namespace

first_reading first_reading_of(const result& r) {
  first_reading out;
  const auto has_interval = [](const method_result& m) { return m.has_interval(); };
  const auto has_p = [](const method_result& m) { return m.p_value.has_value(); };
  const std::initializer_list<method> permutation_first = {method::exact, method::saddlepoint, method::normal};
  const std::initializer_list<method> normal_first = {method::normal, method::saddlepoint, method::exact};
  out.interval = first_with(r, r.censored == 0 ? permutation_first : normal_first, has_interval);
  out.p_value = first_with(r, permutation_first, has_p);
  std::string line;
  if (out.interval) {
    const bool preferred = !of(r, method::exact).computed;
    line = std::string("the ") + method_name(*out.interval) + " interval (" +
           interval_reason(r, *out.interval, preferred) + ")";
  }
  if (out.p_value) {
    line += std::string(line.empty() ? "" : " and ") + "the " + method_name(*out.p_value) + " p-value (" +
            p_reason(r, *out.p_value) + ")";
  }
  if (!line.empty()) out.line = r.test + ": read first: " + line;
  return out;
}

}  // namespace wlrci
