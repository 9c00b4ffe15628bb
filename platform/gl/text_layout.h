// Text shaping without GL: inline colour tags, UTF-8, line breaking and the atlas manifest format.
// Pure functions, so the renderer's text and atlas rules can be tested without a context.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace eng::gl {

struct RichGlyph {
  char32_t cp = 0;
  Color color;
};

// Splits text into glyphs with their colours. Understands <color=#RRGGBB>, <color=#RRGGBBAA>,
// <color=name> ... </color> (nesting), and drops <b>, <i> and their ends; any other '<' is literal text.
// A tag's alpha is multiplied by the base colour's alpha, so fading a text fades its coloured words too.
std::vector<RichGlyph> parse_rich_text(std::string_view text, Color base);

// What to draw for a character the font lacks when the font has its compatibility form, from the Latin
// ranges every name may use (ŉ as ʼn, Ĳ as IJ, Ŀ as L·, ſ as s); empty for any other character.
std::u32string_view compatibility_form(char32_t cp);
// Replaces each glyph the font lacks (has(cp) false) by its compatibility form, in its colour, when the font
// has every character of it; the rest stay, for the font's fallback box.
void substitute_missing(std::vector<RichGlyph>& glyphs, const std::function<bool(char32_t)>& has);

struct TextLine {
  std::size_t begin = 0, end = 0;  // glyph range, trailing spaces excluded
  float width = 0;
};

// Greedy breaking at spaces and '\n'. advance(prev, cp) is the pen advance of cp after prev (0 at a
// line start). A word wider than max_width sits alone on its line; max_width <= 0 never wraps.
std::vector<TextLine> break_lines(const std::vector<RichGlyph>& glyphs, float max_width,
                                  const std::function<float(char32_t prev, char32_t cp)>& advance);

// One line of text cut to max_width with an ellipsis ("…") at its end when it does not fit: line breaks
// become spaces, trailing spaces before the ellipsis go, and the ellipsis takes the colour of the last glyph
// kept. Text that fits comes back as one line unchanged (its line breaks as spaces); max_width <= 0 never cuts.
std::vector<RichGlyph> ellipsize(std::vector<RichGlyph> glyphs, float max_width,
                                 const std::function<float(char32_t prev, char32_t cp)>& advance);

// One region of an atlas manifest: "name x y w h [left top right bottom]" in pixels, y from the top of its
// page.
struct AtlasRegion {
  int x = 0, y = 0, w = 0, h = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // nine-slice insets; all 0 when absent
  int page = 0;                                  // index into AtlasManifest::pages
  bool sliced() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};
// One picture file of an atlas split over several: "page FILE W H" starts it, and the regions after it
// lie on it. The size lets a renderer make room for a page before its file is there.
struct AtlasPage {
  std::string file;
  int w = 0, h = 0;
};
struct AtlasManifest {
  std::vector<AtlasPage> pages;  // empty: the atlas is one picture, NAME.png beside NAME.txt
  std::map<std::string, AtlasRegion> regions;
};
// Malformed lines are skipped, and so are regions before the first page line of a paged manifest.
AtlasManifest parse_atlas_manifest(std::string_view text);

}  // namespace eng::gl
