// Forced into every translation unit of the WebAssembly build (em++ -include):
// Debian's emscripten ships a C++ library from before C++20 was complete, which
// lacks std::bit_cast, std::make_unique_for_overwrite and the floating-point
// std::from_chars / std::to_chars that the sources use. Each stand-in below is
// defined only where the library does not provide the real one, and does what
// the standard says for the calls the sources make:
// - from_chars(first, last, double&): the longest prefix in the general format
//   (no leading blank, no '+', no hexadecimal), correctly rounded by strtod in
//   the "C" locale (the only locale a WebAssembly program has); out of range
//   where strtod reports ERANGE, the value then left as it was.
// - to_chars(first, last, double): the shortest decimal that reads back to the
//   same double (%.{1..17}g tried in turn), which is all the sources need of it
//   (a key that tells two numbers apart exactly).
#pragma once

#ifdef __cplusplus
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
#endif

#if !defined(__cpp_lib_to_chars)
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  // Digits with at most one point and at least one digit, then an exponent
  // only where digits follow it; or inf, infinity, nan, nan(chars).
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const auto word = [&](const char* at, const char* w) {
    for (; *w; ++w, ++at) {
      if (at == last || lower(*at) != *w) return static_cast<const char*>(nullptr);
    }
    return at;
  };
  const char* end = nullptr;
  if (const char* e = word(p, "infinity")) {
    end = e;
  } else if (const char* e2 = word(p, "inf")) {
    end = e2;
  } else if (const char* e3 = word(p, "nan")) {
    end = e3;
    if (end != last && *end == '(') {
      const char* q = end + 1;
      while (q != last && (*q == '_' || (*q >= '0' && *q <= '9') || (lower(*q) >= 'a' && lower(*q) <= 'z'))) ++q;
      if (q != last && *q == ')') end = q + 1;
    }
  } else {
    const char* q = p;
    bool digits = false;
    while (q != last && *q >= '0' && *q <= '9') ++q, digits = true;
    if (q != last && *q == '.') {
      ++q;
      while (q != last && *q >= '0' && *q <= '9') ++q, digits = true;
    }
    if (!digits) return {first, errc::invalid_argument};
    end = q;
    if (q != last && (*q == 'e' || *q == 'E')) {
      const char* r = q + 1;
      if (r != last && (*r == '+' || *r == '-')) ++r;
      if (r != last && *r >= '0' && *r <= '9') {
        while (r != last && *r >= '0' && *r <= '9') ++r;
        end = r;
      }
    }
  }
  const size_t length = static_cast<size_t>(end - first);
  char small[128];
  unique_ptr<char[]> large;
  char* text = small;
  if (length + 1 > sizeof small) {
    large.reset(new char[length + 1]);
    text = large.get();
  }
  memcpy(text, first, length);
  text[length] = '\0';
  errno = 0;
  const double x = strtod(text, nullptr);
  if (errno == ERANGE) return {end, errc::result_out_of_range};
  value = x;
  return {end, errc{}};
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  char text[32];
  int length = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    length = snprintf(text, sizeof text, "%.*g", digits, value);
    if (strtod(text, nullptr) == value || value != value) break;
  }
  if (length < 0 || last - first < length) return {last, errc::value_too_large};
  memcpy(first, text, static_cast<size_t>(length));
  return {first + length, errc{}};
}
#endif

}  // namespace std
#endif
