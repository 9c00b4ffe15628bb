// The popup templates and the home screen: what the editor would hold for the popup manager.
#pragma once
#include "platform/engine.h"

class PCtr;
class PHome;

namespace pairfall {

// Each popup's template, as the popup table names it: building it makes the popup's object, inactive, with
// its component and buttons.
eng::Prefab completed_prefab();
eng::Prefab game_over_prefab();
eng::Prefab revive_prefab();
eng::Prefab settings_prefab();
eng::Prefab stage_prefab();
eng::Prefab claim_prefab();
eng::Prefab rating_prefab();
eng::Prefab confirm_prefab();

// Sets every popup template of the manager from the popup table (the confirm popup's included).
void install_popup_templates(PCtr& manager);
// Builds the home screen under the popup root, active, as the game scene starts with it.
PHome& build_home_screen(eng::Object& popup_root);

}  // namespace pairfall
