/*
 * Turns font files into pixels through FreeType: emoji become standalone images that can then be
 * cropped and scaled into square cells, while text is measured or blended straight onto a canvas.
 * Both font classes hide a FreeType library and face behind a private implementation, and that
 * face carries the selected size and the last loaded glyph. Even the const methods therefore
 * change shared state, so one font object must not be used from two threads at once. Measuring and
 * drawing walk the same decoded code points with the same advances, which keeps a measured width
 * true to what is drawn.
 */
#include "fonts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace pairfall::assets {

namespace {

struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  // A constructor that throws never reaches its destructor, so the library is released by hand
  // when the face cannot be opened.
  explicit Face(const std::string& path) {
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType init failed");
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      FT_Done_FreeType(library);
      throw std::runtime_error("cannot open font " + path);
    }
  }
  ~Face() {
    // The face goes first, because closing the library also destroys the faces it still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

// The code points of UTF-8 text; a malformed byte is U+FFFD.
std::u32string decode(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Counts the continuation bytes that the lead byte announces; 9 marks a byte that cannot start
    // a character.
    const std::size_t n = b0 < 0x80             ? 0
                          : (b0 & 0xE0) == 0xC0 ? 1
                          : (b0 & 0xF0) == 0xE0 ? 2
                          : (b0 & 0xF8) == 0xF0 ? 3
                                                : 9;
    char32_t cp = n == 0 ? b0 : n == 1 ? (b0 & 0x1Fu) : n == 2 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    bool ok = n < 9 && i + n < text.size();
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // After a bad sequence only one byte is skipped, so a valid character right behind it is still
    // decoded.
    i += ok ? n + 1 : 1;
  }
  return out;
}

// A visible character the face lacks is drawn as a hollow box (FreeType's glyph 0 may be blank).
bool boxed(FT_Face face, char32_t cp) { return cp > 0x20 && FT_Get_Char_Index(face, cp) == 0; }

}  // namespace

struct EmojiFont::Impl {
  Face font;
  explicit Impl(const std::string& path) : font(path) {
    // Colour bitmap fonts refuse arbitrary pixel sizes; the only strike is index 0.
    if (FT_Select_Size(font.face, 0) != 0) throw std::runtime_error("emoji font has no strike");
  }
};

EmojiFont::EmojiFont(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
EmojiFont::~EmojiFont() = default;

Image EmojiFont::render(char32_t codepoint) const {
  FT_Face face = impl_->font.face;
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (index == 0) return {};
  if (FT_Load_Glyph(face, index, FT_LOAD_COLOR | FT_LOAD_RENDER) != 0) return {};
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return {};

  Image img(static_cast<int>(bm.width), static_cast<int>(bm.rows));
  for (int y = 0; y < img.height; ++y) {
    // Rows are stepped by pitch, not width * 4, since it may include padding and is signed.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < img.width; ++x) {
      const unsigned char* s = row + x * 4;  // premultiplied B, G, R, A
      std::uint8_t* d = img.at(x, y);
      const int a = s[3];
      // Skipping clear pixels also avoids dividing by zero below.
      if (a == 0) continue;
      // Adding a / 2 rounds to nearest: v = 64 with a = 128 gives 16384 / 128 = 128.
      auto unpremultiply = [a](int v) { return static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a)); };
      d[0] = unpremultiply(s[2]);
      d[1] = unpremultiply(s[1]);
      d[2] = unpremultiply(s[0]);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  return img;
}

Image fitToCell(const Image& picture, int cell, int padding) {
  // The bounds start inside out, so x1 stays -1 when no pixel is visible and a blank cell is
  // returned.
  int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Ignore near-invisible haze so shadows do not shift the centre.
      if (picture.at(x, y)[3] < 8) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  Image out(cell, cell);
  if (x1 < 0) return out;

  const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
  Image crop(cw, ch);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) std::copy_n(picture.at(x0 + x, y0 + y), 4, crop.at(x, y));

  const int room = cell - 2 * padding;
  // The tighter side sets the scale, keeping proportions: a 100x50 crop in a 128 cell with padding
  // 4 scales by 1.2 to 120x60 and lands at (4, 34).
  const float scale = std::min(static_cast<float>(room) / cw, static_cast<float>(room) / ch);
  // A very thin picture could round to zero, hence the minimum of one pixel.
  const int tw = std::max(1, static_cast<int>(std::lround(cw * scale)));
  const int th = std::max(1, static_cast<int>(std::lround(ch * scale)));
  const Image scaled = resize(crop, tw, th);
  blit(out, scaled, (cell - tw) / 2, (cell - th) / 2);
  return out;
}

struct TextFont::Impl {
  Face font;
  explicit Impl(const std::string& path) : font(path) {}
};

TextFont::TextFont(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}
TextFont::~TextFont() = default;

float TextFont::measure(const std::string& text, int pixelSize) const {
  FT_Face face = impl_->font.face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  float width = 0;
  for (const char32_t c : decode(text)) {
    if (boxed(face, c)) {
      // This advance must match the one draw uses for a hollow box.
      width += 0.6f * static_cast<float>(pixelSize);
      continue;
    }
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) continue;
    // FreeType gives advances in 1/64 pixel.
    width += static_cast<float>(face->glyph->advance.x) / 64.0f;
  }
  return width;
}

void TextFont::draw(Canvas& canvas, const std::string& text, float x, float baseline, int pixelSize,
                    Colour colour) const {
  FT_Face face = impl_->font.face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  // The pen stays fractional and is rounded per glyph, so rounding errors do not add up along the
  // line.
  float pen = x;
  auto blend = [&canvas, &colour](int px, int py, float coverage) {
    // Text may run over the canvas edge; pixels outside are dropped.
    if (px < 0 || py < 0 || px >= canvas.width() || py >= canvas.height()) return;
    canvas.blend(px, py, colour, coverage);
  };
  for (const char32_t c : decode(text)) {
    if (boxed(face, c)) {
      // At pixelSize 40 the box is 18x28 with a 2-pixel stroke, starts about 3 pixels after the
      // pen and advances it by 24.
      const int left = static_cast<int>(std::lround(pen + 0.08f * static_cast<float>(pixelSize)));
      const int w = static_cast<int>(std::lround(0.44f * static_cast<float>(pixelSize)));
      const int h = static_cast<int>(std::lround(0.7f * static_cast<float>(pixelSize)));
      const int top = static_cast<int>(std::lround(baseline)) - h;
      const int stroke = std::max(1, h / 10);
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
          if (col < stroke || row < stroke || col >= w - stroke || row >= h - stroke) blend(left + col, top + row, 1);
      pen += 0.6f * static_cast<float>(pixelSize);
      continue;
    }
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while canvas rows grow downwards, so it is
    // subtracted.
    const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const unsigned char cov = g->bitmap.buffer[static_cast<std::ptrdiff_t>(row) * g->bitmap.pitch + col];
        blend(left + static_cast<int>(col), top + static_cast<int>(row), cov / 255.0f);
      }
    }
    pen += static_cast<float>(g->advance.x) / 64.0f;
  }
}

}  // namespace pairfall::assets
