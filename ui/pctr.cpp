// Popup manager and the flags of the popup protocol.
#include "ui/pctr.h"

#include "rules/gctr.h"
#include "platform/animator.h"
#include "platform/ui.h"

PCtr* PCtr::ins = nullptr;
eng::Object* PCtr::popConfirm = nullptr;
eng::Object* PCtr::popGameOver = nullptr;
eng::Object* PCtr::popSetting = nullptr;
eng::Object* PCtr::popClaim = nullptr;
eng::Object* PCtr::popReviva = nullptr;
eng::Object* PCtr::popCompleted = nullptr;
eng::Object* PCtr::popRating = nullptr;
eng::Object* PCtr::popHome = nullptr;
eng::Object* PCtr::popChoiceStage = nullptr;
bool PCtr::gamePause = false;

namespace {

void show_or_hide(eng::Object*& slot, eng::Prefab PCtr::*prefab, bool sw) {
  if (!sw) {
    if (slot) slot->set_active(false);
    return;
  }
  if (!slot) {
    PCtr* p = PCtr::ins;
    if (!p || !(p->*prefab)) return;
    eng::Object& root = p->object();
    slot = &(p->*prefab).build(root);
    if (auto* t = slot->get<eng::RectTransform>()) t->stretch();
    slot->local_scale = {1, 1, 1};
  }
  slot->set_active(true);
}

void fire(eng::Object& o, const char* trigger) {
  if (auto* a = o.get<eng::Animator>()) a->trigger(trigger);
}

}  // namespace

void PCtr::_PHome(bool sw) { show_or_hide(popHome, &PCtr::prePopHome, sw); }
void PCtr::_PChoiceStage(bool sw) { show_or_hide(popChoiceStage, &PCtr::prePopChoiceStage, sw); }
void PCtr::_PSettings(bool sw) { show_or_hide(popSetting, &PCtr::prePopSetting, sw); }
void PCtr::_PClaim(bool sw) { show_or_hide(popClaim, &PCtr::prePopClaim, sw); }
void PCtr::_PGameOver(bool sw) { show_or_hide(popGameOver, &PCtr::prePopGameOver, sw); }
void PCtr::_PCompleted(bool sw) { show_or_hide(popCompleted, &PCtr::prePopCompleted, sw); }
void PCtr::_PReviva(bool sw) { show_or_hide(popReviva, &PCtr::prePopReviva, sw); }
void PCtr::_PRating(bool sw) { show_or_hide(popRating, &PCtr::prePopRating, sw); }

std::vector<std::string> PCtr::shown_popups() {
  std::vector<std::string> out;
  const std::pair<const char*, eng::Object*> slots[] = {
      {"Home", popHome},     {"ChoiceStage", popChoiceStage}, {"Settings", popSetting},
      {"Claim", popClaim},   {"GameOver", popGameOver},       {"Completed", popCompleted},
      {"Reviva", popReviva}, {"Rating", popRating},           {"Confirm", popConfirm}};
  for (auto& [name, o] : slots)
    if (o && o->active_in_hierarchy()) out.emplace_back(name);
  return out;
}

void PSettings::setUI(int _sw) {
  if (_sw == 0) {
    object().set_as_last_sibling();
    PCtr::gamePause = true;
    engine().clock().time_scale = 0;
    // The clock waits on real time, so the popup stops it and its closing restarts it.
    clock_was_running_ = GCtr::ins && GCtr::ins->tPlay.running();
    if (GCtr::ins) GCtr::ins->tPlay.stop();
    fire(object(), GCtr::popShow);
  } else if (_sw == 1) {
    closed_without_animation();
    PCtr::gamePause = false;
    object().set_active(false);
  }
}

void PSettings::closed_without_animation() {
  engine().clock().time_scale = 1;
  if (clock_was_running_ && GCtr::ins && GCtr::ins->timeGo) GCtr::ins->start_clock();
  clock_was_running_ = false;
}
