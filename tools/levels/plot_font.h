// The plot's TrueType reader: the tables the text needs (cmap, hhea, hmtx, head, maxp, loca, glyf), each read
// through a bounded reader, so that a truncated or garbled file is refused instead of read past its end. Only
// the rasteriser is stb's, fed with the outlines read here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace levels {

// One glyph's coverage, 0 to 255 a pixel, rows from the top; (x, y) is its top left from the pen on the
// baseline (y down).
struct GlyphBitmap {
  int w = 0, h = 0, x = 0, y = 0;
  std::vector<std::uint8_t> coverage;
};

// A point of an outline in font units, on the curve or a quadratic control point.
struct OutlinePoint {
  double x = 0, y = 0;
  bool on = true;
};
using Contour = std::vector<OutlinePoint>;

class TrueType {
 public:
  // False with a reason when the bytes are not a TrueType font this reader can draw from: a table missing
  // or past the end of the file, a header out of range, or a damaged outline for a printable ASCII letter.
  bool load(std::vector<std::uint8_t> bytes, std::string& error);
  bool load_file(const std::string& path, std::string& error);

  int glyph_index(std::uint32_t codepoint) const;
  int glyphs() const { return glyphs_; }
  // The scale from font units to pixels for text px tall (ascent to descent).
  double scale_for(double px) const;
  // The pen's advance after the glyph, in font units.
  int advance(int glyph) const;
  // The glyph's contours; false when its data is damaged (an empty glyph is true with none).
  bool outline(int glyph, std::vector<Contour>& contours) const;
  // The glyph drawn at the scale; false (and an empty bitmap) when it is damaged or implausibly large.
  bool bitmap(int glyph, double scale, GlyphBitmap& out) const;

 private:
  bool outline_at(int glyph, int depth, std::vector<Contour>& contours) const;
  bool glyph_span(int glyph, std::size_t& begin, std::size_t& end) const;

  std::vector<std::uint8_t> data_;
  std::size_t glyf_ = 0, glyf_len_ = 0, loca_ = 0, hmtx_ = 0, cmap_ = 0, cmap_len_ = 0;
  int glyphs_ = 0, long_metrics_ = 0, loca_format_ = 0, cmap_format_ = 0;
  int ascent_ = 0, descent_ = 0;
};

}  // namespace levels
