// The popups as one table: what the manager builds and shows, the named buttons of each, where Escape and the
// focus go on it, and the title the spoken cues say. A popup is its content builder, its component and a row.
#pragma once
#include <string_view>
#include <vector>

#include "platform/engine.h"

class PCtr;
class Popup;

namespace pairfall {

struct PopupButton {
  const char* name;  // stable, for drivers and tests: "rating.rate"
  const char* path;  // under the popup's object
};

struct PopupKind {
  const char* name;                   // the slot's name in the state and the tests, and its buttons' screen
  const char* slot_name;              // the static that holds it, as the list of statics names it
  eng::Object** slot;                 // the popup once built; null before its first show
  eng::Prefab PCtr::*prefab;          // its template on the manager
  eng::Prefab (*build)();             // makes the template; null when the scene sets it (the home screen)
  Popup* (*component)(eng::Object&);  // its component; null for a screen that is not a Popup
  const char* escape;                 // the button Escape clicks; null where Escape does nothing
  const char* main;                   // the button the focus starts on
  const char* title;                  // the language key of its spoken title
  const char* open;                   // the driver's `open` name for a popup nothing in the game opens, or null
  std::vector<PopupButton> buttons;
};

template <class T>
Popup* popup_component(eng::Object& o) {
  return o.get<T>();
}

// Every popup, in slot order (the order of the state's list of popups).
const std::vector<PopupKind>& popup_table();
// The row of that slot name, or null.
const PopupKind* popup_kind(std::string_view name);
// Builds the popup on its first show (stretched over the popup root) and shows it; false hides it.
void show_popup(const PopupKind& kind, bool sw);

}  // namespace pairfall
