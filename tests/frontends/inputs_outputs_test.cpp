// Runs of the built wlrci that once analysed the wrong data, lost a file or
// let a file's bytes reach the terminal, each in a fresh directory: the
// refusals with their status and message word for word, the right reading
// where there is one, and the files a run leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

namespace {

binary_run scripted(std::vector<std::string> arguments, const std::string& data) {
  arguments.push_back("data.txt");
  return run_binary({data, "", std::nullopt, arguments, {}});
}

std::string lung30() { return read_file(std::string(WLRCI_TEST_DATA) + "/tables/lung30.csv"); }

// The first line of the table output, unfolded.
std::string first_line(const std::string& text) {
  const std::string whole = unfolded(text);
  return whole.substr(0, whole.find('\n'));
}

const std::string help_line = "wlrci: run 'wlrci --help' for the options\n";

struct refusal_case {
  const char* name;
  std::string data;
  std::vector<std::string> options;
  int status;
  std::string errors;
};

class WrongInput : public ::testing::TestWithParam<refusal_case> {};

TEST_P(WrongInput, IsRefusedWithItsReason) {
  const refusal_case& c = GetParam();
  const binary_run run = scripted(c.options, c.data);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(run.console, "");
  // Nothing was written over the data.
  EXPECT_EQ(read_file(run.directory + "/data.txt"), c.data);
}

const std::string small = "time,status,group\n5,1,1\n8,0,0\n3,1,1\n9,1,0\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, WrongInput,
    ::testing::Values(
        // 1: the second "time" is not silently passed over for position 1
        refusal_case{"column_named_twice", "id,time,status,group,time\n1,5,1,1,3\n2,6,0,0,4\n", {}, 1,
                     "wlrci: reading data.txt\nwlrci: --time not given: columns 2 and 5 are both named 'time', the "
                     "name it takes by default; give --time the position of the one to use\n"},
        refusal_case{"column_named_twice_and_given", "id,time,status,group,time\n1,5,1,1,3\n2,6,0,0,4\n",
                     {"--time", "time"}, 1,
                     "wlrci: reading data.txt\nwlrci: --time 'time': columns 2 and 5 have that name; give the "
                     "position instead\n"},
        // a time beyond double precision is refused with its row, in a table and in bare numbers
        refusal_case{"time_below_double_precision", "time,status,group\n5,1,1\n1e-400,0,0\n", {}, 1,
                     "wlrci: checking data.txt\nwlrci: row 2 (line 3), column \"time\": '1e-400' is too small for "
                     "double precision: it would be read as 0\n"},
        refusal_case{"bare_time_beyond_double_precision", "5 1 1\n8 0 0\n1e400 1 1\n", {}, 1,
                     "wlrci: reading data.txt\nwlrci: record 3, time: '1e400' is too large for double precision: it "
                     "would be read as infinity\n"},
        refusal_case{"defaults_meet_in_one_column", lung30(), {}, 1,
                     "wlrci: reading data.txt\nwlrci: the status and the group would both be column \"status\" (the "
                     "status column by its name, the group column by position 3, the default, as no column is "
                     "named 'group'); choose the columns with --time, --status and --group, by name or position; "
                     "the header holds 'inst', 'time', 'status', 'age', 'sex', 'ph.ecog', 'ph.karno', "
                     "'pat.karno', 'meal.cal', 'wt.loss', 'sex_label'\n"},
        // 6: whole numbers beyond their range are refused, not clamped
        refusal_case{"seed_beyond_64_bits", small, {"--check", "100", "--seed", "18446744073709551616"}, 2,
                     "wlrci: --seed: 18446744073709551616 is not a seed in 0..18446744073709551615\n" + help_line},
        refusal_case{"seed_negative", small, {"--check", "100", "--seed", "-1"}, 2,
                     "wlrci: --seed: -1 is not a seed in 0..18446744073709551615\n" + help_line},
        refusal_case{"check_beyond_64_bits", small, {"--check", "99999999999999999999"}, 2,
                     "wlrci: --check: 99999999999999999999 is not a number of relabellings in 1..1000000000\n" +
                         help_line},
        refusal_case{"threads_as_an_exponent", small, {"--threads", "1e3"}, 2,
                     "wlrci: --threads: 1e3 is not a thread count in 1..1024\n" + help_line},
        // 7: no output is the data or another output
        refusal_case{"result_is_the_data", small, {"--test", "lgr", "--result", "data.txt"}, 2,
                     "wlrci: --result data.txt: it is the data file; give each output a file of its own\n" +
                         help_line},
        refusal_case{"result_is_the_data_by_another_name", small, {"--test", "lgr", "--result", "./data.txt"}, 2,
                     "wlrci: --result ./data.txt: it is the data file (data.txt); give each output a file of its "
                     "own\n" + help_line},
        refusal_case{"curve_and_plot_one_file", small, {"--test", "lgr", "--curve", "x", "--plot", "sub/../x"}, 2,
                     "wlrci: --curve x: it is a file --plot writes (sub/../x); give each output a file of its "
                     "own\n" + help_line},
        refusal_case{"per_test_files_meet", small, {"--test", "lgr,gwl", "--plot", "p.svg", "--result", "p.svg"}, 2,
                     "wlrci: --plot p-lgr.svg: it is a file --result writes; give each output a file of its own\n" +
                         help_line},
        // 8: values that differ only in case would be one file where case is ignored
        refusal_case{"by_values_differ_in_case", "k,time,status,group\nA,1,1,1\nA,2,0,0\na,1,1,1\na,2,0,0\n",
                     {"--by", "k", "--test", "lgr", "--result", "r.txt"}, 2,
                     "wlrci: --by k: the values 'A' and 'a' differ only in the case of letters, and file names that "
                     "differ so are one file where the file system ignores case; write them to separate runs, or "
                     "recode the column\n" + help_line}),
    [](const auto& info) { return std::string(info.param.name); });

