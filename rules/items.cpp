// The three power-up items and their buttons.
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "platform/tween.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "state/lm.h"

namespace {

// The banner shows a notice for 1.8 s: the unlock notice waits for the level's first one to go.
constexpr double kUnlockNoticeDelay = 1.9;

std::int32_t& count_of(int k) { return *items::item_table()[static_cast<std::size_t>(k)].count; }

bool affordable(int k) { return items::affordable(static_cast<std::size_t>(k)); }

void show_child(eng::Object* bt, std::size_t i, bool on) {
  if (eng::Object* c = bt->child(i)) c->set_active(on);
}

// The text may sit on the child itself or one level below it.
void set_child_text(eng::Object* bt, std::size_t i, long long v) {
  eng::Object* c = bt->child(i);
  if (!c) return;
  eng::Text* t = c->get<eng::Text>();
  if (!t && c->child(0)) t = c->child(0)->get<eng::Text>();
  if (t) t->set_int(v);
}

void remove_magic(eng::Object* tile, eng::Object* burst, eng::Object* bolt) {
  if (SQR* s = GCtr::sqr(tile)) s->SetType(2);
  if (burst) {
    burst->set_position(tile->position());
    // Switching off and on restarts the burst even if it is still active from an earlier use.
    burst->set_active(false);
    burst->set_active(true);
  }
  if (bolt) bolt->set_active(false);
}

}  // namespace

void GCtr::_btHint() {
  GCtr& g = *ins;
  if (!g.timeGo || lockClickBlock) return;
  // The search comes before any payment, so a board without a move costs the player nothing.
  if (!find_pair()) {
    ShowNoti(6);
    return;
  }
  if (affordable(0)) {
    AudioCtr::Plays(AudioCtr::NameSd::_bt);
    RunHint();
  } else if (FScript::IsLoadAdVideo(true)) {
    FScript::ShowRewardBasedVideo(0);
  }
}

void GCtr::RunHint() {
  FScript::setTracking(Use_Item_Hint);
  ResetAllBlock();
  if (SQR* a = sqr(obAtemp)) a->SetType(4);
  if (SQR* b = sqr(obBtemp)) b->SetType(4);
  // A picked tile stays picked, so it must look picked: the next tap completes its pair.
  if (SQR* picked = sqr(blockA); picked && picked->shown()) picked->SetType(1);
  SetUIBtItem(1);
}

void GCtr::_btMagic() {
  GCtr& g = *ins;
  if (!g.timeGo || lockClickBlock || phase != Phase::Playing) return;
  obAtemp = nullptr;
  obBtemp = nullptr;
  ResetAllBlock();
  // The magic may take the picked tile: the selection goes with the board it named.
  blockA = nullptr;
  blockB = nullptr;
  lockClickBlock = true;
  g.tPlay.stop();
  // The pair leaves the board now; the bolts only show it. A board saved while they fly is the board after
  // the item, not one with an orphan tile.
  const turn::Step taken = run_turn([](turn::Play& p) { return turn::take_magic_pair(p); });
  if (taken.outcome != turn::Outcome::Settling) {
    // Nothing to remove: release the board and the clock again.
    lockClickBlock = false;
    g.start_clock();
    return;
  }
  phase = Phase::Settling;
  obAtemp = tile_at(taken.events.front().a);
  obBtemp = tile_at(taken.events.front().b);
  eng::Object* A = obAtemp;
  eng::Object* B = obBtemp;
  const eng::Vec3 from = g.panelBottom ? g.panelBottom->position() : eng::Vec3{};
  // With reduced motion the bolts glow on their tiles for the same time instead of crossing the screen.
  for (auto [bolt, target] : {std::pair{g.effMagicA, A}, std::pair{g.effMagicB, B}})
    if (bolt) {
      bolt->set_position(DT::REDUCED_MOTION ? target->position() : from);
      bolt->set_active(true);
    }
  if (g.effMagicA)
    eng::tween_move(*g.effMagicA, A->position(), 0.5f).on_complete([A] {
      // A bolt of a level that was reset or left lands on nothing.
      if (phase != Phase::Settling) {
        if (GCtr::ins->effMagicA) GCtr::ins->effMagicA->set_active(false);
        return;
      }
      remove_magic(A, GCtr::ins->effBlockA, GCtr::ins->effMagicA);
      AudioCtr::Plays(AudioCtr::NameSd::_breakBlock);
    });
  if (g.effMagicB)
    eng::tween_move(*g.effMagicB, B->position(), 0.7f).on_complete([B] {
      GCtr& gc = *GCtr::ins;
      if (phase != Phase::Settling) {
        if (gc.effMagicB) gc.effMagicB->set_active(false);
        return;
      }
      if (SQR* s = sqr(B)) s->SetType(2);
      if (gc.effMagicB) gc.effMagicB->set_active(false);
      if (gc.effBlockB) {
        gc.effBlockB->set_position(B->position());
        gc.effBlockB->set_active(false);
        gc.effBlockB->set_active(true);
      }
      AudioCtr::Plays(AudioCtr::NameSd::_breakBlock);
      // The clock resumes for a board left in play; a cleared one is won and keeps it still.
      if (!model.cleared()) gc.start_clock();
      settle();
    });
  SetUIBtItem(2);
  FScript::setTracking(Use_Item_MagicStick);
  // The paid item and the board it changed are kept together before the bolts fly.
  if (!DT::SAVEALL) DT::SAVEBOARD();
}

