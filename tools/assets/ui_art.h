// Procedural interface art: tiles, panels, buttons, badges and icons.
#pragma once

#include <vector>

#include "atlas.h"

namespace pairfall::assets {

// Geometry the renderer and the mock board agree on. Every tile overlay
// (shadow, pick, hint) is centred on the tile face's centre.
struct TileFaceLayout {
  static constexpr int width = 140;
  static constexpr int height = 150;
  static constexpr int lip = 10;  // darker bottom edge; the face proper is width x (height - lip)
};

std::vector<Sprite> drawInterface();

}  // namespace pairfall::assets
