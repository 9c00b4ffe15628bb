// The three power-up items and their buttons.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/tween.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"

namespace {

std::int32_t& count_of(int k) { return k == 0 ? DT::ITEM_HINT : k == 1 ? DT::ITEM_MAGIC : DT::ITEM_SHUFFLE; }

bool affordable(int k) {
  return count_of(k) > 0 || DT::GOLD >= static_cast<std::int64_t>(GCtr::ins->_PriceItem[static_cast<std::size_t>(k)]);
}

void show_child(eng::Object* bt, std::size_t i, bool on) {
  if (eng::Object* c = bt->child(i)) c->set_active(on);
}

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
    burst->set_active(false);
    burst->set_active(true);
  }
  if (bolt) bolt->set_active(false);
}

}  // namespace

void GCtr::_btHint() {
  GCtr& g = *ins;
  if (!g.timeGo || lockClickBlock) return;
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

void GCtr::SetUIBtItem(int id) {
  GCtr& g = *ins;
  eng::Object* buttons[3] = {g.btHint, g.btMagic, g.btShuffle};
  for (int k = 0; k < 3; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    eng::Object* bt = buttons[k];
    auto icon = [&](int i) {
      if (!bt) return;
      if (auto* raw = bt->get<eng::RawImage>())
        if (i < static_cast<int>(g.sprIconBt.size())) raw->texture = g.sprIconBt[static_cast<std::size_t>(i)];
    };
    if (DT::LEVEL + 1 < g._LvUnlockItem[ku]) {
      icon(0);
      if (bt) {
        show_child(bt, 0, false);
        show_child(bt, 1, false);
        show_child(bt, 2, true);
        set_child_text(bt, 2, g._LvUnlockItem[ku]);
      }
      continue;
    }
    std::int32_t& count = count_of(k);
    if (id == k + 1) {
      if (count >= 1) {
        count -= 1;
        saveSystem::SaveData();
      } else if (DT::GOLD >= static_cast<std::int64_t>(g._PriceItem[ku])) {
        DT::GOLD -= g._PriceItem[ku];
        saveSystem::SaveData();
        if (g.txGold) g.txGold->set_int(DT::GOLD);
      }
    }
    if (count > 0) {
      icon(3 * k + 3);
      if (bt) {
        show_child(bt, 1, true);
        set_child_text(bt, 1, count);
        show_child(bt, 0, false);
        show_child(bt, 2, false);
      }
    } else if (DT::GOLD < static_cast<std::int64_t>(g._PriceItem[ku])) {
      icon(3 * k + 1);
      if (bt)
        for (std::size_t c = 0; c < 3; ++c) show_child(bt, c, false);
    } else {
      icon(3 * k + 2);
      if (bt) {
        show_child(bt, 0, true);
        set_child_text(bt, 0, g._PriceItem[ku]);
        show_child(bt, 1, false);
        show_child(bt, 2, false);
      }
    }
  }
}

void FBC::ShowPopSetting() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  GCtr::request_settings();
}

void FBC::HintBlock() {
  if (DT::LEVEL + 1 >= GCtr::ins->_LvUnlockItem[0]) GCtr::_btHint();
}

void FBC::Magic() {
  if (DT::LEVEL + 1 < GCtr::ins->_LvUnlockItem[1]) return;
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