// 15: only comments, endlessly: refused at the table limit (the 64 MiB are
// made here, not with the table above, which every test's process holds).
TEST(WrongInputAtLength, CommentsWithoutEndAreRefusedAtTheLimit) {
  const std::string comments(size_t{64} << 20, '#');
  const binary_run run = scripted({}, comments + "#");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "wlrci: reading data.txt\nwlrci: its first 64 MiB hold no line of data, only blank and "
                        "comment lines or the start of one long line\n");
  EXPECT_EQ(run.console, "");
}

// 2: a byte order mark before the header changes nothing.
TEST(RightReading, ByteOrderMarkIsSkipped) {
  const binary_run plain = scripted({"--format", "csv"}, small);
  const binary_run marked = scripted({"--format", "csv"}, "\xEF\xBB\xBF" + small);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  EXPECT_EQ(marked.status, 0) << marked.errors;
  EXPECT_EQ(marked.console, plain.console);
  const binary_run bare = scripted({"--test", "lgr"}, "\xEF\xBB\xBF" "5 1 1\n8 0 0\n3 1 1\n9 1 0\n");
  EXPECT_EQ(bare.status, 0) << bare.errors;
}

// 3: lung's status (1 censored, 2 dead) without --event is survival's coding:
// the numbers are those of --event 2, standard error says so, and the heading
// counts each group's events (R's table(sex, status) on lung30: 7 and 0 for
// the women, 21 and 2 for the men).
TEST(RightReading, StatusOneTwoIsReadAsSurvivalCodesIt) {
  const std::vector<std::string> options = {"--group", "sex", "--treated", "2", "--test", "lgr"};
  std::vector<std::string> told = options;
  told.insert(told.end(), {"--event", "2"});
  const binary_run plain = scripted(options, lung30());
  const binary_run given = scripted(told, lung30());
  ASSERT_EQ(given.status, 0) << given.errors;
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.console, given.console);
  EXPECT_EQ(given.errors, "");
  EXPECT_EQ(plain.errors,
            "wlrci: data.txt, column \"status\": the values are 1 and 2 and --event is not given, so 2 is taken as "
            "the event and 1 as censored, as survival's Surv() codes them; --event 1 takes 1 as the event\n");
  EXPECT_EQ(first_line(plain.console),
            "wlrci 1.0.0: data.txt, 30 records, 7 in group 1 (7 events, 0 censored), 23 in group 0 (21 events, 2 "
            "censored)");
  std::vector<std::string> reversed = options;
  reversed.insert(reversed.end(), {"--event", "1"});
  EXPECT_EQ(first_line(scripted(reversed, lung30()).console),
            "wlrci 1.0.0: data.txt, 30 records, 7 in group 1 (0 events, 7 censored), 23 in group 0 (2 events, 21 "
            "censored)");
}

