// The table shows five decimals, as "result.txt" does; CSV (17 significant
// digits, inf and -inf for the open ends) and JSON (the shortest exact form, null
// and a boolean for the open ends) give values that read back as the same doubles.
#include "cli/output_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>


#ifndef WLRCI_VERSION
#define WLRCI_VERSION "unknown"
#endif

namespace {

// Keys in the order they are written.
using json = nlohmann::ordered_json;

std::string printed(const char* format, double x) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

std::string plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string table_number(const std::optional<double>& x) { return x ? printed("%.5f", *x) : "n/a"; }
std::string csv_number(const std::optional<double>& x) { return x ? printed("%.17g", *x) : ""; }
json json_number(const std::optional<double>& x) { return x ? json(*x) : json(nullptr); }

std::optional<double> side_percent(const wlrci::interval_side& side) {
  if (side.kind == wlrci::side_kind::not_found) return std::nullopt;
  return side.percent;
}
std::optional<double> side_shift(const wlrci::interval_side& side) {
  if (side.kind == wlrci::side_kind::not_found) return std::nullopt;
  return side.shift;
}

std::string table_side(const wlrci::interval_side& side) {
  return side.kind == wlrci::side_kind::open ? "open" : table_number(side_percent(side));
}

std::optional<double> estimate_percent(const wlrci::method_result& m) {
  return m.estimate.found ? std::optional<double>(m.estimate.percent) : std::nullopt;
}
std::optional<double> estimate_shift(const wlrci::method_result& m) {
  return m.estimate.found ? std::optional<double>(m.estimate.shift) : std::nullopt;
}

std::optional<double> check_cdf(const wlrci::check_value& c) {
  return c.done ? std::optional<double>(c.cdf) : std::nullopt;
}
std::optional<double> check_se(const wlrci::check_value& c) {
  return c.done ? std::optional<double>(c.se) : std::nullopt;
}

// Text columns left-aligned, the rest right-aligned, two blanks between columns.
std::string aligned(const std::vector<std::vector<std::string>>& rows, size_t text_columns) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string pad(widths[c] - row[c].size(), ' ');
      if (c > 0) line += "  ";
      line += c < text_columns ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

bool has_grid(const wlrci::result& r) { return r.methods[0].computed; }

std::string search_text(const test_outcome& outcome) {
  const wlrci::result& r = outcome.result;
  if (!has_grid(r)) {
    return std::string("failed: ") + (r.message.empty() ? wlrci::outcome_name(r.end) : r.message);
  }
  std::string text = "bracket " + printed("%.0f", r.delta_lo) + " to " + printed("%.0f", r.delta_hi) + ", " +
                     plural(r.grid_points, "grid point", "grid points");
  if (r.end == wlrci::outcome::no_interval) text += "; no interval: " + r.message;
  return text;
}

std::string p_value_text(const wlrci::method_result& m) {
  if (m.p_value) return printed("%.4g", *m.p_value);
  return std::string("n/a (") + wlrci::reason_text(m.p_value_why) + ")";
}

// What a reader needs to know about one method beyond its rows, or nothing.
std::vector<std::string> method_notes(const wlrci::result& r, const wlrci::method_result& m) {
  const std::string name = r.test + " " + wlrci::method_name(m.which);
  std::vector<std::string> notes;
  if (!m.computed) {
    notes.push_back(name + ": not computed: " + m.refusal);
    return notes;
  }
  const wlrci::interval_side& to = m.regular.to;
  const wlrci::interval_side& from = m.regular.from;
  if (to.kind == wlrci::side_kind::open) {
    notes.push_back(name + ": open above: " +
                    (to.cdf ? "the distribution function settles at " + table_number(to.cdf) +
                                  " without falling to 0.025"
                            : std::string("no value from some shift on toward larger effects")) +
                    ", so no effect however large is rejected");
  }
  if (from.kind == wlrci::side_kind::open) {
    notes.push_back(name + ": open below: " +
                    (from.cdf ? "the distribution function settles at " + table_number(from.cdf) +
                                    " without rising to 0.975"
                              : std::string("no value from some shift on toward smaller effects")) +
                    ", so no effect down to -100 % is rejected");
  }
  if (to.kind == wlrci::side_kind::not_found) notes.push_back(name + ": upper end not found: " + to.reason);
  if (from.kind == wlrci::side_kind::not_found) notes.push_back(name + ": lower end not found: " + from.reason);
  const int64_t missing = m.unavailable_shifts();
  if (missing > 0) {
    notes.push_back(name + ": no value at " + plural(missing, "grid shift", "grid shifts") + " (" +
                    wlrci::unavailable_words(m) + "); no rejection there");
  }
  if (m.centre_shifts > 0) {
    notes.push_back(name + ": t_hat near 0 at " + plural(m.centre_shifts, "grid shift", "grid shifts") +
                    "; the tail formula's expansion around the centre is used there");
  }
  if (m.exact_tail_shifts > 0) {
    notes.push_back(name + ": the tails counted exactly at " +
                    plural(m.exact_tail_shifts, "grid shift", "grid shifts") +
                    " (few relabellings beyond the observed sum, or few distinct scores)");
  }
  if (!m.estimate.found) {
    notes.push_back(name + ": no estimate: " + m.estimate.reason);
  } else if (m.estimate.several_crossings) {
    notes.push_back(name + ": the distribution function crosses 0.5 more than once; the estimate is the "
                           "midpoint between the outermost crossings");
  }
  if (m.lattice) {
    notes.push_back(name + ": scores rounded to a lattice of step " + printed("%.3g", m.lattice_step) +
                    "; the values can move by at most " + printed("%.3g", m.lattice_bound));
  }
  for (const auto& [label, check] :
       {std::pair<const char*, const wlrci::check_value*>{"the regular interval's lower end", &m.regular.from.check},
        {"the regular interval's upper end", &m.regular.to.check},
        {"the estimate", &m.estimate.check}}) {
    if (check->done && check->flagged) {
      notes.push_back(name + ": at " + std::string(label) +
                      " the random relabellings differ from the method by more than four standard errors");
    }
  }
  return notes;
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::vector<const wlrci::method_result*> reported_methods(const wlrci::result& result) {
  std::vector<const wlrci::method_result*> methods = {&result.methods[0], &result.methods[1]};
  const wlrci::method_result& exact = result.methods[2];
  if (exact.computed || !exact.refusal.empty()) methods.push_back(&exact);
  return methods;
}

std::vector<std::string> test_summary(const test_outcome& outcome) {
  const wlrci::result& r = outcome.result;
  std::string first = r.test + ": " + search_text(outcome);
  if (r.zero_t_hat_shifts > 0) {
    first += "; t_hat was 0 at " + plural(r.zero_t_hat_shifts, "shift", "shifts");
  }
  const int64_t lower = edge_points(outcome, true), upper = edge_points(outcome, false);
  if (lower + upper > 0) {
    first += "; the score sum is at an edge of its support at " +
             plural(lower + upper, "grid point", "grid points") + " (lower " + std::to_string(lower) + ", upper " +
             std::to_string(upper) + "), where every method takes the exact mid-p value";
  }
  if (r.strata > 1 || r.strata_without_contrast > 0) {
    first += "; " + plural(r.strata, "stratum", "strata") + " with both groups";
    if (r.strata_without_contrast > 0) {
      first += ", " + std::to_string(r.strata_without_contrast) + " without (no contrast there, left out)";
    }
  }
  std::vector<std::string> lines = {first};
  if (!has_grid(r)) return lines;
  std::string p = r.test + ": p-value for no effect:";
  const auto methods = reported_methods(r);
  for (size_t i = 0; i < methods.size(); ++i) {
    if (!methods[i]->computed) continue;
    p += std::string(i > 0 ? ", " : " ") + wlrci::method_name(methods[i]->which) + " " +
         p_value_text(*methods[i]);
  }
  lines.push_back(p);
  for (const wlrci::method_result* m : methods) {
    for (std::string& note : method_notes(r, *m)) lines.push_back(std::move(note));
  }
  return lines;
}

std::string data_set_text(const scripted_data& data) {
  std::string text = std::to_string(data.n) + " records, " + std::to_string(data.n1) + " in group 1";
  if (!data.stratum_labels.empty()) text += ", " + plural(static_cast<int64_t>(data.stratum_labels.size()), "stratum", "strata");
  if (!data.note.empty()) text += " (" + data.note + ")";
  return text;
}

// The random relabellings beside each method's value at its regular interval's
// ends and at its estimate; "*" where they differ by more than four standard errors.
std::string check_table(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  std::vector<std::vector<std::string>> rows = {
      {"test", "approximation", "point", "effect %", "CDF", "relabelled", "se", ""}};
  if (by) rows.front().insert(rows.front().begin(), run.by_column);
  for (const set_outcome& set : run.sets) {
    for (const test_outcome& outcome : set.outcomes) {
      const wlrci::result& r = outcome.result;
      for (const wlrci::method_result* m : reported_methods(r)) {
        if (!m->computed) continue;
        const struct {
          const char* point;
          std::optional<double> percent, cdf;
          const wlrci::check_value& check;
        } points[] = {{"from", side_percent(m->regular.from), m->regular.from.cdf, m->regular.from.check},
                      {"to", side_percent(m->regular.to), m->regular.to.cdf, m->regular.to.check},
                      {"estimate", estimate_percent(*m), m->estimate.check.method_cdf, m->estimate.check}};
        for (const auto& p : points) {
          if (!p.check.done) continue;
          const bool open = p.percent && std::isinf(*p.percent);
          std::vector<std::string> row = {r.test,
                                          wlrci::method_name(m->which),
                                          p.point,
                                          open ? "open" : table_number(p.percent),
                                          p.cdf ? table_number(p.cdf) : "",
                                          table_number(p.check.cdf),
                                          table_number(p.check.se),
                                          p.check.flagged ? "*" : ""};
          if (by) row.insert(row.begin(), set.data->by_value);
          rows.push_back(std::move(row));
        }
      }
    }
  }
  if (rows.size() == 1) return {};
  return "Random relabellings at the regular intervals' ends and the estimates (mid-p value and its\n"
         "standard error; * where it differs from the method's by more than four standard errors):\n\n" +
         aligned(rows, by ? 4 : 3);
}

std::string table_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  std::string text = "wlrci " WLRCI_VERSION ": " + run.source + ", ";
  if (by) {
    text += plural(static_cast<int64_t>(run.sets.size()), "data set", "data sets") + " by " + run.by_column + "\n\n";
  } else {
    text += data_set_text(*run.sets.front().data) + "\n\n";
  }
  std::vector<std::vector<std::string>> rows = {
      {"test", "approximation", "interval", "from %", "CDF", "to %", "CDF", "estimate %"}};
  if (by) rows.front().insert(rows.front().begin(), run.by_column);
  for (const set_outcome& set : run.sets) {
    for (const test_outcome& outcome : set.outcomes) {
      const wlrci::result& r = outcome.result;
      if (!has_grid(r)) continue;
      for (const wlrci::method_result* m : reported_methods(r)) {
        if (!m->computed) continue;
        for (const bool conservative : {true, false}) {
          const wlrci::interval& i = conservative ? m->conservative : m->regular;
          std::vector<std::string> row = {r.test, wlrci::method_name(m->which),
                                          conservative ? "conservative" : "regular", table_side(i.from),
                                          table_number(i.from.cdf), table_side(i.to), table_number(i.to.cdf),
                                          table_number(estimate_percent(*m))};
          if (by) row.insert(row.begin(), set.data->by_value);
          rows.push_back(std::move(row));
        }
      }
    }
  }
  if (rows.size() > 1) text += aligned(rows, by ? 4 : 3) + "\n";
  const std::string checks = check_table(run);
  if (!checks.empty()) text += checks + "\n";
  for (const set_outcome& set : run.sets) {
    const std::string prefix = by ? run.by_column + " " + set.data->by_value + ": " : "";
    if (by) {
      text += prefix + (set.data->failure ? "failed: " + set.data->failure->reason : data_set_text(*set.data)) + "\n";
    }
    for (const test_outcome& outcome : set.outcomes) {
      for (const std::string& line : test_summary(outcome)) text += prefix + line + "\n";
    }
  }
  return text;
}

std::string csv_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  std::string text = by ? csv_field(run.by_column) + "," : std::string();
  text +=
      "test,approximation,interval,from_percent,from_cdf,to_percent,to_cdf,from_shift,to_shift,end,"
      "zero_t_hat_shifts,lower_edge_points,upper_edge_points,from_end,to_end,estimate_percent,estimate_shift,"
      "p_value,centre_shifts,exact_tail_shifts,unavailable_shifts,unavailable_reasons,from_check,from_check_se,to_check,"
      "to_check_se,estimate_check,estimate_check_se\n";
  for (const set_outcome& set : run.sets) {
  for (const test_outcome& outcome : set.outcomes) {
    const wlrci::result& r = outcome.result;
    for (const wlrci::method_result* m : reported_methods(r)) {
      for (const bool conservative : {true, false}) {
        const wlrci::interval& i = conservative ? m->conservative : m->regular;
        const bool shown = m->computed;
        if (by) text += csv_field(set.data->by_value) + ",";
        auto when = [shown](std::string field) { return shown ? field : std::string(); };
        const std::vector<std::string> fields = {
            r.test,
            wlrci::method_name(m->which),
            conservative ? "conservative" : "regular",
            when(csv_number(side_percent(i.from))),
            when(csv_number(i.from.cdf)),
            when(csv_number(side_percent(i.to))),
            when(csv_number(i.to.cdf)),
            when(csv_number(side_shift(i.from))),
            when(csv_number(side_shift(i.to))),
            wlrci::outcome_name(r.end),
            std::to_string(r.zero_t_hat_shifts),
            std::to_string(edge_points(outcome, true)),
            std::to_string(edge_points(outcome, false)),
            when(wlrci::side_kind_name(i.from.kind)),
            when(wlrci::side_kind_name(i.to.kind)),
            when(csv_number(estimate_percent(*m))),
            when(csv_number(estimate_shift(*m))),
            when(csv_number(m->p_value)),
            std::to_string(m->centre_shifts),
            std::to_string(m->exact_tail_shifts),
            std::to_string(m->unavailable_shifts()),
            wlrci::unavailable_names(*m),
            csv_number(check_cdf(i.from.check)),
            csv_number(check_se(i.from.check)),
            csv_number(check_cdf(i.to.check)),
            csv_number(check_se(i.to.check)),
            csv_number(check_cdf(m->estimate.check)),
            csv_number(check_se(m->estimate.check)),
        };
        for (size_t f = 0; f < fields.size(); ++f) text += (f > 0 ? "," : "") + fields[f];
        text += "\n";
      }
    }
  }
  }
  return text;
}


