/*
 * Walks text one UTF-8 character at a time, either judging it or rewriting it for output. One
 * helper measures the character at an offset and answers 0 for malformed bytes; the validity test
 * and the terminal form both step by that answer, while the hexadecimal form works on bare bytes.
 * No state is kept between calls.
 */
#include "input/label_text.h"

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0 when the
// bytes there are not one (RFC 3629, table 3-7 of the Unicode standard).
size_t character_length(std::string_view text, size_t at) {
  // Indexes without a check: the callers' loops guarantee byte 0, and the size test below must
  // come before any later byte is read.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong form
    if (b0 == 0xED) high = 0x9F;  // no surrogate
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // no overlong form
    if (b0 == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

constexpr char hex_digits[] = "0123456789abcdef";
constexpr char upper_hex[] = "0123456789ABCDEF";

void append_escape(std::string& text, unsigned char byte) {
  text += "\\x";
  text += upper_hex[byte >> 4];
  text += upper_hex[byte & 0xf];
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = character_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = character_length(text, at);
    const unsigned char b0 = static_cast<unsigned char>(text[at]);
    // C1 controls take two bytes, C2 80 to C2 9F: U+0085 is C2 85 and comes out as \xC2\x85.
    const bool control = length == 1 ? b0 < 0x20 || b0 == 0x7f
                                     : length == 2 && b0 == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 0 || control) {
      // A malformed byte is escaped alone, so a good character right after it is still kept.
      for (size_t k = 0; k < (length == 0 ? 1 : length); ++k) append_escape(out, static_cast<unsigned char>(text[at + k]));
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string hex_bytes(std::string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (const char c : text) {
    // A plain char may be negative, and its shift would then index outside the digits.
    const unsigned char byte = static_cast<unsigned char>(c);
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xf];
  }
  return out;
}
