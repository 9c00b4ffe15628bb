// Helpers the table fuzz targets share: the input as the game's lines, a plainly correct integer reader to
// compare table::parse_int with, and the abort that names what broke.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// A decimal int32 with surrounding white space and an optional sign, read the slow and obvious way.
inline std::optional<std::int32_t> reference_int(std::string_view s) {
  const std::string_view space = " \t\r\n\v\f";
  const std::size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return std::nullopt;
  s = s.substr(a, s.find_last_not_of(space) - a + 1);
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  const std::size_t z = s.find_first_not_of('0');
  const std::string_view digits = z == std::string_view::npos ? std::string_view("0") : s.substr(z);
  if (digits.size() > 10) return std::nullopt;
  long long v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  if (neg) v = -v;
  if (v < -2147483648LL || v > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

inline std::string show(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "none"; }

}  // namespace fuzz
