// The level-completed, game-over and revive popups.
#include <cstdio>

#include "rules/gctr.h"
#include "services/playfab_ctr.h"
#include "platform/random.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "ui/pctr.h"
#include "ui/phome.h"

namespace {

// Runs the level-completed, game-over and revive popups. For each, setUI(0) fills in the popup,
// pauses play and triggers the show animation, while setUI(1) releases the pause and deactivates
// the object; other values are ignored. The buttons only trigger the hide animation, so play stays
// paused until setUI(1) arrives. Rewarded videos are started from a button with a numeric code,
// and their result comes back through PCtr::video_outcome, which uses the code to find the popup
// to update.
void fire(eng::Animator* a, const char* trigger) {
  if (a) a->trigger(trigger);
}

void place_at_root(eng::Object& popup) {
  if (PCtr::ins) popup.set_position(PCtr::ins->object().position());
}

// Pads to at least two digits, so 9 becomes "09" and the countdown keeps its width.
std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// True for levels 1 to 10, every fifth level up to 40, then every tenth up to 100: 15 reports, 12
// does not.
bool pass_event_level(int level) {
  if (level >= 1 && level <= 10) return true;
  for (int l : {15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 100})
    if (l == level) return true;
  return false;
}

}  // namespace

// ---- both result popups ----

void ResultPopup::show_result() {
  nGift = eng::Engine::current().platform().random->range(0, 3);
  place_at_root(object());
  if (txLevel) txLevel->set_int(DT::LEVEL + 1);
  if (txGold) txGold->set_int(DT::GOLD);
  if (txGoldPlus) txGoldPlus->text = "+" + std::to_string(GCtr::goldPlus);
  if (btRate) {
    btRate->interactable = DT::RATING != 1;
    // Without a review page to open the button would do nothing: it is not shown, and the gift takes the
    // middle.
    const bool rate = !FScript::rate_page().empty();
    btRate->object().set_active(rate);
    if (btGift)
      if (auto* t = btGift->object().get<eng::RectTransform>())
        t->anchored_position = eng::Vec2{rate ? -200.0f : 0.0f, t->anchored_position.y};
  }
  if (btGift) btGift->interactable = FScript::IsLoadAdVideo(false);
  if (iconGift && PCtr::ins && nGift < static_cast<int>(PCtr::ins->sprIconItem.size()))
    iconGift->texture = PCtr::ins->sprIconItem[static_cast<std::size_t>(nGift)];
  PCtr::gamePause = true;
  GCtr::autoSetting = false;
  fire(anim, GCtr::popShow);
}

void ResultPopup::finish_hide() {
  PCtr::gamePause = false;
  GCtr::autoSetting = true;
  object().set_active(false);
}

void ResultPopup::BTLike() {
  if (!btRate || !btRate->interactable || !btRate->object().active_self()) return;
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  FScript::OpenRatePage();
  // Rated: the button says so at once, as it will on the next popup.
  btRate->interactable = DT::RATING != 1;
}

void ResultPopup::BTGift() {
  if (!btGift || !btGift->interactable) return;
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  FScript::ShowRewardBasedVideo(gift_video());
}

void ResultPopup::SetGift() {
  if (btGift) btGift->interactable = false;
  std::int32_t& item = nGift == 0 ? DT::ITEM_MAGIC : nGift == 1 ? DT::ITEM_SHUFFLE : DT::ITEM_HINT;
  add_capped(item, 1, kMaxCount);
  GCtr::ShowNoti(nGift);
  saveSystem::SaveData();
}

// ---- completed ----

void PCompleted::setUI(int _sw) {
  if (_sw == 1) {
    finish_hide();
    return;
  }
  if (_sw != 0) return;
  if (nShowRate > 0 && --nShowRate == 0) {
    FScript::ShowReviews();
    nShowRate = 5;
  }
  AudioCtr::Plays(AudioCtr::NameSd::_win);
  show_result();
  if (GCtr::ins) GCtr::ins->tPlay.stop();
  add_capped(DT::LEVEL, 1, kMaxLevelIndex);
  add_capped(DT::GIFT_VALUE, 1, kMaxCount);
  DT::SAVEALL = true;
  playFabCtr::SaveStats();  // waits in the data file written next, until the backend takes it
  saveSystem::SaveData();
  if (pass_event_level(DT::LEVEL)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "pass_lvl_%03d", DT::LEVEL);
    FScript::setTracking(buf);
  }
}

void PCompleted::BTPlayNext() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  GCtr* g = GCtr::ins;
  if (g && g->screenWait) g->screenWait->set_active(true);
  fire(anim, GCtr::popHiden);
  if (g && g->boxBlock) g->boxBlock->set_active(false);
  if (g && g->uiScreen) g->uiScreen->set_active(false);
  if (g && g->screenWait) g->screenWait->set_active(false);
  GCtr::leave_level();
  // The next level starts from the home screen's play button.
  PCtr::reminders_after_home = true;
  if (PHome::ins) PHome::ins->object().set_active(true);
}

