// Review images for people: every tile at play size, the interface atlas, and
// a mock game screen. The game never loads these.
#pragma once

#include <vector>

#include "atlas.h"
#include "fonts.h"
#include "pictures.h"

namespace pairfall::assets {

Image drawContactSheet(const Atlas& tiles, const std::vector<PictureEntry>& entries, const Atlas& ui,
                       const TextFont& font);

Image drawMockBoard(const Atlas& tiles, const std::vector<PictureEntry>& entries, const Atlas& ui,
                    const Image& background, const TextFont& font);

}  // namespace pairfall::assets
