// Every button a player can press, by a stable name ("home.play", "revive.ad", ...), for drivers and tests.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pairfall {

struct NamedButton {
  std::string name;
  eng::Object* object = nullptr;  // null while its popup has not been built
  std::string screen;             // the popup or screen it belongs to: "Home", "Game", "Completed", ...
};

std::vector<NamedButton> named_buttons();
// False for an unknown name; object is null while the button does not exist yet.
bool find_button(const std::string& name, NamedButton& out);

}  // namespace pairfall