void GCtr::_btShuffle() {
  if (!ins->timeGo || lockClickBlock || phase != Phase::Playing) return;
  permute_shown();
  FScript::setTracking(Use_Item_Shuffle);
  ResetAllBlock();
  // The picked tile may now hold another picture.
  blockA = nullptr;
  blockB = nullptr;
  SetUIBtItem(3);
  if (!DT::SAVEALL) DT::SAVEBOARD();
}

const char* GCtr::item_key(int k) {
  return k >= 0 && k < static_cast<int>(items::kItems) ? items::item_table()[static_cast<std::size_t>(k)].name
                                                       : "shuffle";
}

GCtr::ItemBadge GCtr::item_badge(int k) {
  if (!ins || k < 0 || k >= static_cast<int>(items::kItems)) return ItemBadge::Lock;
  const auto ku = static_cast<std::size_t>(k);
  if (DT::LEVEL + 1 < ins->_LvUnlockItem[ku]) return ItemBadge::Lock;
  if (count_of(k) > 0) return ItemBadge::Count;
  if (DT::GOLD >= static_cast<std::int64_t>(ins->_PriceItem[ku])) return ItemBadge::Price;
  return FScript::video_ready() ? ItemBadge::Video : ItemBadge::Dim;
}

namespace {
// After the level's "Ready to play" has had its time on the banner: a notice of the item that opens at this
// level, unless the level has gone meanwhile.
eng::Sequence announce_after_ready(int k, std::int32_t level) {
  co_await eng::RealWait{kUnlockNoticeDelay};
  if (!GCtr::ins || DT::LEVEL + 1 != level || !GCtr::clock_allowed()) co_return;
  const std::string key = std::string("item_unlocked.") + GCtr::item_key(k);
  std::string text = LM::GV(key);
  if (text.empty()) text = key;
  GCtr::ShowNotice(key, text);
}
}  // namespace

void GCtr::announce_unlocks() {
  if (!ins) return;
  for (int k = 0; k < static_cast<int>(items::kItems); ++k) {
    const std::int32_t at = ins->_LvUnlockItem[static_cast<std::size_t>(k)];
    if (at > 1 && DT::LEVEL + 1 == at) ins->start_sequence(announce_after_ready(k, at));
  }
}

const char* GCtr::badge_name(ItemBadge b) {
  switch (b) {
    case ItemBadge::Count: return "count";
    case ItemBadge::Price: return "price";
    case ItemBadge::Video: return "video";
    case ItemBadge::Dim: return "dim";
    case ItemBadge::Lock: return "lock";
  }
  return "lock";
}

