// The log-rank test's p-value for no effect and its precise 95 % interval for
// the time ratio R (treated times / control times), by each method, for the
// records of a file of bare numbers: time, status (1 event, 0 censored) and
// group (1 treated, 0 control) per record, separated by blanks or line ends.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <wlrci.h>

namespace {

// An end of the interval as a time ratio: R = exp(-shift), 0 or inf where the
// interval is open that way.
std::string ratio_text(const wlrci::interval_side& side) {
  if (side.kind == wlrci::side_kind::not_found) return "not found (" + side.reason + ")";
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", std::exp(-side.shift));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wlrci_example DATA\n");
    return 2;
  }
  wlrci::observations data;
  std::ifstream file(argv[1]);
  for (double time, status, group; file >> time >> status >> group;) {
    data.time.push_back(time);
    data.status.push_back(status);
    data.group.push_back(group);
  }
  if (!file.eof()) {
    std::fprintf(stderr, "%s: not three numbers per record after record %zu\n", argv[1], data.time.size());
    return 2;
  }

  wlrci::options options;  // the log-rank test (lgr), 95 %, two-sided, exact where cheap
  const wlrci::result result = wlrci::analyse(data, options);
  if (result.reason != wlrci::failure::none) {
    std::fprintf(stderr, "%s: %s (%s)\n", argv[1], result.message.c_str(), wlrci::failure_name(result.reason));
    return 1;
  }

  std::printf("wlrci %s, test %s: %d records, %d treated\n", wlrci::version(), result.test.c_str(), result.n,
              result.n1);
  std::printf("%-12s %-10s %s\n", "method", "p-value", "precise 95 % interval for R");
  for (const wlrci::method_result* m : wlrci::reported_methods(result)) {
    if (!m->computed) {
      std::printf("%-12s not computed: %s\n", wlrci::method_name(m->which), m->refusal.message.c_str());
      continue;
    }
    char p_value[32] = "n/a";
    if (m->p_value) std::snprintf(p_value, sizeof p_value, "%.4g", *m->p_value);
    std::printf("%-12s %-10s %s to %s\n", wlrci::method_name(m->which), p_value,
                ratio_text(m->precise.from).c_str(), ratio_text(m->precise.to).c_str());
  }
  return 0;
}
