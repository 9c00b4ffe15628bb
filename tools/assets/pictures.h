// The tile pictures listed in assets/art/pictures.txt.
#pragma once

#include <string>
#include <vector>

#include "atlas.h"
#include "fonts.h"

namespace pairfall::assets {

struct TileLayout {
  static constexpr int cell = 128;
  static constexpr int padding = 4;  // transparent margin inside each cell
  static constexpr int gutter = 2;   // empty pixels between cells in the atlas
};

struct PictureEntry {
  std::string name;  // atlas region name, e.g. animal_07 or gold
  std::string set;   // "animal", "food", or the single name
  char32_t codepoint = 0;
  std::string label;
};

std::vector<PictureEntry> readPictureList(const std::string& path);

// Throws when the font lacks a listed picture, so a font update cannot
// silently drop tiles.
std::vector<Sprite> renderTiles(const EmojiFont& font, const std::vector<PictureEntry>& entries);

}  // namespace pairfall::assets
