// The two scenes of the app, built in code as the editor would lay them out.
#pragma once
#include "platform/engine.h"

namespace pairfall {
void build_loading_scene(eng::Engine& e);
void build_game_scene(eng::Engine& e);
}  // namespace pairfall
