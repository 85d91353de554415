// wlrci [options] DATA: the scripted way of running, reached only when the
// program is given arguments. Exit status 0 when every test finished (an edge
// stop counts as finished), 1 for bad data, a failed test or an output that could
// not be written, 2 for a usage error; each failure with a message on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/output_formats.h"
#include "input/table_options.h"
#include "wlrci.h"

struct command_options {
  std::string data;                // the data file, "-" for standard input
  std::vector<std::string> tests;  // the test codes in the order they run
  output_format format = output_format::table;
  std::string result_file, curve_file, plot_file;  // empty when not asked for
  std::string km_plot_file;                        // the Kaplan-Meier model check; empty when not asked for
  wlrci::method km_method = wlrci::method::saddlepoint;  // whose estimate scales it
  int threads = 0;  // --threads or WLRCI_THREADS; 0: every usable CPU
  std::string threads_name;  // where a count came from, as a message names it ("--threads 200")
  wlrci::exact_use exact = wlrci::exact_use::automatic;  // --exact auto|always|never
  wlrci::exact_p_kind exact_p = wlrci::exact_p_kind::mid;  // --exact-p mid|conventional
  bool classic = false;                            // --classic: the classic arithmetic
  int64_t check = 0;                               // random relabellings per checked point
  uint64_t seed = 1;                               // of the relabellings
  double level = 0.95;                             // --level
  wlrci::alternative_kind alternative = wlrci::alternative_kind::two_sided;  // --alternative
  double rho = 0.0, gamma = 0.0;                   // fh's exponents (--rho, --gamma)
  table_options table;                             // how a table with a header is read
  // The option whose one file goes to standard output (its FILE is "-"), in
  // place of the results; empty when standard output holds the results.
  std::string standard_output_file;
};

enum class parse_status { run, done, usage_error };  // done: help or version shown

// Fills options, or shows the help or the version on standard output (done), or
// gives the usage error's message.
parse_status parse_command_line(int argc, const char* const* argv, command_options& options,
                                std::string& message);

int command_line(int argc, const char* const* argv);
