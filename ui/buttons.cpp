// The names of the buttons: where each one sits under its screen's root. The popups' own are their rows' in
// the popup table.
#include "ui/buttons.h"

#include "rules/gctr.h"
#include "rules/item_table.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"

namespace pairfall {

namespace {

// Maps fixed button names to live scene objects, looking each object up afresh on every call, so
// no pointer is kept here that a scene change could leave stale. Names come from the local table,
// the item table, the popup table and the numbered stages. Listing resolves all four sources in
// that order, while the search by name compares names first and resolves only the match. A missing
// root gives a null object, not a failure.
eng::Object* home() { return PHome::ins ? &PHome::ins->object() : nullptr; }
eng::Object* game_bottom() { return GCtr::ins ? GCtr::ins->panelBottom : nullptr; }
// The game's own sponsor break lives among the persistent objects while it shows.
eng::Object* sponsor() { return eng::Engine::has_current() ? eng::Engine::current().find("SponsorBreak") : nullptr; }
// And its sign-in dialog, while it is open.
eng::Object* sign_in() { return eng::Engine::has_current() ? eng::Engine::current().find("SignIn") : nullptr; }

// The root is a function because the table is constant while screens come and go: calling it at
// lookup gives the object of the moment, or null.
struct Entry {
  const char* name;
  const char* screen;
  eng::Object* (*root)();
  const char* path;  // under the root; empty for the root itself
};

const Entry kEntries[] = {
    {"home.play", "Home", home, "pages/tab_home/btPlay"},
    {"home.tab.0", "Home", home, "tabBar/btHome"},
    {"home.tab.1", "Home", home, "tabBar/btTop"},
    {"home.tab.2", "Home", home, "tabBar/btTheme"},
    {"home.gift", "Home", home, "pages/tab_home/giftBox"},
    {"login", "Home", home, "pages/tab_top/btfacebook2/btLogin"},
    {"home.login", "Home", home, "pages/tab_top/btfacebook2/btLogin"},
    {"home.theme.0", "Home", home, "pages/tab_theme/theme0"},
    {"home.theme.1", "Home", home, "pages/tab_theme/theme1"},
    {"home.theme.2", "Home", home, "pages/tab_theme/theme2"},
    {"home.theme.3", "Home", home, "pages/tab_theme/theme3"},
    {"home.theme.4", "Home", home, "pages/tab_theme/theme4"},
    {"settings", "Game", game_bottom, "btSetting"},
    {"sponsor.close", "Sponsor", sponsor, "card/btClose"},
    {"signin.ok", "SignIn", sign_in, "card/btSignIn"},
    {"signin.cancel", "SignIn", sign_in, "card/btCancel"},
    {"signin.switch", "SignIn", sign_in, "card/btSwitch"},
};

// The stage buttons, stage.1 to stage.16, follow the same pattern.
constexpr int kStages = 16;

// A null root stays null whatever the path, and the path is searched only when it is not empty, so
// an empty one names the root itself.
NamedButton resolve(const Entry& e) {
  eng::Object* root = e.root();
  eng::Object* o = root && *e.path ? root->find(e.path) : root;
  return {e.name, o, e.screen};
}

// The item's row holds a pointer to a GCtr member, which can only be followed once a controller
// exists; until then the object is null.
NamedButton resolve(const items::ItemKind& k) { return {k.button, GCtr::ins ? GCtr::ins->*k.bt : nullptr, "Game"}; }

NamedButton resolve(const PopupKind& k, const PopupButton& b) {
  eng::Object* root = *k.slot;
  return {b.name, root ? root->find(b.path) : nullptr, k.name};
}

}  // namespace

// The number is not checked here: stage(3) looks for "panel/stage3" and is named "stage.3";
// keeping to 1..kStages is up to the caller.
NamedButton stage(int i) {
  eng::Object* root = PCtr::popChoiceStage;
  return {"stage." + std::to_string(i), root ? root->find("panel/stage" + std::to_string(i)) : nullptr, "ChoiceStage"};
}

std::vector<NamedButton> named_buttons() {
  std::vector<NamedButton> out;
  for (const Entry& e : kEntries) out.push_back(resolve(e));
  for (const items::ItemKind& k : items::item_table()) out.push_back(resolve(k));
  for (const PopupKind& k : popup_table())
    for (const PopupButton& b : k.buttons) out.push_back(resolve(k, b));
  for (int i = 1; i <= kStages; ++i) out.push_back(stage(i));
  return out;
}

// True means the name is known, even when the object is null. On false, out is left as it was.
bool find_button(const std::string& name, NamedButton& out) {
  for (const Entry& e : kEntries)
    if (name == e.name) {
      out = resolve(e);
      return true;
    }
  for (const items::ItemKind& k : items::item_table())
    if (name == k.button) {
      out = resolve(k);
      return true;
    }
  for (const PopupKind& k : popup_table())
    for (const PopupButton& b : k.buttons)
      if (name == b.name) {
        out = resolve(k, b);
        return true;
      }
  // Whole names are compared, so "stage.0", "stage.17" and "stage.03" are all unknown.
  for (int i = 1; i <= kStages; ++i)
    if (name == "stage." + std::to_string(i)) {
      out = stage(i);
      return true;
    }
  return false;
}

}  // namespace pairfall
