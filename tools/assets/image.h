// Pixel containers shared by every generator of the content tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pairfall::assets {

// Straight-alpha colour, components in 0..1, sRGB-encoded like the files we write.
struct Colour {
  float r = 0, g = 0, b = 0, a = 1;

  static Colour hex(const char* text, float alpha = 1.0f);
  Colour withAlpha(float alpha) const { return {r, g, b, alpha}; }
};

Colour mix(Colour a, Colour b, float t);
// Moves a colour toward white (amount > 0) or black (amount < 0).
Colour shade(Colour c, float amount);
Colour greyed(Colour c, float keep);

// 8-bit straight-alpha RGBA, the layout of every PNG the tool writes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

  std::uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Float premultiplied canvas the procedural drawing accumulates into.
class Canvas {
 public:
  Canvas(int w, int h) : width_(w), height_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // Source-over blend of a straight-alpha colour with extra coverage.
  void blend(int x, int y, Colour c, float coverage) {
    const float a = c.a * coverage;
    if (a <= 0.0f) return;
    float* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
    const float k = 1.0f - a;
    p[0] = c.r * a + p[0] * k;
    p[1] = c.g * a + p[1] * k;
    p[2] = c.b * a + p[2] * k;
    p[3] = a + p[3] * k;
  }
  // Scales existing alpha, used to punch holes (erase) with anti-aliased edges.
  void erase(int x, int y, float amount) {
    float* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
    const float k = 1.0f - amount;
    for (int i = 0; i < 4; ++i) p[i] *= k;
  }
  void blendImage(const Image& img, int dx, int dy, float opacity = 1.0f);

  Image toImage() const;

 private:
  int width_;
  int height_;
  std::vector<float> px_;
};

bool savePng(const std::string& path, const Image& img);
// Opaque pictures (the backgrounds): baseline JPEG at `quality` (1..100); alpha is dropped.
bool saveJpeg(const std::string& path, const Image& img, int quality);
Image loadPng(const std::string& path);  // empty image when unreadable

// Copies src into dst at (x, y) without blending.
void blit(Image& dst, const Image& src, int x, int y);
// Alpha-over composite of src onto dst (both straight alpha).
void composite(Image& dst, const Image& src, int x, int y, float opacity = 1.0f);
// Sizes with sRGB-correct, alpha-weighted filtering. Outside the source counts
// as transparent unless `clampEdges`, which suits pieces cut from a larger image.
Image resize(const Image& src, int w, int h, bool clampEdges = false);
// Colours fully transparent pixels from their nearest visible neighbours so
// bilinear sampling at shape edges never pulls in black fringes.
void bleedColour(Image& img, int passes);

}  // namespace pairfall::assets
