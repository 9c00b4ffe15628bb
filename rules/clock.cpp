// The level clock, the bomb countdown, defeat, the pause rule and the level restart.
#include <limits>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/animator.h"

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
    // Saturating: a clock restored from an edited save may start anywhere.
    if (t[1] > std::numeric_limits<std::int32_t>::min()) t[1] -= 1;
    if (t[0] == 0 && t[1] == 29) fire(g.txTime, txTimePlayWarning);
    if (t[1] <= 0) {
      if (t[0] > std::numeric_limits<std::int32_t>::min()) t[0] -= 1;
      t[1] = 59;
    }
    if (t[0] < 0) {
      if (g.txTime) g.txTime->text = "00:00";
      if (phase == Phase::Settling) {
        // A pair accepted before 00:00 is played out first: its turn may clear the board.
        time_up_pending = true;
        g.tPlay.stop();
        co_return;
      }
      defeat(1);
    }
  }
}

void GCtr::start_clock() {
  tPlay.stop();
  // A level won, lost, awaiting its revive or left for the home screen keeps its clock still.
  if (!clock_allowed() || time_up_pending) return;
  if (phase == Phase::Ready) phase = Phase::Playing;
  tPlay = start_sequence(TimePlayGame());
}

void GCtr::defeat(int cause) {
  GCtr* g = ins;
  if (!g || !clock_allowed()) return;
  phase = Phase::Defeated;
  time_up_pending = false;
  settings_wanted = false;
  typeDead = cause;
  g->tPlay.stop();
  g->timeGo = false;
  lockClickBlock = true;
  if (cause == 1 && g->txTime) g->txTime->text = "00:00";
  ResetAllBlock();
  if (screens.revive) screens.revive(true);
}

void GCtr::request_settings() {
  if (phase == Phase::Settling) {
    settings_wanted = true;
    return;
  }
  // On the home screen, over an outcome or before any level there is no game to pause.
  if (phase != Phase::Ready && phase != Phase::Playing) return;
  if (!ins || !ins->boxBlock || !ins->boxBlock->active_in_hierarchy()) return;
  if (screens.settings) screens.settings(true);
}

void GCtr::leave_level() {
  GCtr* g = ins;
  if (!g) return;
  g->tPlay.stop();
  phase = Phase::None;
  time_up_pending = false;
  settings_wanted = false;
}

void GCtr::video_showing(bool showing) {
  GCtr* g = ins;
  if (!g) return;
  eng::Clock& clock = g->engine().clock();
  if (showing) {
    if (video_suspended) return;
    video_suspended = true;
    // The clock waits on real time, so it is stopped outright; game time holds the tweens and the offers.
    clock_before_video = g->timeGo && g->tPlay.is_set() && g->tPlay.running();
    if (clock_before_video) g->tPlay.stop();
    time_scale_before_video = clock.time_scale;
    clock.time_scale = 0;
    if (g->boxBlock && g->boxBlock->active_in_hierarchy() && !totalBlock.empty() && clock_allowed()) DT::SAVEBOARD();
    return;
  }
  if (!video_suspended) return;
  video_suspended = false;
  clock.time_scale = time_scale_before_video;
  if (clock_before_video) g->start_clock();
  clock_before_video = false;
}

void GCtr::bomb_countdown(const turn::Step& removal) {
  GCtr& g = *ins;
  auto text_of = [&](int k) -> eng::Text* {
    return static_cast<std::size_t>(k) < g.textBomb.size() ? g.textBomb[static_cast<std::size_t>(k)] : nullptr;
  };
  for (const turn::Event& e : removal.events)
    if (e.kind == turn::EventKind::Warned)
      if (eng::Text* text = text_of(e.bomb)) {
        const eng::Vec3 p = text->object().position();
        eng::Object* warn = OB::_CREATEOB(3, {p.x + 0.435f, p.y + 0.44f, p.z}, &text->object());
        warn->set_parent(&text->object(), true);
      }
  // Each badge shows its bomb's counter.
  for (int k = 0; k < static_cast<int>(model.bombs().size()); ++k)
    if (eng::Text* text = text_of(k); text && model.bombs()[static_cast<std::size_t>(k)].alive)
      text->set_int(model.bombs()[static_cast<std::size_t>(k)].counter);
  for (const turn::Event& e : removal.events)
    if (e.kind == turn::EventKind::Exploded)
      if (eng::Text* text = text_of(e.bomb))
        if (eng::Object* badge = text->object().parent()) badge->set_active(false);
  if (removal.outcome == turn::Outcome::Exploded) defeat(0);
}

std::vector<std::int32_t> GCtr::turn_bombs() const {
  std::vector<std::int32_t> out = _Turnbomb;
  const auto& bombs = model.bombs();
  for (std::size_t k = 0; k < bombs.size() && k < out.size(); ++k) out[k] = bombs[k].counter;
  return out;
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
  // Only a board on screen is saved: before the first deal (or behind the home screen) the level fields are
  // defaults or a finished level's, and saving them would overwrite the board the player left.
  if (!boxBlock || !boxBlock->active_in_hierarchy() || totalBlock.empty()) return;
  if (autoSetting && !screen_paused()) request_settings();
  DT::SAVEBOARD();
}