std::string json_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  json tests = json::array(), sets = json::array();
  for (const set_outcome& set : run.sets) {
    const scripted_data& data = *set.data;
    json entry = {{"n", data.n}, {"n1", data.n1}};
    if (by) entry = {{run.by_column, data.by_value}, {"n", data.n}, {"n1", data.n1}};
    if (!data.stratum_labels.empty()) entry["strata"] = data.stratum_labels;
    if (!data.note.empty()) entry["note"] = data.note;
    if (data.failure) entry["failure"] = {{"operation", data.failure->operation}, {"reason", data.failure->reason}};
    sets.push_back(entry);
  for (const test_outcome& outcome : set.outcomes) {
    const wlrci::result& r = outcome.result;
    json intervals = json::array(), methods = json::array();
    if (has_grid(r)) {
      for (const wlrci::method_result* m : reported_methods(r)) {
        json unavailable = json::object();
        for (int k = 0; k < wlrci::reason_count; ++k) {
          if (m->unavailable[k] > 0) {
            unavailable[wlrci::reason_name(static_cast<wlrci::unavailable_reason>(k))] = m->unavailable[k];
          }
        }
        json method = {{"approximation", wlrci::method_name(m->which)},
                       {"computed", m->computed},
                       {"estimate_percent", json_number(estimate_percent(*m))},
                       {"estimate_shift", json_number(estimate_shift(*m))},
                       {"estimate_several_crossings", m->estimate.several_crossings},
                       {"cdf_at_zero", json_number(m->cdf_at_zero)},
                       {"p_value", json_number(m->p_value)},
                       {"unavailable_shifts", m->unavailable_shifts()},
                       {"unavailable", unavailable},
                       {"centre_shifts", m->centre_shifts},
                       {"exact_tail_shifts", m->exact_tail_shifts}};
        if (!m->refusal.empty()) method["refusal"] = m->refusal;
        if (m->which == wlrci::method::exact && m->computed) {
          method["exact_orders"] = m->exact_shifts;  // orders of the sample counted
          if (m->lattice) {
            method["lattice_step"] = m->lattice_step;
            method["lattice_bound"] = m->lattice_bound;
          }
        }
        if (m->estimate.check.done) {
          method["estimate_check"] = m->estimate.check.cdf;
          method["estimate_check_se"] = m->estimate.check.se;
          method["estimate_check_flagged"] = m->estimate.check.flagged;
          if (m->estimate.check.method_cdf) method["estimate_cdf"] = *m->estimate.check.method_cdf;
        }

        methods.push_back(method);
        if (!m->computed) continue;
        for (const bool conservative : {true, false}) {
          const wlrci::interval& i = conservative ? m->conservative : m->regular;
          json row = {{"approximation", wlrci::method_name(m->which)},
                      {"interval", conservative ? "conservative" : "regular"},
                      {"from_percent", i.from.kind == wlrci::side_kind::crossing ? json(i.from.percent) : json(nullptr)},
                      {"from_cdf", json_number(i.from.cdf)},
                      {"from_open", i.from.kind == wlrci::side_kind::open},
                      {"to_percent", i.to.kind == wlrci::side_kind::crossing ? json(i.to.percent) : json(nullptr)},
                      {"to_cdf", json_number(i.to.cdf)},
                      {"to_open", i.to.kind == wlrci::side_kind::open},
                      {"from_shift", i.from.kind == wlrci::side_kind::crossing ? json(i.from.shift) : json(nullptr)},
                      {"to_shift", i.to.kind == wlrci::side_kind::crossing ? json(i.to.shift) : json(nullptr)},
                      {"from_end", wlrci::side_kind_name(i.from.kind)},
                      {"to_end", wlrci::side_kind_name(i.to.kind)},
                      {"estimate_percent", json_number(estimate_percent(*m))},
                      {"estimate_shift", json_number(estimate_shift(*m))},
                      {"p_value", json_number(m->p_value)},
                      {"from_check", json_number(check_cdf(i.from.check))},
                      {"from_check_se", json_number(check_se(i.from.check))},
                      {"to_check", json_number(check_cdf(i.to.check))},
                      {"to_check_se", json_number(check_se(i.to.check))},
                      {"estimate_check", json_number(check_cdf(m->estimate.check))},
                      {"estimate_check_se", json_number(check_se(m->estimate.check))}};
          // Where checked: whether the relabellings differ by more than four standard errors.
          if (i.from.check.done) row["from_check_flagged"] = i.from.check.flagged;
          if (i.to.check.done) row["to_check_flagged"] = i.to.check.flagged;
          if (i.from.kind == wlrci::side_kind::not_found) row["from_reason"] = i.from.reason;
          if (i.to.kind == wlrci::side_kind::not_found) row["to_reason"] = i.to.reason;
          intervals.push_back(row);
        }
      }
    }
    json summary = json::array();
    for (const std::string& line : test_summary(outcome)) summary.push_back(line);
    json test = json::object();
    if (by) test[run.by_column] = data.by_value;
    test.update(json{{"test", r.test},
                 {"end", wlrci::outcome_name(r.end)},
                 {"finished", finished(outcome)},
                 {"summary", summary},
                 {"zero_t_hat_shifts", r.zero_t_hat_shifts},
                 {"lower_edge_points", edge_points(outcome, true)},
                 {"upper_edge_points", edge_points(outcome, false)},
                 {"intervals", intervals},
                 {"methods", methods},
                 {"elapsed_seconds", outcome.elapsed_seconds}});
    if (r.strata > 1 || r.strata_without_contrast > 0) {
      test["strata"] = r.strata;
      test["strata_without_both_groups"] = r.strata_without_contrast;
    }
    if (has_grid(r)) {
      test["bracket"] = {{"delta_lo", r.delta_lo}, {"delta_hi", r.delta_hi}};
      test["grid_points"] = r.grid_points;
    }
    if (!r.notices.empty()) test["mid_p"] = r.mid_p;
    if (!r.message.empty()) test["message"] = r.message;
    tests.push_back(test);
  }
  }
  json document = {{"program", "wlrci"}, {"version", WLRCI_VERSION}};
  if (by) {
    document["data"] = {{"source", run.source}, {"by", run.by_column}, {"data_sets", sets}};
  } else {
    document["data"] = {{"source", run.source}};
    document["data"].update(sets.front());
  }
  document["tests"] = tests;
  // A file name need not be valid UTF-8: such bytes are replaced, not refused.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string format_output(output_format format, const run_outputs& run) {
  switch (format) {
    case output_format::table: return table_text(run);
    case output_format::csv: return csv_text(run);
    case output_format::json: return json_text(run);
  }
  return "";
}