void GCtr::SetUIBtItem(int id) {
  GCtr& g = *ins;
  for (int k = 0; k < static_cast<int>(items::kItems); ++k) {
    const auto ku = static_cast<std::size_t>(k);
    eng::Object* bt = g.*items::item_table()[ku].bt;
    // A locked item never pays; an open one pays with an owned item first, then with gold; a video's reward
    // pays nothing.
    if (id == k + 1 && DT::LEVEL + 1 >= g._LvUnlockItem[ku]) {
      std::int32_t& count = count_of(k);
      if (count >= 1) {
        count -= 1;
        saveSystem::SaveData();
      } else if (DT::GOLD >= static_cast<std::int64_t>(g._PriceItem[ku])) {
        DT::GOLD -= g._PriceItem[ku];
        saveSystem::SaveData();
        if (g.txGold) g.txGold->set_int(DT::GOLD);
      }
    }
    const ItemBadge badge = item_badge(k);
    if (bt)
      if (auto* raw = bt->get<eng::RawImage>()) {
        const int i = badge == ItemBadge::Lock    ? 0
                      : badge == ItemBadge::Count ? 3 * k + 3
                      : badge == ItemBadge::Price ? 3 * k + 2
                                                  : 3 * k + 1;
        if (i < static_cast<int>(g.sprIconBt.size())) raw->texture = g.sprIconBt[static_cast<std::size_t>(i)];
      }
    if (!bt) continue;
    // Children: 0 the price on a coin, 1 the count, 2 the lock, 3 the video mark. A dimmed button keeps its
    // price: the player sees what gold would buy it.
    show_child(bt, 0, badge == ItemBadge::Price || badge == ItemBadge::Dim);
    show_child(bt, 1, badge == ItemBadge::Count);
    show_child(bt, 2, badge == ItemBadge::Lock);
    show_child(bt, 3, badge == ItemBadge::Video);
    set_child_text(bt, 0, g._PriceItem[ku]);
    set_child_text(bt, 1, count_of(k));
    if (eng::Object* lock = bt->child(2)) {
      eng::Text* t = lock->get<eng::Text>();
      if (!t && lock->child(0)) t = lock->child(0)->get<eng::Text>();
      if (t) {
        std::string s = LM::GV("item_lock");
        if (s.empty()) s = "Lv {0}";
        const std::size_t at = s.find("{0}");
        const std::string level = std::to_string(g._LvUnlockItem[ku]);
        if (at == std::string::npos) s.append(" ").append(level);
        else s.replace(at, 3, level);
        t->text = s;
      }
    }
  }
  for (std::size_t k = 0; k < items::kItems; ++k) g.shown_badges[k] = item_badge(static_cast<int>(k));
}

void FBC::ShowPopSetting() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  GCtr::request_settings();
}

void FBC::HintBlock() {
  // No cost test here, because _btHint makes its own after it has found a pair.
  if (DT::LEVEL + 1 >= GCtr::ins->_LvUnlockItem[0]) GCtr::_btHint();
}

void FBC::Magic() {
  if (DT::LEVEL + 1 < GCtr::ins->_LvUnlockItem[1]) return;
  // _btMagic does not test the cost itself, so it has to be done before the call.
  if (affordable(1)) {
    AudioCtr::Plays(AudioCtr::NameSd::_bt);
    GCtr::_btMagic();
  } else if (FScript::IsLoadAdVideo(true)) {
    FScript::ShowRewardBasedVideo(1);
  }
}

void FBC::ShuffleBlock() {
  if (DT::LEVEL + 1 < GCtr::ins->_LvUnlockItem[2]) return;
  if (affordable(2)) {
    AudioCtr::Plays(AudioCtr::NameSd::_bt);
    GCtr::_btShuffle();
  } else if (FScript::IsLoadAdVideo(true)) {
    FScript::ShowRewardBasedVideo(2);
  }
}
