// Glyph rasterisation with stb_truetype and the shelf-packed glyph atlas.
#include "platform/gl/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gl/batch.h"

namespace eng::gl {

// Loads a TrueType file with stb_truetype and keeps its metrics in font units, which scale turns
// into pixels. A glyph is rasterised the first time it is asked for at a pixel size, packed into a
// shelf of the alpha texture and cached with its texture coordinates. load has to succeed and
// create_texture has to run before glyph returns anything but an empty glyph. The cache, the
// shelves and the texture describe the same contents, so the first two are reset together.
struct Font::Info {
  stbtt_fontinfo font;
};

Font::Font() : info_(std::make_unique<Info>()) {}

// Needs the GL context that made the texture to be current.
Font::~Font() {
  if (texture_) glDeleteTextures(1, &texture_);
}

bool Font::load(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.empty()) continue;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0) continue;
    // stb_truetype keeps a pointer into the file's bytes rather than a copy, so they move into the
    // member before InitFont and must stay unchanged while the font is in use.
    data_ = std::move(bytes);
    if (!stbtt_InitFont(&info_->font, data_.data(), offset)) continue;
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&info_->font, &a, &d, &g);
    ascent_ = static_cast<float>(a);
    descent_ = static_cast<float>(d);
    line_gap_ = static_cast<float>(g);
    int x0, y0, x1, y1;
    // The top of the H serves as cap height; without an H box it is estimated, so an ascent of
    // 1000 gives 700.
    cap_height_ =
        stbtt_GetCodepointBox(&info_->font, 'H', &x0, &y0, &x1, &y1) ? static_cast<float>(y1) : ascent_ * 0.7f;
    ok_ = true;
    return true;
  }
  return false;
}

void Font::create_texture() {
  if (texture_) return;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
  // WebGL hands out new textures cleared: no need to build and send a buffer of zeros.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kAtlas, kAtlas, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
#else
  std::vector<unsigned char> zero(static_cast<std::size_t>(kAtlas) * kAtlas, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kAtlas, kAtlas, 0, GL_ALPHA, GL_UNSIGNED_BYTE, zero.data());
#endif
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  reset_atlas();
}

float Font::scale(float px) const { return ok_ ? stbtt_ScaleForMappingEmToPixels(&info_->font, px) : 0.0f; }

int Font::index(char32_t cp) {
  auto it = index_.find(cp);
  if (it != index_.end()) return it->second;
  const int i = ok_ ? stbtt_FindGlyphIndex(&info_->font, static_cast<int>(cp)) : 0;
  // A missing character is remembered too, as 0, so it is searched for only once.
  index_[cp] = i;
  return i;
}

bool Font::has(char32_t cp) { return ok_ && index(cp) != 0; }

float Font::advance(char32_t prev, char32_t cp) {
  if (!ok_) return 0;
  const int g = index(cp);
  if (boxed(cp, g)) return box_advance();
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&info_->font, g, &adv, &lsb);
  float a = static_cast<float>(adv);
  if (prev) a += static_cast<float>(stbtt_GetGlyphKernAdvance(&info_->font, index(prev), g));
  return a;
}

// A fallback box on either side takes no kerning, as it is not a glyph of the font.
float Font::kern(char32_t prev, char32_t cp) {
  if (!ok_ || boxed(cp, index(cp)) || boxed(prev, index(prev))) return 0;
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&info_->font, index(prev), index(cp)));
}

// The texels stay as they are and get overwritten by later glyphs. References returned by glyph()
// end here.
void Font::reset_atlas() {
  cache_.clear();
  shelves_.clear();
  next_y_ = 0;
}