// ---- game over ----

void PGameOvers::setUI(int _sw) {
  if (_sw == 1) {
    finish_hide();
    return;
  }
  if (_sw != 0) return;
  AudioCtr::Plays(AudioCtr::NameSd::_gameOver);
  show_result();
  DT::SAVEALL = true;
  saveSystem::SaveData();
}

void PGameOvers::BTPlayAgain() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  if (GCtr::ins && GCtr::ins->screenWait) GCtr::ins->screenWait->set_active(true);
  FScript::ShowInterstitial(1);
  fire(anim, GCtr::popHiden);
}

// ---- revive ----

void PRevive::setUI(int _sw) {
  if (_sw == 1) {
    // Declined, the offer leaves the game-over popup on top, which keeps the game paused.
    if (GCtr::phase != GCtr::Phase::Lost) {
      PCtr::gamePause = false;
      GCtr::autoSetting = true;
    }
    object().set_active(false);
    return;
  }
  if (_sw != 0) return;
  place_at_root(object());
  num = 10;
  const int type = GCtr::typeDead == 1 ? 1 : 0;
  if (txDec) txDec->text = str[static_cast<std::size_t>(type)];
  if (txNumCount) txNumCount->text = two_digits(num);
  countDown();
  PCtr::gamePause = true;
  GCtr::autoSetting = false;
  fire(anim, GCtr::popShow);
  if (GCtr::ins) GCtr::ins->tPlay.stop();
  DT::SAVEALL = true;
  saveSystem::SaveData();
}

// Each call takes one off and starts a one-second tween that calls back here. From 10 the display
// drops to 09 at once, and BTNo runs after 00 has had its own second, ten seconds in all. Without
// a counter text no tween starts, so the offer never expires.
void PRevive::countDown() {
  AudioCtr::Plays(AudioCtr::NameSd::_tickTock);
  num -= 1;
  if (!txNumCount) return;
  txNumCount->text = two_digits(num);
  eng::Object& n = txNumCount->object();
  n.local_scale = {1.1f, 1.1f, 1.1f};
  // On game time: the offer waits while the game is paused.
  tw = eng::tween_scale(n, {1, 1, 1}, 1.0f).on_complete([this] {
    if (num <= 0) BTNo();
    else countDown();
  });
}

void PRevive::BTAd() {
  if (!FScript::IsLoadAdVideo(true)) return;
  // Stops the countdown, which would otherwise decline the offer while the video is playing.
  tw.kill();
  if (AudioCtr::ins && AudioCtr::ins->Sound) AudioCtr::ins->Sound->stop();
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  FScript::ShowRewardBasedVideo(3);
}

void PRevive::BTNo() {
  // One answer per offer: the countdown's end, the button and a closed video may all ask.
  if (GCtr::phase != GCtr::Phase::Defeated) return;
  GCtr::phase = GCtr::Phase::Lost;
  tw.kill();
  if (AudioCtr::ins && AudioCtr::ins->Sound) AudioCtr::ins->Sound->stop();
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  fire(anim, GCtr::popHiden);
  PCtr::_PGameOver(true);
}

void PRevive::continuePlay() {
  GCtr* g = GCtr::ins;
  if (!g || GCtr::phase != GCtr::Phase::Defeated) return;
  tw.kill();
  GCtr::phase = GCtr::Phase::Playing;
  if (GCtr::typeDead == 1) *g->_TimePlay = {0, 59};
  DT::SAVEALL = false;
  GCtr::lockClickBlock = false;
  g->start_clock();
  // The removal that set a bomb off settled nothing: the revived board gets its dead-board check, and is
  // saved as it now stands (the pair gone, the bomb spent), so that a kill from here resumes it.
  GCtr::CheckWin();
  if (g->txTime)
    if (auto* a = g->txTime->object().get<eng::Animator>()) a->trigger(GCtr::txTimePlayNormal);
  fire(anim, GCtr::popHiden);
}

// ---- the outcomes of the popups' own rewarded videos ----

void PCtr::video_outcome(int code, bool rewarded) {
  // Code 3 is the one BTAd passes. A revive video that ends without a reward counts as declining
  // and leads to game over.
  if (code == 3) {
    if (PRevive* r = popReviva ? popReviva->get<PRevive>() : nullptr) {
      if (rewarded) r->continuePlay();
      else r->BTNo();
    }
    return;
  }
  ResultPopup* p = nullptr;
  if (code == 4 && popGameOver) p = popGameOver->get<PGameOvers>();
  if (code == 5 && popCompleted) p = popCompleted->get<PCompleted>();
  if (!p) return;
  // Without a reward the gift button is disabled until show_result next sets it.
  if (rewarded) p->SetGift();
  else if (p->btGift) p->btGift->interactable = false;
}
