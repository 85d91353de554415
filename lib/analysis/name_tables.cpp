// The names of the public enumerations, one table each: the words every output
// writes for a method, a reason, an alternative, an interval kind, an outcome,
// a side's kind and a grid point's availability.
#include "statistic/scores.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace wlrci {

const char* version() { return WLRCI_VERSION_STRING; }
int version_number() { return WLRCI_VERSION_NUMBER; }

// The switch has no default, so a number cast to the enumeration without matching an enumerator
// drops to the return after it and gives an empty string, never null. The same pattern serves the
// other tables here; each returns string literals, which stay valid for the whole program.
const char* method_name(method m) {
  switch (m) {
    case method::normal: return "normal";
    case method::saddlepoint: return "saddlepoint";
    case method::exact: return "exact";
  }
  return "";
}

// Identifier form: each word is spelled as its enumerator. unavailable_names passes this function
// as a pointer to unavailable_list, so its signature has to stay the same as reason_text's.
const char* reason_name(unavailable_reason why) {
  switch (why) {
    case unavailable_reason::none: return "none";
    case unavailable_reason::variance_not_positive: return "variance_not_positive";
    case unavailable_reason::newton_breakdown: return "newton_breakdown";
    case unavailable_reason::negative_radicand: return "negative_radicand";
    case unavailable_reason::w_zero: return "w_zero";
    case unavailable_reason::u_zero: return "u_zero";
    case unavailable_reason::not_finite: return "not_finite";
    case unavailable_reason::outside_unit_interval: return "outside_unit_interval";
    case unavailable_reason::t_hat_zero: return "t_hat_zero";
    case unavailable_reason::not_computed: return "not_computed";
  }
  return "";
}

// The same reasons in words for messages, used by unavailable_words. Here none reads "available",
// and a value without an enumerator gives "unknown" where reason_name gives an empty string.
const char* reason_text(unavailable_reason why) {
  switch (why) {
    case unavailable_reason::none: return "available";
    case unavailable_reason::variance_not_positive: return "variance not positive";
    case unavailable_reason::newton_breakdown: return "Newton iteration broke down";
    case unavailable_reason::negative_radicand: return "negative radicand";
    case unavailable_reason::w_zero: return "w is zero";
    case unavailable_reason::u_zero: return "u is zero";
    case unavailable_reason::not_finite: return "value not finite";
    case unavailable_reason::outside_unit_interval: return "value outside [0, 1]";
    case unavailable_reason::t_hat_zero: return "t_hat is zero";
    case unavailable_reason::not_computed: return "not computed";
  }
  return "unknown";
}

// alternative_named compares its input with these words, so changing one here also changes what is
// accepted. Note the hyphen in "two-sided", where the enumerator has an underscore.
const char* alternative_name(alternative_kind a) {
  switch (a) {
    case alternative_kind::two_sided: return "two-sided";
    case alternative_kind::less: return "less";
    case alternative_kind::greater: return "greater";
  }
  return "";
}

// Tries each alternative and compares with alternative_name, so both directions share one table.
// The match is exact and case-sensitive: "two-sided" is found, "two_sided" and "Less" give
// nullopt. A new enumerator has to join this list as well as the switch, or its name is not
// recognised.
std::optional<alternative_kind> alternative_named(std::string_view name) {
  for (const alternative_kind a : {alternative_kind::two_sided, alternative_kind::less, alternative_kind::greater}) {
    if (name == alternative_name(a)) return a;
  }
  return std::nullopt;
}

// automatic is written "auto", the one word here that differs from its enumerator.
const char* exact_use_name(exact_use use) {
  switch (use) {
    case exact_use::never: return "never";
    case exact_use::always: return "always";
    case exact_use::automatic: return "auto";
  }
  return "";
}

// Inverse of exact_use_name by the same search: "auto" gives automatic, while "automatic" gives
// nullopt.
std::optional<exact_use> exact_use_named(std::string_view name) {
  for (const exact_use use : {exact_use::never, exact_use::always, exact_use::automatic}) {
    if (name == exact_use_name(use)) return use;
  }
  return std::nullopt;
}

const char* exact_p_name(exact_p_kind kind) {
  switch (kind) {
    case exact_p_kind::mid: return "mid";
    case exact_p_kind::conventional: return "conventional";
  }
  return "";
}

