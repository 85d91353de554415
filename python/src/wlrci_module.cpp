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
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <string>
#include <vector>

#include "wlrci.h"

namespace py = pybind11;

namespace {

// Each test's grid progress, written by the library's worker threads and read
// by the calling thread, which hands it to Python: plain atomics, no Python
// object touched off that thread. done keeps the largest report (the workers'
// reports may arrive out of order).
struct progress_state {
  explicit progress_state(size_t tests) : done(tests), total(tests) {}
  std::vector<std::atomic<int64_t>> done, total;
  std::atomic<size_t> test{0};      // the test running
  std::atomic<bool> ended{false};   // every test has its result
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

// How often the calling thread looks for a signal (Ctrl-C) and draws the progress.
constexpr auto poll_interval = std::chrono::milliseconds(50);

// The tests run on a thread of their own with the GIL released; the calling
// thread (Python's main thread where signals arrive) wakes every poll_interval
// to run Python's signal handlers (PyErr_CheckSignals) and to hand the progress
// to on_progress(test, done, total, finished). A handler's exception (Ctrl-C's
// KeyboardInterrupt) or on_progress's sets the library's cancel flag; the
// tests' thread ends within a unit of work and the exception is raised, with
// no result kept.
fit analyse(const column& time, const column& status, const column& group,
            const py::array_t<int32_t, py::array::c_style | py::array::forcecast>& stratum,
            const std::vector<std::string>& tests, const std::string& exact, bool classic, double level,
            const std::string& alternative, int64_t check, uint64_t seed, int64_t threads, bool keep_curve,
            const py::object& on_progress, double rho, double gamma,
            const std::string& exact_p) {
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
  opts.threads = wlrci::threads_used(threads);
  opts.words = wlrci::face::python;
  opts.keep_curve = keep_curve;
  opts.rho = rho;
  opts.gamma = gamma;
  std::atomic<bool> cancel{false};
  opts.cancel = &cancel;
  progress_state progress(tests.size());
  const bool drawn = !on_progress.is_none();

  fit out;
  out.results.reserve(tests.size());
  auto run_tests = [&] {
    wlrci::options one = opts;
    for (size_t t = 0; t < tests.size() && !cancel.load(); ++t) {
      progress.test.store(t);
      one.test = tests[t];
      if (drawn) {
        one.progress = [&progress, t](int64_t done, int64_t total) {
          progress.total[t].store(total, std::memory_order_relaxed);
          int64_t seen = progress.done[t].load(std::memory_order_relaxed);
          while (done > seen && !progress.done[t].compare_exchange_weak(seen, done)) {
          }
        };
      }
      out.results.push_back(wlrci::analyse(data, one));
    }
  };
  std::mutex lock;
  std::condition_variable wake;
  std::exception_ptr failure;  // of the tests' thread (memory for the results)
  size_t shown = 0;            // the tests whose progress was handed over to the end
  auto hand_over = [&](bool all) {
    const size_t running = all ? tests.size() : std::min(progress.test.load(), tests.size() - 1);
    for (size_t t = shown; t <= running && t < tests.size(); ++t) {
      const bool finished = all || t < running;
      on_progress(t, progress.done[t].load(), progress.total[t].load(), finished);
      if (finished) shown = t + 1;
    }
  };
  {
    py::gil_scoped_release unlocked;
    std::thread runner;
    try {
      runner = std::thread([&] {
        try {
          run_tests();
        } catch (...) {
          failure = std::current_exception();
        }
        {
          const std::lock_guard<std::mutex> hold(lock);
          progress.ended = true;
        }
        wake.notify_all();
      });
    } catch (const std::system_error& error) {
      py::gil_scoped_acquire locked;
      const std::string message = std::string("the system would not start a thread (") + error.what() + ")";
      PyErr_SetString(PyExc_MemoryError, message.c_str());
      throw py::error_already_set();
    }
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        if (wake.wait_for(hold, poll_interval, [&] { return progress.ended.load(); })) break;
      }
      py::gil_scoped_acquire locked;
      bool stop = PyErr_CheckSignals() != 0;
      if (!stop && drawn) {
        try {
          hand_over(false);
        } catch (py::error_already_set& error) {
          error.restore();
          stop = true;
        }
      }
      if (stop) {
        // The Python error stays set while the tests' thread stops, then is raised.
        cancel = true;
        {
          py::gil_scoped_release waiting;
          runner.join();
        }
        throw py::error_already_set();
      }
    }
    runner.join();
  }
  if (failure) std::rethrow_exception(failure);
  if (drawn) hand_over(true);
  return out;
}
}  // namespace

PYBIND11_MODULE(_wlrci, m) {
  m.doc() = "The wlrci library: weighted log-rank confidence intervals for a shift in survival times";
  m.attr("largest_sample") = wlrci::largest_sample;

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
        py::arg("progress") = py::none(), py::arg("rho") = 0.0, py::arg("gamma") = 0.0, py::arg("exact_p") = "mid",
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
  m.def("usable_cpus", &wlrci::usable_cpus, "The CPUs this process may run on (its affinity mask).");
  m.def(
      "threads_from_environment",
      [](const std::optional<std::string>& value) {
        const wlrci::environment_threads read = wlrci::threads_from_environment_value(value ? value->c_str() : nullptr);
        return py::make_tuple(read.threads, read.problem);
      },
      "WLRCI_THREADS' value (None when unset) read by the library's rule: (threads, problem).");
  m.def("threads_capped_words", &wlrci::threads_capped_words,
        "What a thread request above the usable CPUs is capped to, in words; empty otherwise.");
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
