// The pictures end to end and their parts: numbers without a signed zero, titles
// broken into lines that fit, the distribution functions' picture with its line
// at effect 0, and the Kaplan-Meier model check (--km-plot): its curves, the
// time ratio it says it used, one file per test, and its usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "cli/svg_parts.h"
#include "support/run_binary.h"

namespace {

binary_run scripted(const std::vector<std::string>& arguments, const std::string& data) {
  return run_binary({data, "", std::nullopt, arguments, {}});
}

std::string remission() { return read_file(std::string(WLRCI_SOURCE_DIR) + "/examples/remission/data.txt"); }

bool well_formed(const std::string& path) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;
  return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

// The text of every <text> element of an SVG with the given attribute text in it.
std::vector<std::string> texts(const std::string& svg, const std::string& having) {
  std::vector<std::string> out;
  const std::regex element("<text([^>]*)>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].str().find(having) != std::string::npos) out.push_back((*it)[2].str());
  }
  return out;
}

TEST(SvgParts, NumbersNeverShowASignedZero) {
  const struct {
    const char* format;
    double x;
    const char* shown;
  } cases[] = {{"%.6g", -0.0, "0"},  {"%.6g", 0.0, "0"},     {"%.2f", -0.001, "0.00"}, {"%.1f", -0.04, "0.0"},
               {"%.6g", -5, "-5"},   {"%.1f", -0.05, "-0.1"}, {"%.2f", 12.5, "12.50"}, {"%.6g", -1e-300, "-1e-300"}};
  for (const auto& c : cases) EXPECT_EQ(number(c.format, c.x), c.shown) << c.format << " " << c.x;
}

TEST(SvgParts, WrappedLinesFitAndKeepEveryWord) {
  const struct {
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short title", 72, {"short title"}},
      {"", 72, {""}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"a  b", 3, {"a b"}},
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped_lines(c.text, c.width), c.lines) << c.text;
}

// A title over several lines moves the page down, and no label is "-0".
TEST(PicturePlot, LongTitleWrapsAndTheAxisHasNoSignedZero) {
  const std::string long_name = std::string(150, 'x') + ".txt";
  // The data under that name, in a folder beside the run's own.
  const binary_run holder = scripted({"--version"}, "");
  write_file(holder.directory + "/" + long_name, remission());
  const binary_run run =
      scripted({"--test", "lgr", "--plot", "p.svg", "--km-plot", "k.svg", holder.directory + "/" + long_name}, "");
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* file : {"/p.svg", "/k.svg"}) {
    const std::string svg = read_file(run.directory + file);
    ASSERT_TRUE(well_formed(run.directory + file)) << file;
    const std::vector<std::string> title = texts(svg, "class=\"title\"");
    ASSERT_GE(title.size(), 3u) << file;
    std::string joined;
    for (const std::string& line : title) {
      EXPECT_LE(line.size(), 72u) << file << ": " << line;
      joined += line;
    }
    // Every character but the blanks where the lines break.
    std::string want = "wlrci, test lgr: " + long_name +
                       " (42 records, 21 in group 1 (9 events, 12 censored), 21 in group 0 (21 events, 0 censored))";
    std::erase(want, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, want) << file;
    const std::string moved = "<g transform=\"translate(0 " + std::to_string(21 * (title.size() - 1)) + ")\">";
    EXPECT_NE(svg.find(moved), std::string::npos) << file << ": " << moved;
    for (const std::string& label : texts(svg, "")) EXPECT_NE(label, "-0") << file;
  }
  EXPECT_NE(read_file(run.directory + "/p.svg").find("id=\"no-effect\""), std::string::npos);
}

