// The Python package's one way into the library: wlrci::analyse once per test
// with the command line's rules, the GIL released while it runs, and the results
// kept in a fit object that hands Python the library's column table (the CSV's
// columns), the grid, the facts of each search and of each method (its fact
// tables) and the library's words (the tables for people, the summary lines,
// the further notes). Python words none of its own about a result.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "wlrci.h"

namespace py = pybind11;

namespace {

// The grid's progress, written by the library's worker threads and read by a
// Python thread that draws the bar: plain atomics, no Python object touched.
struct progress_state {
  std::atomic<int64_t> done{0}, total{0}, test{0};
};

struct fit {
  std::vector<wlrci::result> results;
};

// The CSV's columns of every test's rows: numbers as float64 (NaN where
// missing), counts as int64, text as str (empty where missing).
py::dict table(const fit& f) {
  std::vector<wlrci::result_row> rows;
  for (const wlrci::result& r : f.results) {
    for (const wlrci::result_row& row : wlrci::result_rows(r)) rows.push_back(row);
  }
  const auto size = static_cast<py::ssize_t>(rows.size());
  py::dict out;
  for (const wlrci::column& column : wlrci::result_columns()) {
    if (!(column.places & wlrci::in_csv)) continue;
    switch (column.type) {
      case wlrci::column_type::number: {
        py::array_t<double> values(size);
        auto v = values.mutable_unchecked<1>();
        for (py::ssize_t i = 0; i < size; ++i) {
          const wlrci::cell c = column.get(rows[static_cast<size_t>(i)]);
          v(i) = c.missing ? std::nan("") : c.number;
        }
        out[column.name] = values;
        break;
      }
      case wlrci::column_type::count:
      case wlrci::column_type::flag: {
        py::array_t<int64_t> values(size);
        auto v = values.mutable_unchecked<1>();
        for (py::ssize_t i = 0; i < size; ++i) {
          v(i) = static_cast<int64_t>(column.get(rows[static_cast<size_t>(i)]).number);
        }
        out[column.name] = values;
        break;
      }
      case wlrci::column_type::text: {
        py::list values;
        for (const wlrci::result_row& row : rows) values.append(column.get(row).text);
        out[column.name] = values;
        break;
      }
    }
  }
  return out;
}

// The grid of every test, as the command line's --curve writes it (NaN where a
// method has no value, and at an edge of the support, whatever its values say).
py::dict curve(const fit& f) {
  size_t size = 0;
  for (const wlrci::result& r : f.results) size += r.curve.size();
  const auto n = static_cast<py::ssize_t>(size);
  py::array_t<double> shift(n), percent(n), cdf[wlrci::method_count] = {py::array_t<double>(n),
                                                                        py::array_t<double>(n),
                                                                        py::array_t<double>(n)};
  py::list test, availability;
  auto s = shift.mutable_unchecked<1>();
  auto p = percent.mutable_unchecked<1>();
  py::ssize_t i = 0;
  for (const wlrci::result& r : f.results) {
    for (const wlrci::curve_point& point : r.curve) {
      test.append(r.test);
      s(i) = point.shift;
      p(i) = point.percent;
      for (int m = 0; m < wlrci::method_count; ++m) {
        const bool shown = point.kind == wlrci::point_kind::regular && point.cdf[m].available();
        cdf[m].mutable_at(i) = shown ? point.cdf[m].cdf : std::nan("");
      }
      availability.append(wlrci::availability_name(point));
      ++i;
    }
  }
  py::dict out;
  out["test"] = test;
  out["shift"] = shift;
  out["effect_percent"] = percent;
  out["normal_cdf"] = cdf[static_cast<int>(wlrci::method::normal)];
  out["saddle_cdf"] = cdf[static_cast<int>(wlrci::method::saddlepoint)];
  out["exact_cdf"] = cdf[static_cast<int>(wlrci::method::exact)];
  out["availability"] = availability;
  return out;
}

// A fact as Python holds it: a float (None where missing), an int, a str, a
// bool or a list of str.
py::object fact_object(wlrci::fact_type type, const wlrci::fact_value& value) {
  switch (type) {
    case wlrci::fact_type::number: return value.missing ? py::object(py::none()) : py::object(py::float_(value.number));
    case wlrci::fact_type::integer:
    case wlrci::fact_type::count: return py::int_(static_cast<int64_t>(value.number));
    case wlrci::fact_type::text: return py::str(value.text);
    case wlrci::fact_type::flag: return py::bool_(value.number != 0.0);
    case wlrci::fact_type::lines: return py::cast(value.lines);
  }
  return py::none();
}

// How one test's search went: the library's run facts, its refusals and gaps.
py::dict facts(const wlrci::result& r) {
  py::dict out;
  for (const wlrci::run_fact& fact : wlrci::run_facts()) out[fact.name] = fact_object(fact.type, fact.get(r));
  // The standardized statistic at shift 0 (result::statistic_at_zero), None where there is none.
  out["statistic"] = r.statistic_at_zero ? py::object(py::float_(*r.statistic_at_zero)) : py::object(py::none());
  py::list refusals;
  for (const wlrci::method_result* m : wlrci::reported_methods(r)) {
    if (!m->computed && !m->refusal.ok()) {
      refusals.append(py::make_tuple(wlrci::method_name(m->which), m->refusal.message));
    }
  }
  out["refusals"] = refusals;
  // Where the shifts not rejected are not an interval: each method's rejected
  // grid stretches inside its hull, as (low shift, high shift, low %, high %).
  py::dict gaps;
  for (const wlrci::method_result* m : wlrci::reported_methods(r)) {
    if (!m->computed) continue;
    py::list list;
    for (const wlrci::interval_gap& g : m->gaps) {
      list.append(py::make_tuple(g.low_shift, g.high_shift, g.low_percent, g.high_percent));
    }
    gaps[wlrci::method_name(m->which)] = list;
  }
  out["gaps"] = gaps;
  return out;
}

// The library's method facts, one row per reported method of every test, as
// columns: numbers as float64 (NaN where missing), counts as int64, flags as
// bool, text as str.
py::dict methods(const fit& f) {
  std::vector<std::pair<const wlrci::result*, const wlrci::method_result*>> rows;
  for (const wlrci::result& r : f.results) {
    for (const wlrci::method_result* m : wlrci::reported_methods(r)) rows.emplace_back(&r, m);
  }
  py::dict out;
  for (const wlrci::method_fact& fact : wlrci::method_facts()) {
    py::list column;
    for (const auto& [r, m] : rows) {
      const wlrci::fact_value value = fact.get(*r, *m);
      column.append(fact.type == wlrci::fact_type::number && value.missing ? py::float_(std::nan(""))
                                                                           : fact_object(fact.type, value));
    }
    out[fact.name] = column;
  }
  return out;
}

std::vector<const wlrci::result*> all_results(const fit& f) {
  std::vector<const wlrci::result*> out;
  for (const wlrci::result& r : f.results) out.push_back(&r);
  return out;
}

using column = py::array_t<double, py::array::c_style | py::array::forcecast>;

fit analyse(const column& time, const column& status, const column& group,
            const py::array_t<int32_t, py::array::c_style | py::array::forcecast>& stratum,
            const std::vector<std::string>& tests, const std::string& exact, bool classic, double level,
            const std::string& alternative, int64_t check, uint64_t seed, int threads, bool keep_curve,
            progress_state* progress, double rho, double gamma, const std::string& exact_p) {
  wlrci::observations data;
  data.time.assign(time.data(), time.data() + time.size());
  data.status.assign(status.data(), status.data() + status.size());
  data.group.assign(group.data(), group.data() + group.size());
  data.stratum.assign(stratum.data(), stratum.data() + stratum.size());
  wlrci::options opts;
  opts.rules = wlrci::rule_set::command_line;
  // "auto": the library counts the exact distribution where that is cheap.
  opts.exact = wlrci::exact_use_named(exact).value_or(wlrci::exact_use::automatic);
  opts.classic_arithmetic = classic;
  opts.level = level;
  opts.alternative = wlrci::alternative_named(alternative).value_or(wlrci::alternative_kind::two_sided);
  opts.exact_p = wlrci::exact_p_named(exact_p).value_or(wlrci::exact_p_kind::mid);
  opts.check = check;
  opts.seed = seed;
  opts.threads = threads;
  opts.words = wlrci::face::python;
  opts.keep_curve = keep_curve;
  opts.rho = rho;
  opts.gamma = gamma;
  if (progress != nullptr) {
    opts.progress = [progress](int64_t done, int64_t total) {
      progress->total.store(total, std::memory_order_relaxed);
      progress->done.store(done, std::memory_order_relaxed);
    };
  }
  fit out;
  out.results.reserve(tests.size());
  // The library touches no Python object: other Python threads run meanwhile.
  py::gil_scoped_release unlocked;
  for (size_t t = 0; t < tests.size(); ++t) {
    if (progress != nullptr) {
      progress->test.store(static_cast<int64_t>(t), std::memory_order_relaxed);
      progress->done.store(0, std::memory_order_relaxed);
      progress->total.store(0, std::memory_order_relaxed);
    }
    opts.test = tests[t];
    out.results.push_back(wlrci::analyse(data, opts));
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_wlrci, m) {
  m.doc() = "The wlrci library: weighted log-rank confidence intervals for a shift in survival times";
  m.attr("largest_sample") = wlrci::largest_sample;

  py::class_<progress_state>(m, "Progress")
      .def(py::init<>())
      .def_property_readonly("done", [](const progress_state& p) { return p.done.load(); })
      .def_property_readonly("total", [](const progress_state& p) { return p.total.load(); })
      .def_property_readonly("test", [](const progress_state& p) { return p.test.load(); });

  py::class_<fit>(m, "Fit")
      .def("__len__", [](const fit& f) { return f.results.size(); })
      .def("table", &table)
      .def("curve", &curve)
      .def("methods", &methods)
      .def("facts", [](const fit& f, size_t i) { return facts(f.results.at(i)); })
      .def("interval_table_text", [](const fit& f) { return wlrci::interval_table_text(all_results(f)); })
      .def("check_table_text", [](const fit& f) { return wlrci::check_table_text(all_results(f)); })
      .def("run_summary_lines", [](const fit& f) { return wlrci::run_summary_lines(all_results(f)); });

  m.def("version", &wlrci::version, "The version of the wlrci library built into the module.");
  m.def("test_codes", &wlrci::test_codes, "The five fixed test codes, in the classic dialogue's order.");
  m.def("analyse", &analyse, py::arg("time"), py::arg("status"), py::arg("group"), py::arg("stratum"),
        py::arg("tests"), py::arg("exact"), py::arg("classic"), py::arg("level"), py::arg("alternative"),
        py::arg("check"), py::arg("seed"), py::arg("threads"), py::arg("keep_curve"),
        py::arg("progress") = nullptr, py::arg("rho") = 0.0, py::arg("gamma") = 0.0, py::arg("exact_p") = "mid",
        "One library run per test; the observations are checked by the caller first.");
  m.def("check_observations",
        [](const column& time, const column& status, const column& group, bool zero_time_allowed) {
          // The arrays copied as arrays, not element by element through Python.
          auto values = [](const column& c) { return std::vector<double>(c.data(), c.data() + c.size()); };
          const wlrci::status checked =
              wlrci::check_observations({values(time), values(status), values(group), {}}, zero_time_allowed);
          return py::make_tuple(wlrci::failure_name(checked.reason), checked.message);
        },
        "The library's check of the observations: (reason, message), ('none', '') where they are sound.");
  // The whole-number options' ranges from the library's option table, and the
  // sentence refusing a value in Python's words.
  m.def("whole_option_range", [](const std::string& name) {
    const wlrci::option_spec& option = *wlrci::option_named(name);
    return py::make_tuple(option.low, option.high, option.unset_words != nullptr);
  });
  m.def("option_refusal", [](const std::string& name, const std::string& shown) {
    return wlrci::option_refusal(wlrci::face::python, *wlrci::option_named(name), shown);
  });
  m.def("kaplan_meier", [](const std::vector<double>& time, const std::vector<double>& status) {
    const wlrci::survival_curve curve = wlrci::kaplan_meier(time, status);
    if (!curve.problem.empty()) throw py::value_error(curve.problem);
    py::dict out;
    out["time"] = curve.time;
    out["at_risk"] = curve.at_risk;
    out["events"] = curve.events;
    out["censored"] = curve.censored;
    out["survival"] = curve.survival;
    return out;
  });
  m.def("folded_lines", [](const std::string& line) { return wlrci::folded_lines(line); },
        "A line for people folded at blanks to 80 columns, as the command line folds it.");
  m.def("columns", [] {
    py::list out;
    for (const wlrci::column& column : wlrci::result_columns()) {
      if (column.places & wlrci::in_csv) out.append(py::make_tuple(column.name, column.meaning));
    }
    return out;
  });
}
