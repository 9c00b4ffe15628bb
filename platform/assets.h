// Text assets shipped with the game (the tables).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class TextAssets {
 public:
  virtual ~TextAssets() = default;
  virtual std::optional<std::string> load(std::string_view name) const = 0;
};

}  // namespace eng
