// Inline colour tags, UTF-8 decoding, line breaking and atlas manifests.
#include "platform/gl/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace eng::gl {

namespace {

// Returns -1 for anything that is not a hex digit, so callers test the sign before using the
// value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts exactly #RRGGBB or #RRGGBBAA, and writes out only once every digit has been read.
bool parse_hex_color(std::string_view v, Color& out) {
  if (v.size() != 7 && v.size() != 9) return false;
  if (v[0] != '#') return false;
  // Alpha starts at 1 and keeps that value when the seven-character form gives only three pairs.
  // "#FF8000" becomes 1, 128/255 (about 0.502), 0, 1.
  float ch[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i * 2 + 1 < v.size(); ++i) {
    const int hi = hex_digit(v[1 + i * 2]), lo = hex_digit(v[2 + i * 2]);
    if (hi < 0 || lo < 0) return false;
    ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {ch[0], ch[1], ch[2], ch[3]};
  return true;
}

// Names match exactly and in lower case only. The transparent comparator lets the string_view be
// looked up without building a std::string.
bool named_color(std::string_view v, Color& out) {
  static const std::map<std::string, Color, std::less<>> names = {
      {"white", {1, 1, 1, 1}},           {"black", {0, 0, 0, 1}},         {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},        {"lime", {0, 1, 0, 1}},          {"blue", {0, 0, 1, 1}},
      {"yellow", {1, 0.92f, 0.016f, 1}}, {"orange", {1, 0.65f, 0, 1}},    {"cyan", {0, 1, 1, 1}},
      {"magenta", {1, 0, 1, 1}},         {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
  };
  auto it = names.find(v);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// Decodes one UTF-8 sequence at i; malformed bytes come out as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The number of continuation bytes, read from the lead byte's high bits, or -1 when the byte
  // cannot start a sequence.
  const int n = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  if (n == 0) {
    ++i;
    return b0;
  }
  // A sequence cut off by the end of the text is malformed too; this check keeps the loop below
  // from reading past it.
  if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for one, two or three continuation
  // bytes. For C3 A9 that is 3, then (3 << 6) | 0x29 = U+00E9.
  char32_t cp = b0 & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(n) + 1;
  return cp;
}

}  // namespace

// Walks the text once with a stack of colours, giving each glyph the colour on top. A tag that is
// not recognised, or whose colour does not parse, is kept as ordinary text.
std::vector<RichGlyph> parse_rich_text(std::string_view text, Color base) {
  std::vector<RichGlyph> out;
  std::vector<Color> stack{base};
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        bool consumed = false;
        if (tag.substr(0, 6) == "color=") {
          std::string_view v = tag.substr(6);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          Color c;
          if (parse_hex_color(v, c) || named_color(v, c)) {
            // Alpha is scaled by the base colour's, not by that of an enclosing tag, so fading the
            // base fades tagged text equally: a tag alpha of 0.8 over a base of 0.5 gives 0.4.
            c.a *= base.a;
            stack.push_back(c);
            consumed = true;
          }
        } else if (tag == "/color") {
          // The base colour stays at the bottom, so stack.back() is valid even after surplus
          // closing tags, which are swallowed.
          if (stack.size() > 1) stack.pop_back();
          consumed = true;
        } else if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i") {
          consumed = true;
        }
        if (consumed) {
          i = close + 1;
          continue;
        }
      }
    }
    // For a tag left as text only its '<' is taken here; the rest follows as plain characters on
    // later passes.
    const char32_t cp = decode_utf8(text, i);
    if (cp == '\r') continue;
    out.push_back({cp, stack.back()});
  }
  return out;
}

// An empty result means there is no replacement. The views point at string literals, so they stay
// valid after the call.
std::u32string_view compatibility_form(char32_t cp) {
  switch (cp) {
    case 0x0132: return U"IJ";
    case 0x0133: return U"ij";
    case 0x013F: return U"L\u00B7";
    case 0x0140: return U"l\u00B7";
    case 0x0149: return U"\u02BCn";
    case 0x017F: return U"s";
    default: return {};
  }
}

