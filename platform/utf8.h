// UTF-8 text counted in characters (code points): names are capped by what a player sees, never by bytes,
// and are never cut inside a character. Header only, so the server and the game's in-process stand-in apply
// the same rules.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Decodes the well-formed sequence at i into cp and moves i past it; false (i unmoved) for a malformed one:
// a stray continuation byte, a truncated or overlong sequence, a surrogate, or past U+10FFFF.
inline bool next(std::string_view s, std::size_t& i, char32_t& cp) {
  if (i >= s.size()) return false;
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    n = 1;
    min = 0x80;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 2;
    min = 0x800;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 3;
    min = 0x10000;
    cp = b0 & 0x07u;
  } else {
    return false;
  }
  if (s.size() - i <= n) return false;
  for (std::size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += n + 1;
  return true;
}

inline bool valid(std::string_view s) {
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < s.size())
    if (!next(s, i, cp)) return false;
  return true;
}

// C0, DEL and C1: never part of a name.
inline bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Characters in well-formed text (a malformed byte counts as one).
inline std::size_t length(std::string_view s) {
  std::size_t i = 0, n = 0;
  char32_t cp = 0;
  while (i < s.size()) {
    if (!next(s, i, cp)) ++i;
    ++n;
  }
  return n;
}

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends typed text to a field of at most max_chars characters: malformed bytes and control characters
// are dropped, and a character that does not fit ends the typing whole.
inline void append_typed(std::string& field, std::string_view typed, std::size_t max_chars) {
  std::size_t have = length(field), i = 0;
  char32_t cp = 0;
  while (i < typed.size() && have < max_chars) {
    if (!next(typed, i, cp)) {
      ++i;
      continue;
    }
    if (is_control(cp)) continue;
    append(field, cp);
    ++have;
  }
}

// The text as typed into an empty field of max_chars characters.
inline std::string typed(std::string_view s, std::size_t max_chars) {
  std::string out;
  append_typed(out, s, max_chars);
  return out;
}

// Removes the last character (all of its bytes).
inline void pop_back(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

}  // namespace utf8
