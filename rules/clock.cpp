// The level clock, the bomb countdown, defeat, the pause rule and the level restart.
#include "core/gctr.h"
#include "core/sqr.h"
#include "platform/animator.h"
#include "ui/pctr.h"

namespace {
void fire(eng::Text* t, const char* trigger) {
  if (!t) return;
  if (auto* a = t->object().get<eng::Animator>()) a->trigger(trigger);
}
}  // namespace

eng::Sequence GCtr::TimePlayGame() {
  GCtr& g = *ins;
  g.timeGo = true;
  while (g.timeGo) {
    std::vector<std::int32_t>& tp = *g._TimePlay;
    if (g.txTime) g.txTime->text = time_text(tp[0], tp[1]);
    co_await timeGame;
    std::vector<std::int32_t>& t = *g._TimePlay;
    t[1] -= 1;
    if (t[0] == 0 && t[1] == 29) fire(g.txTime, txTimePlayWarning);
    if (t[1] <= 0) {
      t[0] -= 1;
      t[1] = 59;
    }
    if (t[0] < 0) {
      typeDead = 1;
      PCtr::_PReviva(true);
      ResetAllBlock();
      g.tPlay.stop();
      if (g.txTime) g.txTime->text = "00:00";
      lockClickBlock = true;
      g.timeGo = false;
    }
  }
}

void GCtr::bomb_countdown() {
  GCtr& g = *ins;
  for (std::size_t i = 0; i < g.textBomb.size() && i < g._Turnbomb.size(); ++i) {
    eng::Text* text = g.textBomb[i];
    if (!text || !text->object().active_in_hierarchy()) continue;
    eng::Object* badge = text->object().parent();
    eng::Object* picture = badge ? badge->parent() : nullptr;
    SQR* host = picture ? sqr(picture->parent()) : nullptr;
    if (g._Turnbomb[i] <= 1) {
      badge->set_active(false);
      if (host) host->_turnBomb = 0;
      typeDead = 0;
      PCtr::_PReviva(true);
      g.tPlay.stop();
      g.timeGo = false;
      lockClickBlock = true;
      return;
    }
    g._Turnbomb[i] -= 1;
    if (g._Turnbomb[i] == 3) {
      const eng::Vec3 p = text->object().position();
      eng::Object* warn = OB::_CREATEOB(3, {p.x + 0.435f, p.y + 0.44f, p.z}, &text->object());
      warn->set_parent(&text->object(), true);
    }
    text->set_int(g._Turnbomb[i]);
    if (host) host->_turnBomb = g._Turnbomb[i];
  }
}

bool GCtr::ResetGame() {
  if (!ins || !loadLV()) return false;
  ins->SETCM();
  DT::SAVEBOARD();
  return true;
}

void GCtr::showComing() {
  GCtr& g = *ins;
  if (g.txComing) g.txComing->set_active(true);
  if (g.boxBlock) g.boxBlock->set_active(false);
  if (g.txLevel) g.txLevel->set_int(DT::LEVEL + 1);
  if (g.txTime) g.txTime->text = "00:00";
  SetUIBtItem(0);
}

void GCtr::on_app_pause(bool) {
  if (!boxBlock || !boxBlock->active_in_hierarchy()) return;
  if (autoSetting) PCtr::_PSettings(true);
  DT::SAVEBOARD();
}
