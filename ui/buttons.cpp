// The names of the buttons: where each one sits under its screen's root.
#include "ui/buttons.h"

#include "rules/gctr.h"
#include "ui/pctr.h"
#include "ui/phome.h"

namespace pairfall {

namespace {

eng::Object* home() { return PHome::ins ? &PHome::ins->object() : nullptr; }
eng::Object* game_bottom() { return GCtr::ins ? GCtr::ins->panelBottom : nullptr; }
eng::Object* hint() { return GCtr::ins ? GCtr::ins->btHint : nullptr; }
eng::Object* magic() { return GCtr::ins ? GCtr::ins->btMagic : nullptr; }
eng::Object* shuffle() { return GCtr::ins ? GCtr::ins->btShuffle : nullptr; }
// The game's own sponsor break lives among the persistent objects while it shows.
eng::Object* sponsor() { return eng::Engine::has_current() ? eng::Engine::current().find("SponsorBreak") : nullptr; }
// And its sign-in dialog, while it is open.
eng::Object* sign_in() { return eng::Engine::has_current() ? eng::Engine::current().find("SignIn") : nullptr; }

struct Entry {
  const char* name;
  const char* screen;
  eng::Object* (*root)();
  const char* path;  // under the root; empty for the root itself
};

const Entry kEntries[] = {
    {"home.play", "Home", home, "pages/tab_home/btPlay"},
    {"home.daily", "Home", home, "pages/tab_home/btDaily"},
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
    {"item.hint", "Game", hint, ""},
    {"item.magic", "Game", magic, ""},
    {"item.shuffle", "Game", shuffle, ""},
    {"settings", "Game", game_bottom, "btSetting"},
    {"settings.resume", "Settings", [] { return PCtr::popSetting; }, "panel/btBack"},
    {"settings.again", "Settings", [] { return PCtr::popSetting; }, "panel/btAgain"},
    {"settings.home", "Settings", [] { return PCtr::popSetting; }, "panel/btHome"},
    {"settings.music", "Settings", [] { return PCtr::popSetting; }, "panel/btMusic"},
    {"settings.sound", "Settings", [] { return PCtr::popSetting; }, "panel/btSound"},
    {"settings.marks", "Settings", [] { return PCtr::popSetting; }, "panel/btMarks"},
    {"settings.motion", "Settings", [] { return PCtr::popSetting; }, "panel/btMotion"},
    {"settings.zoom", "Settings", [] { return PCtr::popSetting; }, "panel/btZoom"},
    {"settings.language", "Settings", [] { return PCtr::popSetting; }, "panel/btLanguage"},
    {"revive.ad", "Reviva", [] { return PCtr::popReviva; }, "panel/btAd"},
    {"revive.no", "Reviva", [] { return PCtr::popReviva; }, "panel/btNo"},
    {"completed.next", "Completed", [] { return PCtr::popCompleted; }, "panel/btPlayNext"},
    {"completed.gift", "Completed", [] { return PCtr::popCompleted; }, "panel/btGift"},
    {"completed.rate", "Completed", [] { return PCtr::popCompleted; }, "panel/btRate"},
    {"gameover.again", "GameOver", [] { return PCtr::popGameOver; }, "panel/btPlayAgain"},
    {"gameover.gift", "GameOver", [] { return PCtr::popGameOver; }, "panel/btGift"},
    {"gameover.rate", "GameOver", [] { return PCtr::popGameOver; }, "panel/btRate"},
    {"claim.claim", "Claim", [] { return PCtr::popClaim; }, "panel/btClaim"},
    {"confirm.yes", "Confirm", [] { return PCtr::popConfirm; }, "panel/btYes"},
    {"confirm.no", "Confirm", [] { return PCtr::popConfirm; }, "panel/btNo"},
    {"rating.rate", "Rating", [] { return PCtr::popRating; }, "panel/btRating"},
    {"rating.no", "Rating", [] { return PCtr::popRating; }, "panel/btNo"},
    {"rating.1", "Rating", [] { return PCtr::popRating; }, "panel/star1"},
    {"rating.2", "Rating", [] { return PCtr::popRating; }, "panel/star2"},
    {"rating.3", "Rating", [] { return PCtr::popRating; }, "panel/star3"},
    {"rating.4", "Rating", [] { return PCtr::popRating; }, "panel/star4"},
    {"rating.5", "Rating", [] { return PCtr::popRating; }, "panel/star5"},
    {"stage.back", "ChoiceStage", [] { return PCtr::popChoiceStage; }, "panel/btBack"},
    {"stage.left", "ChoiceStage", [] { return PCtr::popChoiceStage; }, "panel/btArrowLeft"},
    {"stage.right", "ChoiceStage", [] { return PCtr::popChoiceStage; }, "panel/btArrowRight"},
    {"sponsor.close", "Sponsor", sponsor, "card/btClose"},
    {"signin.ok", "SignIn", sign_in, "card/btSignIn"},
    {"signin.cancel", "SignIn", sign_in, "card/btCancel"},
};

// The stage buttons, stage.1 to stage.16, follow the same pattern.
constexpr int kStages = 16;

NamedButton resolve(const Entry& e) {
  eng::Object* root = e.root();
  eng::Object* o = root && *e.path ? root->find(e.path) : root;
  return {e.name, o, e.screen};
}

}  // namespace

NamedButton stage(int i) {
  eng::Object* root = PCtr::popChoiceStage;
  return {"stage." + std::to_string(i), root ? root->find("panel/stage" + std::to_string(i)) : nullptr, "ChoiceStage"};
}

std::vector<NamedButton> named_buttons() {
  std::vector<NamedButton> out;
  for (const Entry& e : kEntries) out.push_back(resolve(e));
  for (int i = 1; i <= kStages; ++i) out.push_back(stage(i));
  return out;
}

bool find_button(const std::string& name, NamedButton& out) {
  for (const Entry& e : kEntries)
    if (name == e.name) {
      out = resolve(e);
      return true;
    }
  for (int i = 1; i <= kStages; ++i)
    if (name == "stage." + std::to_string(i)) {
      out = stage(i);
      return true;
    }
  return false;
}

}  // namespace pairfall
