/*
 * Implements colour arithmetic, image file access and the pixel operations on images and the
 * canvas. Images hold straight-alpha bytes, while the canvas accumulates premultiplied floats, so
 * alpha is multiplied in when blending and divided out again on export. Copying and compositing
 * clip to the destination, so callers may pass offsets that are negative or run past an edge.
 * Resizing and file access are delegated to the stb libraries.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace pairfall::assets {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Clamping first keeps the cast in range; rounding then maps 0.5 to 128 rather than 127.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Expects six digits after the optional '#', since pair reads two characters at offsets 0, 2 and 4
// without checking the length. "#FF8000" gives 1, 128 / 255 = 0.502 and 0. A character that is not
// a hex digit counts as 0.
Colour Colour::hex(const char* text, float alpha) {
  if (*text == '#') ++text;
  auto pair = [&](int i) { return (hexDigit(text[i]) * 16 + hexDigit(text[i + 1])) / 255.0f; };
  return {pair(0), pair(2), pair(4), alpha};
}

// t = 0 returns a and t = 1 returns b; t is not clamped, so values outside that range extrapolate.
Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour shade(Colour c, float amount) {
  // The target carries the colour's own alpha, so mixing leaves opacity unchanged. An amount of
  // -0.25 scales each component to 75 percent.
  const Colour target = amount >= 0 ? Colour{1, 1, 1, c.a} : Colour{0, 0, 0, c.a};
  return mix(c, target, std::fabs(amount));
}

Colour greyed(Colour c, float keep) {
  // The weights add up to 1, so a colour that is already grey keeps its level. keep = 1 returns
  // the colour as it was, keep = 0 the pure grey.
  const float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  const Colour grey{luma, luma, luma, c.a};
  return mix(grey, c, keep);
}

void Canvas::blendImage(const Image& img, int dx, int dy, float opacity) {
  for (int y = 0; y < img.height; ++y) {
    const int ty = y + dy;
    if (ty < 0 || ty >= height_) continue;
    for (int x = 0; x < img.width; ++x) {
      const int tx = x + dx;
      if (tx < 0 || tx >= width_) continue;
      const std::uint8_t* s = img.at(x, y);
      // The bytes go in as straight alpha; blend does the premultiplying, so it must not be done
      // here as well.
      blend(tx, ty, {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f}, opacity);
    }
  }
}

Image Canvas::toImage() const {
  Image out(width_, height_);
  for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) {
    const float* p = &px_[i * 4];
    const float a = std::clamp(p[3], 0.0f, 1.0f);
    std::uint8_t* o = &out.pixels[i * 4];
    // Clear pixels stay at the zeros of the new image, which also avoids dividing by zero.
    // Elsewhere a stored 0.25 at alpha 0.5 comes back as 0.5.
    if (a <= 0.0f) continue;
    o[0] = toByte(p[0] / a);
    o[1] = toByte(p[1] / a);
    o[2] = toByte(p[2] / a);
    o[3] = toByte(a);
  }
  return out;
}

bool savePng(const std::string& path, const Image& img) {
  // The last argument is the row stride in bytes; rows are packed without padding.
  return stbi_write_png(path.c_str(), img.width, img.height, 4, img.pixels.data(), img.width * 4) != 0;
}

bool saveJpeg(const std::string& path, const Image& img, int quality) {
  return stbi_write_jpg(path.c_str(), img.width, img.height, 4, img.pixels.data(), quality) != 0;
}

Image loadPng(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds, so the copy below can rely on four bytes
  // per pixel; n only receives the file's own channel count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return {};
  Image img(w, h);
  std::copy(data, data + static_cast<size_t>(w) * h * 4, img.pixels.begin());
  // The decoder's buffer is separate from the image's vector and has to be released once copied.
  stbi_image_free(data);
  return img;
}

void blit(Image& dst, const Image& src, int x, int y) {
  for (int row = 0; row < src.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= dst.height) continue;
    for (int col = 0; col < src.width; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= dst.width) continue;
      std::copy_n(src.at(col, row), 4, dst.at(tx, ty));
    }
  }
}

void composite(Image& dst, const Image& src, int x, int y, float opacity) {
  for (int row = 0; row < src.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= dst.height) continue;
    for (int col = 0; col < src.width; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= dst.width) continue;
      const std::uint8_t* s = src.at(col, row);
      std::uint8_t* d = dst.at(tx, ty);
      const float sa = s[3] / 255.0f * opacity;
      if (sa <= 0.0f) continue;
      const float da = d[3] / 255.0f;
      // Coverage of the union: sa = 0.5 over da = 0.5 gives 0.75. Straight-alpha colours are
      // weighted by their share and divided by this, so white over black there becomes 0.5 / 0.75
      // = 0.67.
      const float oa = sa + da * (1.0f - sa);
      for (int c = 0; c < 3; ++c) {
        const float v = (s[c] / 255.0f * sa + d[c] / 255.0f * da * (1.0f - sa)) / oa;
        d[c] = toByte(v);
      }
      d[3] = toByte(oa);
    }
  }
}

Image resize(const Image& src, int w, int h, bool clampEdges) {
  Image out(w, h);
  // Zero strides mean tightly packed rows. The 4, 3, 0 stand for four channels, alpha in channel
  // 3, and no flags, so colour is weighted by alpha while filtering.
  stbir_resize_uint8_srgb_edgemode(src.pixels.data(), src.width, src.height, 0, out.pixels.data(), w, h, 0, 4, 3, 0,
                                   clampEdges ? STBIR_EDGE_CLAMP : STBIR_EDGE_ZERO);
  return out;
}

void bleedColour(Image& img, int passes) {
  // known: pixel has a colour worth spreading (visible, or filled by an earlier pass).
  std::vector<std::uint8_t> known(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) known[static_cast<size_t>(y) * img.width + x] = img.at(x, y)[3] > 0;

  // Fills are marked in next while known stays fixed, so a pass grows the colour by exactly one
  // pixel, diagonals included, whatever the scan order. Two passes therefore reach two pixels out.
  std::vector<std::uint8_t> next = known;
  for (int pass = 0; pass < passes; ++pass) {
    bool changed = false;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        if (known[static_cast<size_t>(y) * img.width + x]) continue;
        int sum[3] = {0, 0, 0};
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
            if (!known[static_cast<size_t>(ny) * img.width + nx]) continue;
            const std::uint8_t* n = img.at(nx, ny);
            for (int c = 0; c < 3; ++c) sum[c] += n[c];
            ++count;
          }
        }
        // No coloured neighbour yet; a later pass may reach this pixel.
        if (count == 0) continue;
        std::uint8_t* p = img.at(x, y);
        // Only the three colour bytes are written, so filled pixels stay fully transparent. The
        // average truncates: 200 and 101 give 150.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(sum[c] / count);
        next[static_cast<size_t>(y) * img.width + x] = 1;
        changed = true;
      }
    }
    known = next;
    // A pass that fills nothing means later ones cannot either, whether the image is full or had
    // no visible pixel to start from.
    if (!changed) break;
  }
}

}  // namespace pairfall::assets