// A status of 2 alone is every record an event, as survival's Surv() reads it
// (the numbers of --event 2, and standard error says so); a strata column of
// numbers compares them as numbers, so 1, 1.0, 01 and 1e0 are one stratum.
TEST(RightReading, StatusOfTwoAloneAndNumericStrataAsSurvivalReadsThem) {
  const std::string all_two = "time,status,group\n5,2,1\n8,2,0\n3,2,1\n9,2,0\n6,2,1\n";
  const binary_run plain = scripted({"--test", "lgr"}, all_two);
  const binary_run given = scripted({"--test", "lgr", "--event", "2"}, all_two);
  ASSERT_EQ(given.status, 0) << given.errors;
  EXPECT_EQ(plain.console, given.console);
  EXPECT_EQ(plain.errors,
            "wlrci: data.txt, column \"status\": every value is 2 and --event is not given, so every record is "
            "taken as an event, as survival's Surv() reads a status whose values are 1 and 2; --event 1 takes them "
            "as censored\n");
  EXPECT_NE(first_line(plain.console).find("3 in group 1 (3 events, 0 censored)"), std::string::npos)
      << plain.console;

  const std::string spelled = "time,status,group,s\n5,1,1,1\n8,0,0,1.0\n3,1,1,01\n9,1,0,1e0\n6,1,0,2\n4,1,1,2\n";
  std::string plainly = spelled;
  for (const char* other : {",1.0\n", ",01\n", ",1e0\n"}) plainly.replace(plainly.find(other), std::string(other).size(), ",1\n");
  const binary_run four_ways = scripted({"--strata", "s", "--test", "lgr"}, spelled);
  ASSERT_EQ(four_ways.status, 0) << four_ways.errors;
  EXPECT_NE(four_ways.console.find(", 2 strata\n"), std::string::npos) << four_ways.console;
  EXPECT_EQ(four_ways.console, scripted({"--strata", "s", "--test", "lgr"}, plainly).console);
}

// 5: two strata whose labels join to the same text are analysed as two.
TEST(RightReading, StrataAreKeptApartByTheirValues) {
  std::string table = "time,status,group,a,b\n";
  for (int i = 0; i < 8; ++i) {
    const char* pair = i < 4 ? "\"x, b=y\",z" : "x,\"y, b=z\"";
    table += std::to_string(3 + 7 * i % 11) + "," + std::to_string(i % 3 == 0 ? 0 : 1) + "," +
             std::to_string(i % 2) + "," + pair + "\n";
  }
  const binary_run run = scripted({"--strata", "a,b", "--test", "lgr"}, table);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.console.find(", 2 strata\n"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("; 2 strata with both groups"), std::string::npos) << run.console;
}

// Four values whose old file names were two, and one whose name holds a folder.
const std::string named_sets = [] {
  std::string table = "k,time,status,group\n";
  for (const char* value : {"a/b", "a_b", "\xC3\xA9", "__", "../up"}) {
    for (int i = 0; i < 4; ++i) {
      table.append(1, '"').append(value).append("\",").append(std::to_string(2 + 3 * i));
      table.append(",1,").append(std::to_string(i % 2)).append("\n");
    }
  }
  return table;
}();

// The files of a run's directory, less the harness's own.
std::set<std::string> files_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  for (const char* harness : {"stdin.txt", "stdout.txt", "stderr.txt"}) names.erase(harness);
  return names;
}

// 8: every data set gets a file of its own, and standard error says how the
// names were made.
TEST(OutputFiles, ByValuesNameDistinctFiles) {
  const binary_run run = scripted({"--by", "k", "--test", "lgr", "--result", "r.txt"}, named_sets);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(files_in(run.directory), (std::set<std::string>{"data.txt", "r-a%2Fb-lgr.txt", "r-a_b-lgr.txt",
                                                             "r-%C3%A9-lgr.txt", "r-__-lgr.txt",
                                                             "r-..%2Fup-lgr.txt"}));
  EXPECT_EQ(run.errors,
            "wlrci: --by k: in file names every byte of a value other than a letter, a digit, '.', '_', '-' and "
            "'+' is written as %XX (3 values; 'a/b' is written a%2Fb)\n");
}

