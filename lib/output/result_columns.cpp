// The results table: three rows per reported method (precise, conservative, regular) and
// one list of columns, from which the CSV, JSON's interval records and the R and
// Python tables are written. A column's getter reads one row; the interval's and
// the estimate's columns are missing where the method was not computed.
#include <cmath>
#include <cstdio>

#include "wlrci.h"

namespace wlrci {

namespace {

// Only missing is set; the other members keep the defaults of cell, so missing alone tells an
// absent value from a 0.
cell none() {
  cell c;
  c.missing = true;
  return c;
}
// An empty optional gives a missing cell. An infinity or a nan is a value like another and is not
// turned into missing.
cell number(const std::optional<double>& x) {
  cell c;
  c.missing = !x.has_value();
  if (x) c.number = *x;
  return c;
}
// The count travels as a double, exact up to 2^53 = 9007199254740992.
cell count(int64_t x) {
  cell c;
  c.number = static_cast<double>(x);
  return c;
}
// An empty string makes a present cell with no words, not a missing one.
cell text(std::string words) {
  cell c;
  c.text = std::move(words);
  return c;
}
// Stored in the same member as counts and numbers; only the column's type says that 1 and 0 mean
// yes and no.
cell flag(bool x) {
  cell c;
  c.number = x ? 1.0 : 0.0;
  return c;
}
// The interval's and the estimate's values exist only for a computed method.
cell when_computed(const result_row& row, cell c) {
  // The cell is built before this test, so a getter reads its fields for a method that was not
  // computed too and the result is dropped here. A new getter must therefore read only what can be
  // read without a computation.
  if (row.method->computed) return c;
  return none();
}

// A side's effect (percent) or shift: missing where no end was found; an open
// side's -100 % / +inf (from) or +inf % / -inf (to) is marked open.
enum class scale { percent, shift, time_ratio };
// The time ratio is exp(-shift), not 1 + percent / 100: an open end's shift of
// +inf or -inf gives exactly 0 or inf, and a ratio near 1 keeps its digits.
double on_scale(double shift, double percent, scale s) {
  switch (s) {
    case scale::percent: return percent;
    case scale::shift: return shift;
    case scale::time_ratio: return std::exp(-shift);
  }
  return shift;
}
cell side_value(const result_row& row, const interval_side& side, scale s) {
  if (!side.has_end()) return when_computed(row, none());
  cell c = number(on_scale(side.shift, side.percent, s));
  c.open = side.kind == side_kind::open;
  return when_computed(row, c);
}
cell estimate_value(const result_row& row, scale s) {
  const point_estimate& e = row.estimate();
  if (!e.found) return when_computed(row, none());
  return when_computed(row, number(on_scale(e.shift, e.percent, s)));
}
cell check_cdf(const check_value& c) { return c.done ? number(c.cdf) : none(); }
cell check_se(const check_value& c) { return c.done ? number(c.se) : none(); }
cell check_flag(const check_value& c) { return count(c.done && c.flagged ? 1 : 0); }

using row_t = const result_row&;
// Places are bits that can be joined. from_open and to_open are for JSON alone, while the CSV has
// the same fact in words in from_end and to_end. Facts of the whole test, such as end or the edge
// points, are for the CSV alone, since they would repeat in each of JSON's interval records.
constexpr unsigned both = in_csv | in_json;

const std::vector<column> columns = {
    {"test", "the test: lgr, gwl, ghn, twr, flh, or fh(rho,gamma)", column_type::text, in_csv,
     [](row_t row) { return text(row.test->test); }},
    {"approximation", "the method: normal, saddlepoint or exact", column_type::text, both,
     [](row_t row) { return text(method_name(row.method->which)); }},
    {"interval", "precise (ends at change points), conservative or regular (grid points)", column_type::text, both,
     [](row_t row) { return text(interval_kind_name(row.kind)); }},
    {"from_percent", "the lower end as an effect in percent (-100 where open)", column_type::number, both,
     [](row_t row) { return side_value(row, row.bounds().from, scale::percent); }},
    {"from_time_ratio", "the lower end as a time ratio exp(-shift), treated times over control times (0 where open)",
     column_type::number, both, [](row_t row) { return side_value(row, row.bounds().from, scale::time_ratio); }},
    {"from_cdf", "the distribution function at the lower end (open: the level it settles at)", column_type::number,
     both, [](row_t row) { return when_computed(row, number(row.bounds().from.cdf)); }},
    {"from_open", "the lower end is open", column_type::flag, in_json,
     [](row_t row) { return flag(row.bounds().from.kind == side_kind::open); }},
    {"to_percent", "the upper end as an effect in percent (inf where open)", column_type::number, both,
     [](row_t row) { return side_value(row, row.bounds().to, scale::percent); }},
    {"to_time_ratio", "the upper end as a time ratio (inf where open)", column_type::number, both,
     [](row_t row) { return side_value(row, row.bounds().to, scale::time_ratio); }},
    {"to_cdf", "the distribution function at the upper end (open: the level it settles at)", column_type::number,
     both, [](row_t row) { return when_computed(row, number(row.bounds().to.cdf)); }},
    {"to_open", "the upper end is open", column_type::flag, in_json,
     [](row_t row) { return flag(row.bounds().to.kind == side_kind::open); }},
    {"from_shift", "the lower end's shift of the log times (inf where open)", column_type::number, both,
     [](row_t row) { return side_value(row, row.bounds().from, scale::shift); }},
    {"to_shift", "the upper end's shift of the log times (-inf where open)", column_type::number, both,
     [](row_t row) { return side_value(row, row.bounds().to, scale::shift); }},
    {"end", "how the test's search ended", column_type::text, in_csv,
     [](row_t row) { return text(outcome_name(row.test->end)); }},
    {"zero_t_hat_shifts", "shifts at which t_hat was 0", column_type::count, in_csv,
     [](row_t row) { return count(row.test->zero_t_hat_shifts); }},
    {"lower_edge_points", "grid points at the lower edge of the score sum's support", column_type::count, in_csv,
     [](row_t row) { return count(edge_points(*row.test, true)); }},
    {"upper_edge_points", "grid points at the upper edge of the score sum's support", column_type::count, in_csv,
     [](row_t row) { return count(edge_points(*row.test, false)); }},
    {"from_end", "the lower end: crossing, open, not_found or not_determined", column_type::text, both,
     [](row_t row) { return when_computed(row, text(side_kind_name(row.bounds().from.kind))); }},
    {"to_end", "the upper end: crossing, open, not_found or not_determined", column_type::text, both,
     [](row_t row) { return when_computed(row, text(side_kind_name(row.bounds().to.kind))); }},
    {"estimate_percent", "the estimate (where the function crosses 0.5) in percent", column_type::number, both,
     [](row_t row) { return estimate_value(row, scale::percent); }},
    {"estimate_time_ratio", "the estimate as a time ratio", column_type::number, both,
     [](row_t row) { return estimate_value(row, scale::time_ratio); }},
    {"estimate_shift", "the estimate as a shift", column_type::number, both,
     [](row_t row) { return estimate_value(row, scale::shift); }},
    {"p_value", "the p-value for no effect at shift 0: two-sided 2 min(F, 1 - F), less F, greater 1 - F",
     column_type::number, both,
     [](row_t row) { return when_computed(row, number(row.method->p_value)); }},
    {"log_p_value", "the p-value's natural log, which keeps a p-value below the double range (where p_value is 0)",
     column_type::number, both, [](row_t row) { return when_computed(row, number(row.method->log_p_value)); }},
    {"centre_shifts", "grid shifts where t_hat was near 0 and the tail formula's expansion around the centre was used",
     column_type::count, in_csv, [](row_t row) { return count(row.method->centre_shifts); }},
    {"exact_tail_shifts", "grid shifts where the saddlepoint's tails were counted exactly", column_type::count,
     in_csv, [](row_t row) { return count(row.method->exact_tail_shifts); }},
    {"unavailable_shifts", "grid shifts at which the method has no value", column_type::count, in_csv,
     [](row_t row) { return count(row.method->unavailable_shifts()); }},
    {"unavailable_reasons", "those shifts by reason (negative_radicand:3;...)", column_type::text, in_csv,
     [](row_t row) { return text(unavailable_names(*row.method)); }},
    {"from_check", "random relabellings at the lower end: the mid-p value", column_type::number, both,
     [](row_t row) { return check_cdf(row.bounds().from.check); }},
    {"from_check_se", "its standard error", column_type::number, both,
     [](row_t row) { return check_se(row.bounds().from.check); }},
    {"to_check", "random relabellings at the upper end: the mid-p value", column_type::number, both,
     [](row_t row) { return check_cdf(row.bounds().to.check); }},
    {"to_check_se", "its standard error", column_type::number, both,
     [](row_t row) { return check_se(row.bounds().to.check); }},
    {"estimate_check", "random relabellings at the estimate: the mid-p value", column_type::number, both,
     [](row_t row) { return check_cdf(row.estimate().check); }},
    {"estimate_check_se", "its standard error", column_type::number, both,
     [](row_t row) { return check_se(row.estimate().check); }},
    // Flags as counts, 1 or 0, as the R and Python tables hold them and write them.
    {"from_check_flagged",
     "1 where the check at the lower end differs from the method by more than four standard errors or lies on the "
     "wrong side of its level by more than one, else 0",
     column_type::count, in_csv, [](row_t row) { return check_flag(row.bounds().from.check); }},
    {"to_check_flagged", "... at the upper end", column_type::count, in_csv,
     [](row_t row) { return check_flag(row.bounds().to.check); }},
    {"estimate_check_flagged", "1 where the check at the estimate differs by more than four standard errors, else 0",
     column_type::count, in_csv, [](row_t row) { return check_flag(row.estimate().check); }},
};

}  // namespace

// The list is constant once built, so references to its entries stay good. It is filled during
// static initialisation, so it must not be read from another file's static initialiser.
const std::vector<column>& result_columns() { return columns; }

const std::vector<curve_column>& curve_columns() {
  static const std::vector<curve_column> named = {
      {"test", "the test"},
      {"shift", "the shift of the treated group's log times at this point"},
      {"effect_percent", "the shift as an effect in percent, (exp(-shift) - 1) x 100"},
      {"normal_cdf", "the normal approximation's distribution function (empty where it has no value)"},
      {"saddle_cdf", "the saddlepoint approximation's distribution function (empty where it has no value)"},
      {"exact_cdf", "the permutation distribution's mid-p distribution function (empty where not computed)"},
      {"availability", "both, normal_only, saddle_only, neither, lower_edge or upper_edge"},
  };
  return named;
}

std::string by_heading(const std::string& by_column) {
  // The table's headings are those of the CSV or words no column name takes.
  static const char* const table_headings[] = {"test", "method", "interval", "from", "CDF", "to", "estimate",
                                               "point", "time ratio", "relabelled", "se"};
  bool taken = false;
  for (const column& c : columns) taken = taken || by_column == c.name;
  for (const curve_column& c : curve_columns()) taken = taken || by_column == c.name;
  for (const char* heading : table_headings) taken = taken || by_column == heading;
  return taken ? "by_" + by_column : by_column;
}

// Normal and saddlepoint are listed even when they were not computed. Exact comes first when
// computed, last when refused, and is absent when neither holds: the orders are exact, normal,
// saddlepoint; or normal, saddlepoint, exact; or the first two alone. The pointers lead into
// r.methods, so r must outlive the list.
std::vector<const method_result*> reported_methods(const result& r) {
  std::vector<const method_result*> methods = {&r.methods[static_cast<int>(method::normal)],
                                               &r.methods[static_cast<int>(method::saddlepoint)]};
  // The enumerator's value is the index into methods, so the enum and the array must keep the same
  // order.
  const method_result& exact = r.methods[static_cast<int>(method::exact)];
  // The permutation distribution itself, where it was computed, leads.
  if (exact.computed) methods.insert(methods.begin(), &exact);
  else if (!exact.refusal.ok()) methods.push_back(&exact);
  return methods;
}

// The table's columns, the run facts and the summary lines all read the two counts through this
// one choice.
int64_t edge_points(const result& r, bool lower) { return lower ? r.lower_edge_points : r.upper_edge_points; }

// Three rows per method, so nine when exact was computed and six otherwise. Normal and saddlepoint
// keep their rows when not computed, with the cells that pass through when_computed missing. A row
// holds the addresses of r and of its method, so r must outlive the rows too.
std::vector<result_row> result_rows(const result& r) {
  std::vector<result_row> rows;
  for (const method_result* m : reported_methods(r)) {
    // A method left out has no rows: its refusal is in the summary and the method's record.
    if (m->which == method::exact && !m->computed) continue;
    for (const interval_kind kind : {interval_kind::precise, interval_kind::conservative, interval_kind::regular}) {
      rows.push_back({&r, m, kind});
    }
  }
  return rows;
}

// The widest result is a sign, 309 digits, the point and five decimals, 316 characters. An open
// end's infinity is printed as inf; n/a is kept for a value that does not exist.
std::string table_number(const std::optional<double>& x) {
  if (!x) return "n/a";
  char buffer[512];  // room for the widest %.5f of a double
  std::snprintf(buffer, sizeof buffer, "%.5f", *x);
  return buffer;
}

// Five significant digits instead of five decimals, so that small ratios stay readable. The #
// keeps trailing zeros: 1 becomes 1.0000 and 0.5 becomes 0.50000, while 123456 becomes 1.2346e+05.
std::string table_ratio(const std::optional<double>& x) {
  if (!x) return "n/a";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%#.5g", *x);
  return buffer;
}

std::string table_probability(const std::optional<double>& x) {
  // The test for an empty optional comes first because the other two read through it.
  if (!x || *x == 0.0 || std::fabs(*x) >= 1e-4) return table_number(x);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3e", *x);
  return buffer;
}

// A missing value is an empty field here, not the n/a of the tables for people. The digits are
// those of the stored double, so 0.1 is written 0.10000000000000001; the longest form takes 24
// characters.
std::string csv_number(const std::optional<double>& x) {
  if (!x) return "";
  char buffer[32];  // 17 significant digits read back as the same double
  std::snprintf(buffer, sizeof buffer, "%.17g", *x);
  return buffer;
}

}  // namespace wlrci
