// Theme backgrounds described in assets/art/themes.txt.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace pairfall::assets {

struct BackgroundSize {
  static constexpr int width = 720;
  static constexpr int height = 1560;
};

// One image per `theme` block, in file order.
std::vector<Image> drawBackgrounds(const std::string& themesPath);

}  // namespace pairfall::assets