// 9: an output is renamed into place whole: an old file is replaced, no
// temporary file is left, a file that cannot be written leaves nothing, and
// the new file has the mode any new file gets.
TEST(OutputFiles, AreWrittenWholeOrNotAtAll) {
  binary_setup setup{small, "", std::nullopt, {"--test", "lgr", "--curve", "grid.csv", "data.txt"}, {}};
  const binary_run first = run_binary(setup);
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string grid = read_file(first.directory + "/grid.csv");
  ASSERT_EQ(grid.rfind("test,shift,", 0), 0u);

  const binary_run missing_folder = scripted({"--test", "lgr", "--curve", "no/such/grid.csv"}, small);
  EXPECT_EQ(missing_folder.status, 1);
  EXPECT_EQ(missing_folder.errors, "wlrci: writing no/such/grid.csv\nwlrci: cannot make a file in the folder no/such: No such file or "
            "directory\n");
  EXPECT_EQ(files_in(missing_folder.directory), (std::set<std::string>{"data.txt"}));

  const binary_run replaced = scripted({"--test", "lgr", "--curve", "grid.csv", "--result", "r.txt"}, small);
  ASSERT_EQ(replaced.status, 0) << replaced.errors;
  EXPECT_EQ(read_file(replaced.directory + "/grid.csv"), grid);
  EXPECT_EQ(files_in(replaced.directory), (std::set<std::string>{"data.txt", "grid.csv", "r.txt"}));
  struct stat status {};
  ASSERT_EQ(stat((replaced.directory + "/grid.csv").c_str(), &status), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  // A device is written as it is, not replaced by a file.
  const binary_run device = scripted({"--test", "lgr", "--curve", "/dev/null"}, small);
  EXPECT_EQ(device.status, 0) << device.errors;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A folder that takes no new file but holds a file that can be written: the
// file is written in place, the same bytes as written whole elsewhere; a new
// file there is refused with the folder named. As root the folder's
// permissions stop nothing, so the test is left out.
TEST(OutputFiles, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a folder's permissions do not stop a new file";
  const binary_run plain = scripted({"--test", "lgr", "--curve", "grid.csv"}, small);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  std::string base = (std::filesystem::temp_directory_path() / "wlrci-locked-XXXXXX").string();
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::string folder = base + "/locked";
  std::filesystem::create_directory(folder);
  write_file(folder + "/grid.csv", "old\n");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

  const binary_run in_place = scripted({"--test", "lgr", "--curve", folder + "/grid.csv"}, small);
  EXPECT_EQ(in_place.status, 0) << in_place.errors;
  EXPECT_EQ(in_place.errors, "");
  EXPECT_EQ(read_file(folder + "/grid.csv"), read_file(plain.directory + "/grid.csv"));
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"grid.csv"}));

  const binary_run refused = scripted({"--test", "lgr", "--curve", folder + "/new.csv"}, small);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors, "wlrci: writing " + folder + "/new.csv\nwlrci: cannot make a file in the folder " + folder +
                                ": Permission denied\n");
  chmod(folder.c_str(), 0755);
  std::filesystem::remove_all(base);
}

// 14: CSV with --by is written a data set at a time, as each is done: the
// header once, every data set's rows in order, each as the data set alone
// gives them.
TEST(OutputFormats, StreamedCsvHoldsEveryDataSetInOrder) {
  const int sets = 300;
  std::string table = "set,time,status,group\n";
  std::vector<std::string> alone(sets);
  for (int s = 0; s < sets; ++s) {
    for (int i = 0; i < 4; ++i) {
      const std::string row = std::to_string(1 + (s * 7 + i * 3) % 17) + "," + std::to_string((s + i) % 3 == 0 ? 0 : 1) +
                              "," + std::to_string(i % 2);
      table += std::to_string(s) + "," + row + "\n";
      alone[static_cast<size_t>(s)] += row + "\n";
    }
  }
  // The two approximations only: six rows a data set.
  const binary_run run =
      scripted({"--by", "set", "--test", "lgr", "--exact", "never", "--format", "csv", "--threads", "1"}, table);
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.console.size();) {
    const size_t end = run.console.find('\n', at);
    lines.push_back(run.console.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 1u + 6u * sets);
  EXPECT_EQ(lines[0].rfind("set,test,approximation,", 0), 0u);
  for (const int s : {0, 255, 256, 299}) {
    const binary_run one =
        scripted({"--test", "lgr", "--exact", "never", "--format", "csv"}, "time,status,group\n" + alone[static_cast<size_t>(s)]);
    ASSERT_EQ(one.status, 0) << one.errors;
    std::string rows;
    for (int k = 0; k < 6; ++k) {
      const std::string& line = lines[1 + 6 * static_cast<size_t>(s) + static_cast<size_t>(k)];
      EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(s));
      rows += line.substr(line.find(',') + 1) + "\n";
    }
    EXPECT_EQ(rows, one.console.substr(one.console.find('\n') + 1)) << "set " << s;
  }
}

