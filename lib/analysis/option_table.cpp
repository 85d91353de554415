// The options of a test's run, one table: name, command-line flag, type,
// default, allowed values and meaning. The command line's checks, the R and
// Python arguments' checks and the sentences that name an option are made from
// it; tests hold --help and the man page against it.
#include <string>

#include "wlrci.h"

namespace wlrci {

namespace {

// The largest seed, 2^64 - 1.
constexpr uint64_t largest_seed = UINT64_MAX;

const std::vector<option_spec> table = {
    {"test", "--test", option_type::tests, "all", "lgr, gwl, ghn, twr, flh, fh or all", 0, 0, nullptr, nullptr,
     "the weighted log-rank tests, each giving its own intervals"},
    {"rho", "--rho", option_type::number, "0", "a finite number of 0 or more", 0, 0, nullptr, nullptr,
     "fh's exponent of S(t-) in the weight S(t-)^rho (1 - S(t-))^gamma"},
    {"gamma", "--gamma", option_type::number, "0", "a finite number of 0 or more", 0, 0, nullptr, nullptr,
     "fh's exponent of 1 - S(t-) in the weight S(t-)^rho (1 - S(t-))^gamma"},
    {"threads", "--threads", option_type::whole, "", "1..1024", 1, 1024, "every usable CPU", "a thread count",
     "threads for the grid, at most the CPUs this process may run on (by default WLRCI_THREADS, else those CPUs)"},
    {"exact", "--exact", option_type::choice, "auto", "auto, always or never", 0, 0, nullptr, nullptr,
     "the exact permutation distribution as a third method: where cheap (auto), always or never"},
    {"exact_p", "--exact-p", option_type::choice, "mid", "mid or conventional", 0, 0, nullptr, nullptr,
     "the exact method's p-value and the test its intervals invert: mid-p (mid) or conventional"},
    {"classic", "--classic", option_type::flag, "off", "on or off", 0, 0, nullptr, nullptr,
     "the classic program's arithmetic: ties broken in record order, the hazard sum in single precision"},
    {"check", "--check", option_type::whole, "", "1..1000000000", 1, 1000000000, "none", "a number of relabellings",
     "random relabellings at both ends of every interval and at each estimate"},
    {"seed", "--seed", option_type::whole, "1", "0..18446744073709551615", 0, largest_seed, nullptr, "a seed",
     "the random relabellings' seed"},
    {"level", "--level", option_type::number, "0.95", "a confidence level between 0 and 1", 0, 0, nullptr, nullptr,
     "the confidence level L"},
    {"alternative", "--alternative", option_type::choice, "two-sided", "two-sided, less or greater", 0, 0, nullptr,
     nullptr, "the alternative for the time ratio R (treated / control times): R != 1, R < 1 or R > 1"},
};

// A value as R (r) or Python (!r) writes it: exact's choices as NA / None,
// TRUE / True and FALSE / False, a flag's on and off likewise, other choices
// quoted, numbers as they are.
std::string value_spelling(bool r, const option_spec& option, std::string_view value) {
  const std::string_view name = option.name;
  if ((name == "exact" && value == "always") || (option.type == option_type::flag && value == "on")) {
    return r ? "TRUE" : "True";
  }
  if ((name == "exact" && value == "never") || (option.type == option_type::flag && value == "off")) {
    return r ? "FALSE" : "False";
  }
  if (name == "exact" && value == "auto") return r ? "NA" : "None";
  if (option.type == option_type::choice || option.type == option_type::tests) {
    std::string quoted(1, '"');
    quoted.append(value).push_back('"');
    return quoted;
  }
  return std::string(value);
}

std::string unset_words(const option_spec& option) {
  return option.unset_words ? std::string(" (or 0: ") + option.unset_words + ")" : std::string();
}

}  // namespace

const std::vector<option_spec>& option_table() { return table; }

const option_spec* option_named(std::string_view name) {
  for (const option_spec& option : table) {
    if (name == option.name || name == option.flag) return &option;
  }
  return nullptr;
}

std::string option_spelling(face f, std::string_view name, std::string_view value) {
  const option_spec* option = option_named(name);
  if (!option) return std::string(name);
  switch (f) {
    case face::command_line:
      if (option->type == option_type::flag || value.empty()) return option->flag;
      return std::string(option->flag) + " " + std::string(value);
    case face::r:
      if (value.empty()) return option->name;
      return std::string(option->name) + " = " + value_spelling(true, *option, value);
    case face::python:
      if (value.empty()) return option->name;
      return std::string(option->name) + "=" + value_spelling(false, *option, value);
  }
  return option->name;
}

bool option_allows(face f, const option_spec& option, uint64_t value) {
  if (value == 0 && option.unset_words && f != face::command_line) return true;
  return value >= option.low && value <= option.high;
}

std::string option_refusal(face f, const option_spec& option, std::string_view shown) {
  // "a number of relabellings in 1..1000000000", "one of auto, always or never", "a finite number of 0 or more"
  std::string allowed = option.what ? std::string(option.what) + " in "
                        : option.type == option_type::choice || option.type == option_type::tests ? "one of "
                                                                                                  : "";
  allowed += option.allowed;
  std::string text;
  switch (f) {
    case face::command_line:
      text.append(option.flag).append(": ").append(shown).append(" is not ").append(allowed);
      return text;
    case face::r:
      text.append("'").append(option.name).append("' must be ").append(allowed).append(unset_words(option));
      text.append("; not ").append(shown);
      return text;
    case face::python:
      text.append(option.name).append("=").append(shown).append(": give ").append(allowed);
      text.append(unset_words(option));
      return text;
  }
  return text;
}

}  // namespace wlrci