void substitute_missing(std::vector<RichGlyph>& glyphs, const std::function<bool(char32_t)>& has) {
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const char32_t cp = glyphs[i].cp;
    // ASCII is left as it is even when has() would deny it.
    if (cp < 0x80 || has(cp)) continue;
    const std::u32string_view form = compatibility_form(cp);
    // All or nothing: if one character of the replacement is missing too, the original glyph
    // stays.
    if (form.empty() || !std::all_of(form.begin(), form.end(), has)) continue;
    const Color c = glyphs[i].color;
    glyphs[i].cp = form[0];
    for (std::size_t k = 1; k < form.size(); ++k)
      glyphs.insert(glyphs.begin() + static_cast<std::ptrdiff_t>(i + k), {form[k], c});
    // Steps over the inserted glyphs so that they are not examined again.
    i += form.size() - 1;
  }
}

// Fits the glyphs on a single line: newlines become spaces even when nothing has to be cut.
std::vector<RichGlyph> ellipsize(std::vector<RichGlyph> glyphs, float max_width,
                                 const std::function<float(char32_t, char32_t)>& advance) {
  for (RichGlyph& g : glyphs)
    if (g.cp == '\n') g.cp = ' ';
  auto width_of = [&](std::size_t n) {
    float w = 0;
    char32_t prev = 0;
    for (std::size_t i = 0; i < n; ++i) {
      w += advance(prev, glyphs[i].cp);
      prev = glyphs[i].cp;
    }
    return w;
  };
  // A max_width of zero or less means no limit. Empty input also returns here, so glyphs.front()
  // below has an element to read.
  if (max_width <= 0 || width_of(glyphs.size()) <= max_width) return glyphs;
  constexpr char32_t kEllipsis = 0x2026;
  // The longest head that leaves room for the ellipsis after it.
  std::size_t keep = 0;
  float pen = 0;
  char32_t prev = 0;
  for (; keep < glyphs.size(); ++keep) {
    const float next = pen + advance(prev, glyphs[keep].cp);
    // The ellipsis is measured against the glyph before it. With advances of 10 and a limit of 35,
    // two glyphs stay (20 + 10 = 30); a third would need 40.
    if (next + advance(glyphs[keep].cp, kEllipsis) > max_width) break;
    pen = next;
    prev = glyphs[keep].cp;
  }
  while (keep > 0 && glyphs[keep - 1].cp == ' ') --keep;
  // Read before the resize, which may remove the first glyph. When nothing fits, the result is the
  // ellipsis alone, even if it is wider than max_width.
  const Color c = keep > 0 ? glyphs[keep - 1].color : glyphs.front().color;
  glyphs.resize(keep);
  glyphs.push_back({kEllipsis, c});
  return glyphs;
}