// 14: JSON with --by is written a data set at a time too: one document, every
// data set's tests in order, each as the data set alone gives it.
TEST(OutputFormats, StreamedJsonIsOneDocumentInOrder) {
  const int sets = 300;
  std::string table = "set,time,status,group\n";
  std::vector<std::string> alone(sets);
  for (int s = 0; s < sets; ++s) {
    for (int i = 0; i < 4; ++i) {
      const std::string row = std::to_string(2 + (s * 5 + i * 7) % 19) + "," + std::to_string((s + i) % 4 == 0 ? 0 : 1) +
                              "," + std::to_string(i % 2);
      table += std::to_string(s) + "," + row + "\n";
      alone[static_cast<size_t>(s)] += row + "\n";
    }
  }
  const binary_run run = scripted({"--by", "set", "--test", "lgr", "--format", "json", "--threads", "1"}, table);
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json document = nlohmann::json::parse(run.console);
  ASSERT_EQ(document["tests"].size(), static_cast<size_t>(sets));
  ASSERT_EQ(document["data"]["data_sets"].size(), static_cast<size_t>(sets));
  for (int s = 0; s < sets; ++s) EXPECT_EQ(document["tests"][static_cast<size_t>(s)]["by_value"], std::to_string(s));
  for (const int s : {0, 255, 256, 299}) {
    const binary_run one =
        scripted({"--test", "lgr", "--format", "json"}, "time,status,group\n" + alone[static_cast<size_t>(s)]);
    ASSERT_EQ(one.status, 0) << one.errors;
    nlohmann::json expected = nlohmann::json::parse(one.console)["tests"][0];
    nlohmann::json got = document["tests"][static_cast<size_t>(s)];
    got.erase("by_value");
    got.erase("elapsed_seconds");
    expected.erase("elapsed_seconds");
    EXPECT_EQ(got, expected) << "set " << s;
  }
}