// The ratio the picture names is 1 + estimate/100 of the method asked for, as
// the CSV gives it; with several tests there is one file per test.
TEST(KmPlot, ScalesTheTreatedTimesByTheChosenEstimate) {
  for (const char* method : {"normal", "saddlepoint"}) {
    binary_run run = scripted({"--test", "lgr,gwl", "--format", "csv", "--km-method", method, "--km-plot",
                               "km.svg", "data.txt"},
                              remission());
    ASSERT_EQ(run.status, 0) << run.errors;
    std::istringstream csv(run.console);
    std::string line;
    std::getline(csv, line);
    std::vector<std::string> names;
    {
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, ',');) names.push_back(field);
    }
    const size_t column = static_cast<size_t>(
        std::find(names.begin(), names.end(), "estimate_percent") - names.begin());
    std::map<std::string, double> estimate;  // by test, the chosen method's
    while (std::getline(csv, line)) {
      std::vector<std::string> f;
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, ',');) f.push_back(field);
      if (f[1] == method) estimate[f[0]] = std::stod(f.at(column));
    }
    ASSERT_EQ(estimate.size(), 2u);
    for (const auto& [test, percent] : estimate) {
      const std::string path = run.directory + "/km-" + test + ".svg";
      const std::string svg = read_file(path);
      ASSERT_TRUE(well_formed(path)) << path;
      for (const char* id : {"id=\"km-control\" d=\"M", "id=\"km-treated\" d=\"M", "id=\"km-treated-scaled\" d=\"M",
                             "id=\"km-treated-censored\""}) {
        EXPECT_NE(svg.find(id), std::string::npos) << path << ": " << id;
      }
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.4g", 1 + percent / 100);
      EXPECT_NE(svg.find("divided by " + std::string(ratio) + ", the time ratio of the " + test + " " + method +
                         " estimate"),
                std::string::npos)
          << path;
      // The remission trial's last treated time, 35, divided by the ratio ends that curve.
      // The path's last vertex stands before its closing quote.
      const std::string scaled = svg.substr(svg.find("id=\"km-treated-scaled\""));
      std::smatch end;
      ASSERT_TRUE(std::regex_search(scaled, end, std::regex("L([0-9.]+) [0-9.]+\""))) << path;
      // x = 80 + t / 35 * 820 on a frame whose time axis ends at the longest time, 35.
      EXPECT_NEAR(std::stod(end[1].str()), 80 + 35 / (1 + percent / 100) / 35 * 820, 0.006) << path;
    }
  }
}

TEST(KmPlot, WithoutAnEstimateDrawsTheObservedCurvesAndSaysWhy) {
  // 42 records are within the exact method's reach; 43 with the strata of the
  // colon example are not: its refusal stands in the picture.
  const std::string table = read_file(std::string(WLRCI_SOURCE_DIR) + "/examples/colon/colon.csv");
  binary_run run = scripted({"--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--strata", "extent",
                             "--test", "lgr", "--exact", "always", "--km-method", "exact", "--km-plot", "km.svg", "data.txt"},
                            table);
  EXPECT_EQ(run.status, 1);  // the exact method was refused
  const std::string svg = read_file(run.directory + "/km.svg");
  ASSERT_TRUE(well_formed(run.directory + "/km.svg"));
  EXPECT_NE(svg.find("No lgr exact estimate (the strata&apos;s relabellings need over"), std::string::npos);
  EXPECT_EQ(svg.find("km-treated-scaled"), std::string::npos);
  EXPECT_NE(svg.find("id=\"km-treated\""), std::string::npos);
  EXPECT_NE(svg.find("Each curve pools the 4 strata"), std::string::npos);
}

TEST(KmPlot, UsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--km-plot", "k.svg", "--km-method", "median", "data.txt"}, "--km-method: 'median' is not a method"},
      {{"--km-method", "normal", "data.txt"}, "give --km-plot FILE as well"},
      {{"--km-plot", "k.svg", "--km-method", "exact", "--exact", "never", "data.txt"}, "needs --exact auto or always"},
  };
  for (const auto& c : cases) {
    const binary_run run = scripted(c.arguments, remission());
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(run.directory + "/k.svg"));
  }
}

}  // namespace
