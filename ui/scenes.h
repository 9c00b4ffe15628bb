// The two scenes of the app, built in code as the editor would lay them out.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pairfall {
void build_loading_scene(eng::Engine& e);
void build_game_scene(eng::Engine& e);
// The sprites the loading screen waits for before the game scene opens.
std::vector<std::string> first_screen_sprites();
}  // namespace pairfall
