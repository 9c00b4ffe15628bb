// FreeType-backed access to the colour emoji font and the text font.
#pragma once

#include <memory>
#include <string>

#include "image.h"

namespace pairfall::assets {

class FontLibrary;

// The colour emoji font ships a single bitmap strike; pictures come from it as is.
class EmojiFont {
 public:
  explicit EmojiFont(const std::string& path);
  ~EmojiFont();
  EmojiFont(const EmojiFont&) = delete;
  EmojiFont& operator=(const EmojiFont&) = delete;

  // Straight-alpha RGBA of the glyph's bitmap; empty image if the font lacks it.
  Image render(char32_t codepoint) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Crops a picture to its visible pixels and scales it to fit a square cell,
// centred, leaving `padding` transparent pixels on every side.
Image fitToCell(const Image& picture, int cell, int padding);

class TextFont {
 public:
  explicit TextFont(const std::string& path);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  // Draws UTF-8 with its baseline at y; a character the font lacks is a hollow box.
  void draw(Canvas& canvas, const std::string& text, float x, float baseline, int pixelSize, Colour colour) const;
  float measure(const std::string& text, int pixelSize) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pairfall::assets