// 14: the curve with --by is written a data set at a time into one file, the
// table at the end from results that let their grids go: on three threads,
// each data set's curve rows and summary lines are those it gives alone.
TEST(OutputFormats, StreamedCurveAndTableHoldEveryDataSetInOrder) {
  const int sets = 40;
  std::string table = "set,time,status,group\n";
  std::vector<std::string> alone(sets);
  for (int s = 0; s < sets; ++s) {
    for (int i = 0; i < 6; ++i) {
      const std::string row = std::to_string(1 + (s * 11 + i * 5) % 23) + "," + std::to_string((s + i) % 3 == 0 ? 0 : 1) +
                              "," + std::to_string(i % 2);
      table += std::to_string(s) + "," + row + "\n";
      alone[static_cast<size_t>(s)] += row + "\n";
    }
  }
  const binary_run run = scripted({"--by", "set", "--test", "lgr", "--exact", "never", "--threads", "3", "--curve",
                                   "curve.csv"},
                                  table);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string curve = read_file(run.directory + "/curve.csv");
  const std::string text = unfolded(run.console);
  ASSERT_EQ(curve.rfind("set,test,shift,", 0), 0u);
  size_t curve_at = curve.find('\n') + 1;
  for (int s = 0; s < sets; ++s) {
    const binary_run one = scripted({"--test", "lgr", "--exact", "never", "--curve", "curve.csv"},
                                    "time,status,group\n" + alone[static_cast<size_t>(s)]);
    ASSERT_EQ(one.status, 0) << one.errors;
    const std::string own = read_file(one.directory + "/curve.csv");
    std::string expected;  // its rows, each led by the set's value
    for (size_t at = own.find('\n') + 1; at < own.size();) {
      const size_t end = own.find('\n', at) + 1;
      expected += std::to_string(s) + "," + own.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(curve.substr(curve_at, expected.size()), expected) << "set " << s;
    curve_at += expected.size();
    const std::string own_text = unfolded(one.console);
    const std::string summary = own_text.substr(own_text.find("\nlgr: bracket") + 1);
    std::string lines;
    for (size_t at = 0; at < summary.size();) {
      const size_t end = summary.find('\n', at) + 1;
      lines += "set " + std::to_string(s) + ": " + summary.substr(at, end - at);
      at = end;
    }
    EXPECT_NE(text.find(lines), std::string::npos) << "set " << s;
  }
  EXPECT_EQ(curve_at, curve.size());
}

// 10: by values named as the document's own keys stay in by_value.
TEST(OutputFormats, JsonKeepsTheByValueUnderItsOwnKey) {
  for (const char* column : {"test", "n"}) {
    const std::string table = std::string(column) + ",time,status,group\nq,5,1,1\nq,8,0,0\nq,3,1,1\nq,9,1,0\n";
    const binary_run run = scripted({"--by", column, "--test", "lgr", "--format", "json"}, table);
    ASSERT_EQ(run.status, 0) << run.errors;
    const nlohmann::json document = nlohmann::json::parse(run.console);
    EXPECT_EQ(document["data"]["by"], column);
    EXPECT_EQ(document["data"]["data_sets"][0]["by_value"], "q");
    EXPECT_EQ(document["data"]["data_sets"][0]["n"], 4);
    EXPECT_EQ(document["tests"][0]["by_value"], "q");
    EXPECT_EQ(document["tests"][0]["test"], "lgr");
  }
}

// 11: a value's control bytes reach neither the terminal nor a forged row, and
// two values that are not UTF-8 stay apart in JSON.
TEST(OutputFormats, ControlBytesAreEscapedAndBrokenUtf8KeptApart) {
  std::string table = "k,time,status,group\n";
  for (const std::string& value : {std::string("x\x1b[2J"), std::string("y\nlgr   forged"), std::string("\xfe"),
                                  std::string("\xff")}) {
    for (int i = 0; i < 4; ++i) {
      table += "\"" + value + "\"," + std::to_string(2 + 3 * i) + ",1," + std::to_string(i % 2) + "\n";
    }
  }
  table += "\"z\x07\",1,1,1\n";  // a data set without controls: refused on standard error
  const binary_run run = scripted({"--by", "k", "--test", "lgr"}, table);
  EXPECT_EQ(run.status, 1);
  for (const std::string& text : {run.console, run.errors}) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << static_cast<int>(byte);
    }
  }
  EXPECT_NE(run.console.find("\nx\\x1B[2J           lgr   normal"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("\ny\\x0Algr   forged  lgr   normal"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("\n\\xFE"), std::string::npos) << run.console;
  // A label in UTF-8 takes one column per character.
  const binary_run accented = scripted({"--by", "k", "--test", "lgr"},
                                       "k,time,status,group\n\xC3\xA9,1,1,1\n\xC3\xA9,2,1,0\nab,1,1,1\nab,2,1,0\n");
  EXPECT_NE(accented.console.find("\n\xC3\xA9   lgr"), std::string::npos) << accented.console;
  EXPECT_NE(accented.console.find("\nab  lgr"), std::string::npos) << accented.console;
  EXPECT_NE(run.errors.find("(k z\\x07)"), std::string::npos) << run.errors;

  const binary_run json = scripted({"--by", "k", "--test", "lgr", "--format", "json"}, table);
  const nlohmann::json document = nlohmann::json::parse(json.console);
  const nlohmann::json& sets = document["data"]["data_sets"];
  EXPECT_EQ(sets[0]["by_value"], "x\x1b[2J");
  EXPECT_FALSE(sets[0].contains("by_value_hex"));
  EXPECT_EQ(sets[2]["by_value_hex"], "fe");
  EXPECT_EQ(sets[3]["by_value_hex"], "ff");
}

}  // namespace
