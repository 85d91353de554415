// Text read from a file (a --by value, a stratum label, a column name) as a
// terminal or a JSON document is given it, so that no byte of the file can
// move the cursor, forge a line or turn into another byte.
#pragma once

#include <string>
#include <string_view>

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
bool is_utf8(std::string_view text);

// The text with every control character (C0, DEL and the C1 range U+0080 to
// U+009F) and every byte that is not part of well-formed UTF-8 written as \xNN;
// printable ASCII and well-formed UTF-8 characters are kept as they are.
std::string terminal_text(std::string_view text);

// The bytes as lower-case hexadecimal, two digits each ("a\xff" gives "61ff").
std::string hex_bytes(std::string_view text);