std::optional<exact_p_kind> exact_p_named(std::string_view name) {
  for (const exact_p_kind kind : {exact_p_kind::mid, exact_p_kind::conventional}) {
    if (name == exact_p_name(kind)) return kind;
  }
  return std::nullopt;
}

const char* interval_kind_name(interval_kind kind) {
  switch (kind) {
    case interval_kind::precise: return "precise";
    case interval_kind::conservative: return "conservative";
    case interval_kind::regular: return "regular";
  }
  return "";
}

const char* outcome_name(outcome end) {
  switch (end) {
    case outcome::finished: return "interval";
    case outcome::lower_support_stop: return "lower_support_stop";
    case outcome::upper_support_stop: return "upper_support_stop";
    case outcome::refused: return "refused";
    case outcome::unavailable: return "unavailable";
    case outcome::length_error: return "length_error";
    case outcome::bad_input: return "bad_input";
    case outcome::failed: return "failed";
    case outcome::no_interval: return "no_interval";
  }
  return "unknown";
}

const char* side_kind_name(side_kind kind) {
  switch (kind) {
    case side_kind::crossing: return "crossing";
    case side_kind::open: return "open";
    case side_kind::not_found: return "not_found";
    case side_kind::not_determined: return "not_determined";
  }
  return "";
}

// The edge kinds are tested before the values, because keep_curve marks both approximations
// not_computed at a classic grid's edges and such a point would otherwise read "neither". The
// exact value plays no part in the answer.
const char* availability_name(const curve_point& point) {
  if (point.kind == point_kind::lower_edge) return "lower_edge";
  if (point.kind == point_kind::upper_edge) return "upper_edge";
  const bool normal = point.cdf[static_cast<int>(method::normal)].available();
  const bool saddle = point.cdf[static_cast<int>(method::saddlepoint)].available();
  // Read as a chain: both first, then normal alone, then saddlepoint alone. A point with a normal
  // value and a saddlepoint breakdown gives "normal_only".
  return normal && saddle ? "both" : normal ? "normal_only" : saddle ? "saddle_only" : "neither";
}

const char* failure_name(failure f) {
  switch (f) {
    case failure::none: return "none";
    case failure::bad_input: return "bad_input";
    case failure::bad_option: return "bad_option";
    case failure::bad_lengths: return "bad_lengths";
    case failure::too_many_records: return "too_many_records";
    case failure::bad_time: return "bad_time";
    case failure::bad_status: return "bad_status";
    case failure::bad_group: return "bad_group";
    case failure::bad_stratum: return "bad_stratum";
    case failure::one_group: return "one_group";
    case failure::beyond_reach: return "beyond_reach";
    case failure::over_budget: return "over_budget";
    case failure::scanned_grid: return "scanned_grid";
    case failure::out_of_memory: return "out_of_memory";
    case failure::no_threads: return "no_threads";
    case failure::cancelled: return "cancelled";
    case failure::no_interval: return "no_interval";
    case failure::scores_not_finite: return "scores_not_finite";
    case failure::scores_too_wide: return "scores_too_wide";
    case failure::not_sortable: return "not_sortable";
  }
  return "unknown";
}

namespace {

constexpr failure every_failure[] = {
    failure::none,         failure::bad_input,        failure::bad_option,        failure::bad_lengths,
    failure::too_many_records, failure::bad_time,     failure::bad_status,        failure::bad_group,
    failure::bad_stratum,  failure::one_group,        failure::beyond_reach,      failure::over_budget,
    failure::scanned_grid, failure::out_of_memory,    failure::no_threads,        failure::cancelled,
    failure::no_interval,  failure::scores_not_finite, failure::scores_too_wide,  failure::not_sortable,
};

}  // namespace

std::optional<failure> failure_named(std::string_view name) {
  for (const failure f : every_failure) {
    if (name == failure_name(f)) return f;
  }
  return std::nullopt;
}

bool is_input_failure(failure f) {
  return f >= failure::bad_input && f <= failure::one_group;
}

const std::vector<std::string>& test_codes() {
  static const std::vector<std::string> codes = {"lgr", "gwl", "ghn", "twr", "flh"};
  return codes;
}

// The leading :: picks the function of the global namespace; without it the name would find this
// one first and the call would recurse without end.
bool is_test_code(std::string_view code) { return ::is_test_code(code); }

std::optional<method> method_named(std::string_view name) {
  for (const method m : {method::normal, method::saddlepoint, method::exact}) {
    if (name == method_name(m)) return m;
  }
  return std::nullopt;
}

}  // namespace wlrci
