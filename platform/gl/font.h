// A TrueType font rasterised on demand into one glyph atlas, at the exact pixel size each text is
// drawn at (framebuffer pixels), so text stays crisp at any device pixel ratio.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::gl {

class Batch;

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads the first loadable file of the list. False if none is a usable font.
  bool load(const std::vector<std::string>& paths);
  bool ok() const { return ok_; }
  void create_texture();

  // Metrics in font units; scale(px) turns them into pixels for a font of px pixels per em.
  float scale(float px) const;
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative
  float line_gap() const { return line_gap_; }
  float cap_height() const { return cap_height_; }
  // Whether the font has a glyph of its own for cp; a character it lacks is drawn as the fallback box.
  bool has(char32_t cp);
  // The pen advance of cp, with the kerning after prev (0: none).
  float advance(char32_t prev, char32_t cp);
  float kern(char32_t prev, char32_t cp);

  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int x0 = 0, y0 = 0, w = 0, h = 0;  // bitmap box relative to the pen on the baseline, y down
  };
  // Rasterises into the atlas on first use. When the atlas is full it starts over; the batch is
  // flushed first so that glyphs already queued are drawn from the old contents.
  const Glyph& glyph(char32_t cp, int px, Batch& batch);
  GLuint texture() const { return texture_; }

 private:
  int index(char32_t cp);
  // A visible character the font lacks: drawn as a hollow box, as wide as the font's own letters.
  static bool boxed(char32_t cp, int index) { return index == 0 && cp > 0x20 && !(cp >= 0x7F && cp <= 0xA0); }
  float box_advance() const { return cap_height_ * 0.85f; }
  bool place(int w, int h, int& x, int& y);
  void reset_atlas();

  struct Info;
  std::unique_ptr<Info> info_;
  std::vector<unsigned char> data_;
  bool ok_ = false;
  float ascent_ = 0, descent_ = 0, line_gap_ = 0, cap_height_ = 0;
  std::unordered_map<char32_t, int> index_;
  std::unordered_map<std::uint64_t, Glyph> cache_;
  GLuint texture_ = 0;
  static constexpr int kAtlas = 2048;
  struct Shelf {
    int y, h, x;
  };
  std::vector<Shelf> shelves_;
  int next_y_ = 0;
  std::vector<unsigned char> scratch_;
};

}  // namespace eng::gl
