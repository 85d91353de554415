#include "input/answers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_blanks(std::string_view line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  return at;
}

// Numbers run in threes from index 0: index 7 is the status of record 7 / 3 + 1 = 3.
const char* field_name(int64_t index) {
  static const char* const names[] = {"time", "status", "group"};
  return names[index % 3];
}

}  // namespace

bool is_token_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Accepts .5, 5. and 1.5D-3, and refuses a lone point, 1e and 1e+. Digits on both sides of the
// point go into one count, so either side may be empty but not both.
bool is_number_token(std::string_view token) {
  size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  size_t digits = 0;
  while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e' || token[i] == 'D' || token[i] == 'd')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < token.size() && is_digit(token[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == token.size();
}

bool is_number_character(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'D' ||
         c == 'd';
}

// A token as a message shows it: cut after longest_shown characters, and every
// byte that is not printable ASCII written as \xNN, so that no zero byte or
// terminal control ends or garbles the message.
std::string shown(std::string_view token) {
  std::string text;
  for (const char c : token.substr(0, longest_shown)) {
    // Without the unsigned cast a byte such as 0xE9 could be negative, and the shift below would
    // index outside hex.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      text += c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 0xf];
    }
  }
  if (token.size() > longest_shown) text += "...";
  return text;
}


answer_status parse_whole_number(std::string_view line, int64_t& value) {
  size_t at = skip_blanks(line, 0);
  if (at == line.size()) return answer_status::blank;
  // A slash ends the value as a separator does, so 12/5 gives 12, and a line starting with a slash
  // or comma leaves an empty token, which is refused.
  size_t end = at;
  while (end < line.size() && !is_token_separator(line[end]) && line[end] != '/') ++end;
  std::string_view token = line.substr(at, end - at);
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return answer_status::not_whole_number;
  int64_t magnitude = 0;
  for (char c : token) {
    if (!is_digit(c)) return answer_status::not_whole_number;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after every digit keeps a long run of digits from overflowing int64_t. The bound is
    // one above the largest int32_t so that -2147483648 passes; the same magnitude without a minus
    // is refused below.
    if (magnitude > 2147483648LL) return answer_status::not_whole_number;
  }
  value = negative ? -magnitude : magnitude;
  if (value > 2147483647LL) return answer_status::not_whole_number;
  return answer_status::ok;
}

std::optional<std::string> parse_test_code(std::string_view line) {
  size_t at = skip_blanks(line, 0);
  if (at == line.size()) return std::nullopt;
  std::string word;
  if (line[at] == '\'' || line[at] == '"') {
    const char quote = line[at++];
    while (at < line.size()) {
      if (line[at] == quote) {
        // A doubled quote stands for one quote character.
        if (at + 1 < line.size() && line[at + 1] == quote) {
          word += quote;
          at += 2;
          continue;
        }
        // Text after the closing quote is ignored. If that quote is missing, the rest of the line
        // is the word.
        break;
      }
      word += line[at++];
    }
  } else {
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != ',' &&
           line[at] != '\r') {
      word += line[at++];
    }
  }
  // Cuts or pads to three characters: lg becomes lg and one blank, and an empty quoted string
  // becomes three blanks.
  word.resize(3, ' ');
  return word;
}

bool read_numbers(std::string_view text, int64_t count, std::vector<double>& numbers,
                  std::string& reason) {
  numbers.clear();
  size_t at = 0;
  std::string buffer;
  while (static_cast<int64_t>(numbers.size()) < count) {
    while (at < text.size() && is_token_separator(text[at])) ++at;
    const int64_t index = static_cast<int64_t>(numbers.size());
    const std::string where = "record " + std::to_string(index / 3 + 1) + ", " + field_name(index);
    if (at == text.size()) {
      reason = "the file ends after " + std::to_string(index) + " of the " +
               std::to_string(count) + " numbers it needs (" + where + " is missing)";
      return false;
    }
    size_t end = at;
    while (end < text.size() && !is_token_separator(text[end])) ++end;
    const std::string_view token = text.substr(at, end - at);
    if (!is_number_token(token)) {
      reason = where + ": '" + shown(token) + "' is not a number";
      return false;
    }
    buffer.assign(token);
    for (char& c : buffer) {
      if (c == 'D' || c == 'd') c = 'E';
    }
    errno = 0;
    const double x = std::strtod(buffer.c_str(), nullptr);
    // A number beyond double precision is not what the file says: refused, not
    // read as 0 or infinity (a subnormal number is read as it is).
    if (errno == ERANGE && (x == 0.0 || std::isinf(x))) {
      reason = where + ": '" + shown(token) + "' is too " + (x == 0.0 ? "small" : "large") +
               " for double precision: it would be read as " + (x == 0.0 ? "0" : "infinity");
      return false;
    }
    numbers.push_back(x);
    at = end;
  }
  return true;
}

// The state carries over between calls, so a token may be split: after "1." and then "5 " one
// token is complete, not two. A last token with no separator after it stays in token_length and is
// not in complete.
void scan_numbers(number_scan& scan, std::string_view more) {
  for (const char c : more) {
    if (is_token_separator(c)) {
      if (scan.token_length > 0) ++scan.complete;
      if (scan.token_bad) scan.bad_token_known = true;
      scan.token_length = 0;
      scan.token_bad = false;
      continue;
    }
    ++scan.token_length;
    // Looks at single characters only, so 1-2 is not marked bad here although read_numbers refuses
    // it.
    if (!is_number_character(c)) scan.token_bad = true;
    // Past this length the message shows the same text, however the token goes on.
    if (scan.token_bad && scan.token_length > static_cast<int64_t>(longest_shown)) {
      scan.bad_token_known = true;
    }
  }
}

bool scan_settled(const number_scan& scan, int64_t count) {
  return scan.complete >= count || scan.bad_token_known;
}
