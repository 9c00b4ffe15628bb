// The popup templates and the home screen: what the editor would hold for the popup manager.
#pragma once
#include "platform/engine.h"

class PCtr;
class PHome;

namespace pairfall {

// Sets every popup template of the manager (the confirm popup's included).
void install_popup_templates(PCtr& manager);
// Builds the home screen under the popup root, active, as the game scene starts with it.
PHome& build_home_screen(eng::Object& popup_root);

}  // namespace pairfall
