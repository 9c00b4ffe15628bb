// The popup table: one row a popup, read by the manager, the named buttons, the keyboard layer and the
// spoken cues.
#include "ui/popup_table.h"

#include "ui/pctr.h"
#include "ui/popup_content.h"

namespace pairfall {

// Holds one row for each popup and the two functions that work on the rows: popup_kind finds a row
// by name, and show_popup uses it to build, show or hide the popup. A row ties a name to the
// manager's slot for the live object, to the member that holds its template, and to the paths of
// its buttons below the popup's root. The table is built on the first call and stays unchanged
// until the program ends, so pointers and references to its rows stay valid. The paths must match
// the child names given in ui/popup_content.cpp.
const std::vector<PopupKind>& popup_table() {
  // The home screen's buttons live under the scene's own home screen (ui/buttons.cpp), which exists before
  // the manager first shows it; its template is the scene's (ui/scenes.cpp).
  static const std::vector<PopupKind> kTable = {
      {"Home",
       "PCtr::popHome",
       &PCtr::popHome,
       &PCtr::prePopHome,
       nullptr,
       nullptr,
       nullptr,
       "home.play",
       "cue_home",
       nullptr,
       {}},
      {"ChoiceStage",
       "PCtr::popChoiceStage",
       &PCtr::popChoiceStage,
       &PCtr::prePopChoiceStage,
       stage_prefab,
       popup_component<PChoiceStage>,
       "stage.back",
       "stage.back",
       "title_ChoiceStage",
       "stage",
       {{"stage.back", "panel/btBack"}, {"stage.left", "panel/btArrowLeft"}, {"stage.right", "panel/btArrowRight"}}},
      {"Settings",
       "PCtr::popSetting",
       &PCtr::popSetting,
       &PCtr::prePopSetting,
       settings_prefab,
       popup_component<PSettings>,
       "settings.resume",
       "settings.resume",
       "title_Settings",
       nullptr,
       {{"settings.resume", "panel/btBack"},
        {"settings.again", "panel/btAgain"},
        {"settings.home", "panel/btHome"},
        {"settings.music", "panel/btMusic"},
        {"settings.sound", "panel/btSound"},
        {"settings.marks", "panel/btMarks"},
        {"settings.motion", "panel/btMotion"},
        {"settings.zoom", "panel/btZoom"},
        {"settings.language", "panel/btLanguage"}}},
      {"Claim",
       "PCtr::popClaim",
       &PCtr::popClaim,
       &PCtr::prePopClaim,
       claim_prefab,
       popup_component<PClaim>,
       "claim.claim",
       "claim.claim",
       "title_Claim",
       nullptr,
       {{"claim.claim", "panel/btClaim"}}},
      // On the result popups Escape is their main button, the only way on.
      {"GameOver",
       "PCtr::popGameOver",
       &PCtr::popGameOver,
       &PCtr::prePopGameOver,
       game_over_prefab,
       popup_component<PGameOvers>,
       "gameover.again",
       "gameover.again",
       "title_GameOver",
       nullptr,
       {{"gameover.again", "panel/btPlayAgain"}, {"gameover.gift", "panel/btGift"}, {"gameover.rate", "panel/btRate"}}},
      {"Completed",
       "PCtr::popCompleted",
       &PCtr::popCompleted,
       &PCtr::prePopCompleted,
       completed_prefab,
       popup_component<PCompleted>,
       "completed.next",
       "completed.next",
       "title_Completed",
       nullptr,
       {{"completed.next", "panel/btPlayNext"},
        {"completed.gift", "panel/btGift"},
        {"completed.rate", "panel/btRate"}}},
      {"Reviva",
       "PCtr::popReviva",
       &PCtr::popReviva,
       &PCtr::prePopReviva,
       revive_prefab,
       popup_component<PRevive>,
       "revive.no",
       "revive.ad",
       "title_Reviva",
       nullptr,
       {{"revive.ad", "panel/btAd"}, {"revive.no", "panel/btNo"}}},
      {"Rating",
       "PCtr::popRating",
       &PCtr::popRating,
       &PCtr::prePopRating,
       rating_prefab,
       popup_component<PRating>,
       "rating.no",
       "rating.rate",
       "title_Rating",
       "rating",
       {{"rating.rate", "panel/btRating"},
        {"rating.no", "panel/btNo"},
        {"rating.1", "panel/star1"},
        {"rating.2", "panel/star2"},
        {"rating.3", "panel/star3"},
        {"rating.4", "panel/star4"},
        {"rating.5", "panel/star5"}}},
      // Opened with its mode by PCtr::_PConfirm, which also wires its buttons.
      {"Confirm",
       "PCtr::popConfirm",
       &PCtr::popConfirm,
       &PCtr::prePopConfirm,
       confirm_prefab,
       popup_component<PConfirm>,
       "confirm.no",
       "confirm.yes",
       "title_Confirm",
       nullptr,
       {{"confirm.yes", "panel/btYes"}, {"confirm.no", "panel/btNo"}}},
  };
  return kTable;
}

// Compares the whole name, including case, so the spelling must be the table's own, such as
// "Reviva". An unknown name gives null, which the caller must check before passing the row on to
// show_popup.
const PopupKind* popup_kind(std::string_view name) {
  for (const PopupKind& k : popup_table())
    if (name == k.name) return &k;
  return nullptr;
}

void show_popup(const PopupKind& kind, bool sw) {
  // A reference to the manager's own pointer, so the assignment below is what makes the new object
  // known to the rest of the game.
  eng::Object*& slot = *kind.slot;
  if (!sw) {
    // Hiding only switches the object off and keeps it in its slot, so the next show finds the
    // same object with its state. Hiding a popup that was not built yet does nothing.
    if (slot) slot->set_active(false);
    return;
  }
  if (!slot) {
    PCtr* p = PCtr::ins;
    // Without a manager or a template there is nothing to build, so the call ends quietly and the
    // slot stays null; a later call tries again.
    if (!p || !(p->*kind.prefab)) return;
    eng::Object& root = p->object();
    // Built once, on the first show, under the manager's object. Until then the popup's buttons do
    // not exist, and a lookup through the row's paths has nothing to search.
    slot = &(p->*kind.prefab).build(root);
    if (auto* t = slot->get<eng::RectTransform>()) t->stretch();
    slot->local_scale = {1, 1, 1};
  }
  // Needed for a new popup as well as for a hidden one, because the templates build their objects
  // inactive.
  slot->set_active(true);
}

}  // namespace pairfall
