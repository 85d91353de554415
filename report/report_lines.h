// The records of "result.txt" as text, each physical line ending in CR LF:
// list-style records built from text and number items, the interval line with
// the empty line after it, and the elapsed-time line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view normal_conservative_label = "Normal conservative C.I. for";
inline constexpr std::string_view normal_regular_label = "Normal regular C.I. for";
// The two Saddle labels end with a blank, so two blanks stand before the code.
inline constexpr std::string_view saddle_conservative_label = "Saddle conservative C.I. for ";
inline constexpr std::string_view saddle_regular_label = "Saddle regular C.I. for ";

inline constexpr std::string_view refusal_text = "you can not use Saddlepoint Approx. t_hat=0";
// Two blanks after "smallest", three after "largest"; each message fills two lines.
inline constexpr std::string_view lower_support_stop_text =
    "you hit the lower bound of the support, the smallest  probability is larger than .025."
    " The program will be closed.";
inline constexpr std::string_view upper_support_stop_text =
    "you hit the upper bound of the support, the largest   probability is less than .975."
    " The program will be closed.";
// Followed by the test code as a second text item.
inline constexpr std::string_view lower_support_hit_text = "you hit the lower bound of the support using ";
inline constexpr std::string_view upper_support_hit_text = "you hit the upper bound of the support using ";
// Followed by the mid-p value as a number item.
inline constexpr std::string_view mid_p_text = "Mid P-value = .5/(n chose n1) =";

struct list_item {
  enum class kind { text, number } type = kind::text;
  std::string text;
  float number = 0.0f;
};

list_item list_text(std::string_view text);
list_item list_number(float number);

// One list-style record: a leading blank, then the items in up to 79 characters
// per physical line, long texts continued on further lines that each begin with
// one blank. An empty list gives the blank line " ".
std::string list_record(const std::vector<list_item>& items);

// The interval line and the empty line after it. A missing value (a crossing
// that was never found) is written as 12 asterisks.
std::string interval_record(std::string_view label, std::string_view test_code,
                            std::optional<double> e1, std::optional<double> e2,
                            std::optional<double> p1, std::optional<double> p2);

// "Elapsed Time =" and the seconds with 3 decimals in 12 characters.
std::string elapsed_record(double seconds);