// Greedy breaking at spaces and newlines, returning index ranges into glyphs. Each line is
// measured afresh, with no previous glyph before its first.
std::vector<TextLine> break_lines(const std::vector<RichGlyph>& glyphs, float max_width,
                                  const std::function<float(char32_t, char32_t)>& advance) {
  std::vector<TextLine> lines;
  const std::size_t n = glyphs.size();
  std::size_t start = 0;
  // start may equal n: empty text still yields one empty line, and so does the end of a text that
  // finishes with a newline.
  while (start <= n) {
    // Lay out one line from start: remember the last break opportunity that still fits.
    float pen = 0;
    char32_t prev = 0;
    std::size_t i = start;
    std::size_t best_end = start, best_next = start;  // end of text kept, where the next line starts
    float best_width = 0;
    bool broke = false;
    bool hard = false;
    float word_end_width = 0;
    std::size_t word_end = start;
    for (; i < n; ++i) {
      const char32_t cp = glyphs[i].cp;
      if (cp == '\n') {
        hard = true;
        break;
      }
      if (cp == ' ') {
        // A break opportunity: the text up to the last word fits (it was checked glyph by glyph).
        best_end = word_end;
        best_next = i + 1;
        best_width = word_end_width;
        // A space moves the pen but neither word_end_width nor the limit test, so spaces alone
        // cannot force a break.
        pen += advance(prev, cp);
        prev = cp;
        continue;
      }
      const float next = pen + advance(prev, cp);
      // Without a space seen on this line there is nowhere to break, so an overlong word runs past
      // max_width. With advances of 10 and a limit of 40, "aa bb" reaches 50 at the last b and
      // breaks into two lines of width 20.
      if (max_width > 0 && next > max_width && best_next > start) {
        broke = true;
        break;
      }
      pen = next;
      prev = cp;
      word_end_width = pen;
      word_end = i + 1;
    }
    TextLine line;
    line.begin = start;
    if (broke) {
      line.end = best_end;
      line.width = best_width;
      start = best_next;
      // Spaces at a soft break belong to neither line.
      while (start < n && glyphs[start].cp == ' ') ++start;
    } else {
      line.end = i;
      line.width = word_end_width;
      // Trailing spaces are not part of the line's width.
      while (line.end > line.begin && glyphs[line.end - 1].cp == ' ') --line.end;
      start = i + 1;
    }
    // A run of only spaces has no width.
    if (line.end == line.begin) line.width = 0;
    lines.push_back(line);
    // A soft break always leaves a glyph to lay out, so only a line that ran to the end of the
    // text stops the loop.
    if (!broke && !hard) break;
  }
  return lines;
}

// Reads one entry per line, skipping region lines it cannot parse. A region belongs to the latest
// page line above it.
AtlasManifest parse_atlas_manifest(std::string_view text) {
  AtlasManifest out;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::string name;
    if (!(ls >> name)) continue;
    if (name == "page") {
      AtlasPage page;
      std::string extra;
      // Exactly a file name and two positive sizes; a further word makes the page unreadable.
      if (ls >> page.file >> page.w >> page.h && !(ls >> extra) && page.w > 0 && page.h > 0) {
        out.pages.push_back(page);
      } else {
        // A page that cannot be read: its regions must not land on the page before it.
        out.pages.push_back({});
      }
      continue;
    }
    std::vector<long> v;
    std::string word;
    bool ok = true;
    while (ls >> word) {
      char* end = nullptr;
      const long n = std::strtol(word.c_str(), &end, 10);
      // The whole word must be a non-negative number: "12px" and "-3" both reject the line.
      if (!end || *end || n < 0) {
        ok = false;
        break;
      }
      v.push_back(n);
    }
    // Either x, y, w, h alone or the same followed by the left, top, right and bottom insets.
    if (!ok || (v.size() != 4 && v.size() != 8) || v[2] <= 0 || v[3] <= 0) continue;
    AtlasRegion r;
    r.x = static_cast<int>(v[0]);
    r.y = static_cast<int>(v[1]);
    r.w = static_cast<int>(v[2]);
    r.h = static_cast<int>(v[3]);
    if (v.size() == 8) {
      r.left = static_cast<int>(v[4]);
      r.top = static_cast<int>(v[5]);
      r.right = static_cast<int>(v[6]);
      r.bottom = static_cast<int>(v[7]);
    }
    if (!out.pages.empty() && out.pages.back().file.empty()) continue;
    r.page = static_cast<int>(out.pages.size()) - 1;  // -1: before any page line
    // A name given twice keeps its last region.
    out.regions[name] = r;
  }
  // Regions listed before any page line can be settled only now. Without page lines they go to
  // page 0, though out.pages stays empty; otherwise they belong to no page and are dropped.
  for (auto it = out.regions.begin(); it != out.regions.end();) {
    if (it->second.page >= 0) {
      ++it;
    } else if (out.pages.empty()) {
      it->second.page = 0;
      ++it;
    } else {
      it = out.regions.erase(it);
    }
  }
  return out;
}

}  // namespace eng::gl
