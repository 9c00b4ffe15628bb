/*
 * Judges request fields, mostly by a length range and a test on each byte, and lowercases ASCII so
 * that e-mails compare in one form; display names are decoded one code point at a time instead.
 */
#include "server/rules.h"

#include <algorithm>

#include "platform/utf8.h"

namespace pfs {

namespace {
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <class Allowed>
bool all_of(std::string_view s, std::size_t min, std::size_t max, Allowed allowed) {
  return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), allowed);
}
}  // namespace

bool valid_title(std::string_view s) {
  return all_of(s, 1, 32, [](char c) { return alnum(c) || c == '_' || c == '-'; });
}

bool valid_device_id(std::string_view s) {
  // Bytes above 0x7F fail whether char is signed (negative, below 0x20) or unsigned (above 0x7e).
  return all_of(s, 1, 128, [](char c) { return c >= 0x20 && c <= 0x7e; });
}

bool valid_username(std::string_view s) {
  return all_of(s, 3, 40, [](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; });
}

bool valid_password(std::string_view s) { return s.size() >= 6 && s.size() <= 128; }

bool valid_display_name(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  std::size_t i = 0, chars = 0;
  char32_t cp = 0;
  while (i < s.size()) {
    // The loop has no increment of its own and relies on next to move i past the code point it
    // decoded.
    if (!utf8::next(s, i, cp) || utf8::is_control(cp)) return false;
    if (cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return false;
    // Code points are counted, not bytes: 25 two-byte letters take 50 bytes and pass, while a 26th
    // character fails.
    if (++chars > 25) return false;
  }
  return true;
}

bool valid_statistic_name(std::string_view s) {
  return all_of(s, 1, 32, [](char c) { return alnum(c) || c == '_'; });
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> normalized_email(std::string_view s) {
  if (!all_of(s, 3, 254, [](char c) { return c > 0x20 && c <= 0x7e; })) return std::nullopt;
  const auto at = s.find('@');
  // For "ab@" at is 2 and at + 1 equals the size, so nothing follows the sign and the address is
  // refused.
  if (at == std::string_view::npos || at == 0 || at + 1 == s.size() || s.find('@', at + 1) != std::string_view::npos)
    return std::nullopt;
  return lower_ascii(s);
}

}  // namespace pfs