bool Font::place(int w, int h, int& x, int& y) {
  // Shelves a little taller than the glyph are reused; the rest of the atlas opens new ones.
  for (auto& s : shelves_)
    if (h <= s.h && h * 10 >= s.h * 7 && s.x + w <= kAtlas) {
      // The shelf's height bounds the waste: one 20 high takes glyphs 14 to 20 high.
      x = s.x;
      y = s.y;
      s.x += w;
      return true;
    }
  // x and y are left untouched on failure. A new shelf starts with its first w texels already used
  // by this glyph.
  if (next_y_ + h > kAtlas || w > kAtlas) return false;
  shelves_.push_back({next_y_, h, w});
  x = 0;
  y = next_y_;
  next_y_ += h;
  return true;
}

// The key joins size and glyph index, so characters mapped to the same glyph share one bitmap. The
// returned reference holds until the atlas is reset, which a later call may do.
const Font::Glyph& Font::glyph(char32_t cp, int px, Batch& batch) {
  static const Glyph empty{};
  if (!ok_ || !texture_ || px <= 0) return empty;
  const int g = index(cp);
  const bool box = boxed(cp, g);
  // Every missing character shares the one box per size.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(px) << 32) | (box ? 0xFFFFFFFFu : static_cast<std::uint32_t>(g));
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;

  const float s = scale(static_cast<float>(px));
  int x0, y0, x1, y1;
  if (box) {
    // Cap height tall, a little narrower than its advance, on the baseline.
    const float side = box_advance() * 0.12f;
    // With a cap height of 1000 and s = 0.02, the advance is 850 and the side 102, giving x0 = 2,
    // x1 = 15 and y0 = -20: a box of 13 by 20 with a stroke of 2.
    x0 = static_cast<int>(std::lround(side * s));
    x1 = static_cast<int>(std::lround((box_advance() - side) * s));
    y0 = -static_cast<int>(std::lround(cap_height_ * s));
    y1 = 0;
  } else {
    stbtt_GetGlyphBitmapBox(&info_->font, g, s, s, &x0, &y0, &x1, &y1);
  }
  Glyph out;
  out.x0 = x0;
  out.y0 = y0;
  out.w = x1 - x0;
  out.h = y1 - y0;
  // A glyph without ink, such as a space, takes no atlas room but is still cached.
  if (out.w > 0 && out.h > 0) {
    // One texel of clear border keeps bilinear sampling from reaching a neighbour.
    const int bw = out.w + 2, bh = out.h + 2;
    int ax = 0, ay = 0;
    if (!place(bw, bh, ax, ay)) {
      batch.flush();
      reset_atlas();
      // Even an empty atlas cannot hold it. Nothing is cached, so the next call tries again.
      if (!place(bw, bh, ax, ay)) return empty;
    }
    scratch_.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
    if (box) {
      const int stroke = std::max(1, static_cast<int>(std::lround(static_cast<float>(out.h) * 0.1f)));
      for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
          if (x < stroke || y < stroke || x >= out.w - stroke || y >= out.h - stroke)
            scratch_[static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(bw) + static_cast<std::size_t>(x + 1)] =
                255;
    } else {
      // The offset skips the clear top row and left column, and the stride is the bordered width
      // bw.
      stbtt_MakeGlyphBitmap(&info_->font, scratch_.data() + bw + 1, out.w, out.h, bw, s, s, g);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are bw bytes long, often no multiple of 4, and GL's default alignment would misread
    // them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, ax, ay, bw, bh, GL_ALPHA, GL_UNSIGNED_BYTE, scratch_.data());
    const float inv = 1.0f / static_cast<float>(kAtlas);
    // The coordinates leave the border out: a glyph 13 wide placed at ax = 0 spans texels 1 to 14.
    // v0 is the bitmap's top row.
    out.u0 = static_cast<float>(ax + 1) * inv;
    out.v0 = static_cast<float>(ay + 1) * inv;
    out.u1 = static_cast<float>(ax + 1 + out.w) * inv;
    out.v1 = static_cast<float>(ay + 1 + out.h) * inv;
  }
  return cache_.emplace(key, out).first->second;
}

}  // namespace eng::gl
