// The home screen: its opening sequence, tabs, gift box, themes and the play button.
#include <cstdio>

#include "core/level_table.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "services/account_ctr.h"
#include "services/playfab_ctr.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "state/lctr.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/words.h"

PHome* PHome::ins = nullptr;

namespace {

// Gives null for a null object or a child without a Text, so callers only test the result and a
// missing label is skipped.
eng::Text* text_in(eng::Object* o, std::size_t child) {
  eng::Object* c = o ? o->child(child) : nullptr;
  return c ? c->get<eng::Text>() : nullptr;
}

void set_label_colour(eng::Object* bt, eng::Color c) {
  if (eng::Text* t = text_in(bt, 0)) t->color = c;
}

void show_percent(eng::Text* t, int percent) {
  if (t) t->text = std::to_string(percent) + "%";
}

void move_check_to(eng::Object* check, eng::Object* button) {
  if (!check || !button) return;
  // Every theme button has the same size, so the mark keeps its place on the new one.
  check->set_parent(button, false);
}

// Both must hold; the flag is tested first, so checkConect() is not called while CONNECT is false.
bool online() { return LCtr::CONNECT && FScript::checkConect(); }

// The gift box's rewards by draw: gold, hint, magic, shuffle. Draw 1 adds one magic item: the claim popup
// shows what is added.
constexpr int kGrant[4][1 + items::kItems] = {{20, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 1, 2}, {0, 2, 2, 0}};

// Draws a reward and adds it to the store; returns the draw.
int grant(eng::Engine& e) {
  const int draw = e.platform().random->range(0, 4);
  const int* g = kGrant[draw];
  add_capped(DT::GOLD, g[0], kMaxGold);
  for (std::size_t k = 0; k < items::kItems; ++k) add_capped(*items::item_table()[k].count, g[k + 1], kMaxCount);
  return draw;
}

// What keeps the level from starting, for the log; empty when it can start. The loader resumes a saved board
// it can restore and deals the level's row otherwise.
std::string level_fault() {
  if (!DT::SAVEALL && saved_board_problem().empty()) return {};
  const int L = DT::LEVEL;
  if (L < 0 || L >= static_cast<int>(GCtr::_strLevel.size())) return "level index " + std::to_string(L) + " has no row";
  const auto i = static_cast<std::size_t>(L);
  table::LevelRow row;
  std::string error;
  if (table::parse_level_row(GCtr::_strLevel[i], row, error) == table::RowError::None) return {};
  const int line = i < GCtr::_strLevelLine.size() ? GCtr::_strLevelLine[i] : 0;
  return "LEVEL line " + std::to_string(line) + " (level " + std::to_string(L + 1) + "): " + error;
}

void show_board(eng::Object& home, bool board) {
  home.set_active(!board);
  if (GCtr* g = GCtr::ins)
    for (eng::Object* o : {g->screenWait, g->boxBlock, g->uiScreen})
      if (o) o->set_active(board);
}

}  // namespace

// The range test comes first because it guards the index into kThemeLevel.
bool PHome::theme_open(int idTheme) { return idTheme >= 0 && idTheme < 5 && DT::LEVEL >= kThemeLevel[idTheme]; }

void PHome::on_enable() { start_sequence(fo()); }

eng::Sequence PHome::fo() {
  opened_ = false;
  ChangeTab(0);
  if (txLvl) txLvl->text = pairfall::words("ui_lvl", "Lvl.{0}", std::to_string(DT::LEVEL + 1));
  if (txGold) txGold->set_int(DT::GOLD);
  if (DT::ID_THEME >= 0 && DT::ID_THEME < static_cast<int>(btSelect.size()))
    move_check_to(imgCheckBox, btSelect[static_cast<std::size_t>(DT::ID_THEME)]);
  for (int t = 1; t < 5 && t < static_cast<int>(btSelect.size()); ++t)
    if (theme_open(t))
      if (eng::Object* lock = btSelect[static_cast<std::size_t>(t)]->child(0)) lock->set_active(false);
  show_percent(txValue, DT::GIFT_VALUE_OLD * 10);
  if (imgValue) imgValue->fill_amount = static_cast<float>(DT::GIFT_VALUE_OLD) / 10.0f;
  if (DT::GIFT_VALUE_OLD < DT::GIFT_VALUE && !animating_) {
    animating_ = true;
    ntemp = 0;
    start_sequence(boxGiftAdd());
  }
  if (eng::Text* rank = text_in(boxInfor2, 0)) {
    // The opening's made-up rank is drawn as ever (the draws that follow stay the same); a signed-in
    // player whose rank the server has counted sees that one instead.
    const int drawn = engine().platform().random->range(20, 100);
    rank->set_int(DT::USER_LOGIN && AccountCtr::own_rank ? *AccountCtr::own_rank : drawn);
  }
  show_online();
  co_await tm;
  if (GCtr* g = GCtr::ins) {
    if (g->boxBlock) g->boxBlock->set_active(false);
    if (g->uiScreen) g->uiScreen->set_active(false);
  }
  // The gift animation counts its ten steps from 0 whichever of the two 0.1 s waits ends first.
  if (!animating_) ntemp = 0;
  opened_ = true;
  offer_reminders_when_idle();
}

void PHome::show_online() {
  if (!online()) return;
  if (DT::USER_LOGIN) {
    if (boxLeaderboard) boxLeaderboard->set_active(true);
    if (btfacebook2) btfacebook2->set_active(false);
    loadLeadBoard();
  } else {
    if (boxLeaderboard) boxLeaderboard->set_active(false);
    if (btfacebook2) btfacebook2->set_active(true);
  }
  if (eng::Text* name = text_in(boxInfor1, 4)) name->text = DT::USER_NAME;
  if (boxInfor1 && DT::USER_AVATAR >= 0 && DT::USER_AVATAR < static_cast<int>(sprAvatar.size()))
    if (eng::Object* av = boxInfor1->child(3))
      if (auto* img = av->get<eng::Image>()) img->sprite = sprAvatar[static_cast<std::size_t>(DT::USER_AVATAR)];
  if (eng::Text* name = text_in(boxInfor2, 1)) name->text = DT::USER_NAME;
  if (eng::Text* lvl = text_in(boxInfor2, 2)) lvl->set_int(DT::LEVEL + 1);
}

void PHome::offer_reminders_when_idle() {
  // Not over the gift box's filling: the offer's pause would hold it, and the box with it.
  if (!PCtr::reminders_after_home || !opened_ || animating_ || lockButton) return;
  PCtr::reminders_after_home = false;
  PCtr::offer_reminders();
}

void PHome::ChangeTab(int tab) {
  if (tab == nTab || lockButton) return;
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  for (eng::Object* bt : {btHome, btTop, btTheme}) set_label_colour(bt, cl);
  if (imgSelect) imgSelect->set_active(false);
  for (eng::Object* page : tabPage)
    if (page) page->set_active(false);
  if (tab >= 0 && tab < static_cast<int>(tabPage.size()) && tabPage[static_cast<std::size_t>(tab)])
    tabPage[static_cast<std::size_t>(tab)]->set_active(true);
  eng::Object* bt = tab == 0 ? btHome : tab == 1 ? btTop : tab == 2 ? btTheme : nullptr;
  if (imgSelect && bt) {
    auto* sel = imgSelect->get<eng::RectTransform>();
    auto* b = bt->get<eng::RectTransform>();
    if (sel && b) sel->anchored_position = {b->anchored_position.x, sel->anchored_position.y};
    set_label_colour(bt, eng::colors::white);
  }
  if (tab == 1 && !online()) GCtr::ShowNoti(5);
  if (imgSelect) imgSelect->set_active(true);
  nTab = tab;
}

eng::Sequence PHome::boxGiftAdd() {
  lockButton = true;
  co_await tm1;
  ntemp += 1;
  if (imgValue)
    imgValue->fill_amount = static_cast<float>(DT::GIFT_VALUE_OLD) / 10.0f + static_cast<float>(ntemp) / 100.0f;
  show_percent(txValue, ntemp + DT::GIFT_VALUE_OLD * 10);
  if (ntemp < 10) {
    start_sequence(boxGiftAdd());
    co_return;
  }
  animating_ = false;
  if (DT::GIFT_VALUE >= 10) {
    DT::GIFT_VALUE = 0;
    DT::GIFT_VALUE_OLD = 0;
    // The grant goes into the store now and is saved with the emptied box, so that an app closed during the
    // drain or on the claim popup finds it paid; the claim popup only shows it.
    last_draw = grant(engine());
    saveSystem::SaveData();
    if (imgValue) {
      eng::Image* fill = imgValue;
      eng::tween_float(
          &fill->object(), [fill] { return fill->fill_amount; }, [fill](float v) { fill->fill_amount = v; }, 0, 0.8f)
          .set_ease(eng::Ease::Linear)
          .on_complete([this] { pay_out(); });
    } else {
      pay_out();
    }
    co_return;
  }
  lockButton = false;
  DT::GIFT_VALUE_OLD = DT::GIFT_VALUE;
  saveSystem::SaveData();
  offer_reminders_when_idle();
}

void PHome::pay_out() {
  lockButton = false;
  show_percent(txValue, 0);
  if (last_draw < 0 || last_draw > 3) return;
  const int* g = kGrant[last_draw];
  if (PCtr::ins) {
    PCtr::ins->txValueItem.resize(std::max<std::size_t>(PCtr::ins->txValueItem.size(), 1 + items::kItems));
    for (std::size_t i = 0; i < 1 + items::kItems; ++i) PCtr::ins->txValueItem[i] = g[i];
  }
  PCtr::_PClaim(true);
  if (GCtr::ins && GCtr::ins->txGold) GCtr::ins->txGold->set_int(DT::GOLD);
  if (txGold) txGold->set_int(DT::GOLD);
  if (GCtr::ins) GCtr::SetUIBtItem(0);
}

void PHome::playGame() {
  if (lockButton) return;
  if (DT::LEVEL >= static_cast<int>(GCtr::_strLevel.size())) {
    GCtr::ShowNoti(8);
    return;
  }
  // Refused here, before the screen changes or the level break is asked for: the deferred start of the
  // break would mark the unbuilt level as the board to resume and save that.
  if (const std::string fault = level_fault(); !fault.empty()) {
    eng::log_line(fault + "; this level cannot be started");
    GCtr::ShowNoti(9);
    return;
  }
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  show_board(object(), true);
  const int L = DT::LEVEL;
  if (L <= 3 || L == 5 || L == 6 || L == 8 || L == 9) {
    if (!GCtr::ResetGame()) {
      show_board(object(), false);  // the loader has said why; nothing is saved
      return;
    }
    DT::SAVEALL = false;
    saveSystem::SaveData();
  } else {
    FScript::ShowInterstitial(2);
  }
}

void PHome::show_name() {
  if (eng::Text* name = text_in(boxInfor1, 4)) name->text = DT::USER_NAME;
  if (eng::Text* name = text_in(boxInfor2, 1)) name->text = DT::USER_NAME;
}

void PHome::show_own_rank(int rank) {
  if (eng::Text* t = text_in(boxInfor2, 0)) t->set_int(rank);
}

void PHome::show_progress() {
  if (eng::Text* lvl = text_in(boxInfor2, 2)) lvl->set_int(DT::LEVEL + 1);
  if (txLvl) txLvl->text = pairfall::words("ui_lvl", "Lvl.{0}", std::to_string(DT::LEVEL + 1));
  if (txGold) txGold->set_int(DT::GOLD);
  if (GCtr::ins && GCtr::ins->txGold) GCtr::ins->txGold->set_int(DT::GOLD);
  show_percent(txValue, DT::GIFT_VALUE_OLD * 10);
  if (imgValue) imgValue->fill_amount = static_cast<float>(DT::GIFT_VALUE_OLD) / 10.0f;
  show_name();
}

void PHome::loadLeadBoard() {
  playFabCtr::GetLeaderboarder();
  show_name();
  if (eng::Text* lvl = text_in(boxInfor2, 2)) lvl->set_int(DT::LEVEL + 1);
  if (btfacebook2) btfacebook2->set_active(false);
  if (boxLeaderboard) boxLeaderboard->set_active(true);
}

void PHome::grow_rows(std::size_t n) {
  while (make_row && P.size() < n) P.push_back(&make_row(static_cast<int>(P.size())));
  if (rows_view) {
    rows_view->content_height = kRowPitch * static_cast<float>(P.size());
    rows_view->clamp();
  }
}

void PHome::show_leaderboard_entry(const eng::LeaderboardEntry& entry, int row, bool own) {
  // The backend counts positions from 0 at the top; people, and the rows above, count from 1.
  // The server's count of the player's rank wins once it has answered (ties share one, which a row's
  // position does not show).
  if (own && !AccountCtr::own_rank)
    if (eng::Text* rank = text_in(boxInfor2, 0)) rank->set_int(static_cast<long long>(entry.position) + 1);
  if (row < 0 || row >= kMaxRows) return;
  grow_rows(static_cast<std::size_t>(row) + 1);
  if (row >= static_cast<int>(P.size())) return;
  eng::Object* r = P[static_cast<std::size_t>(row)];
  if (eng::Text* rank = text_in(r, 0)) rank->set_int(static_cast<long long>(entry.position) + 1);
  if (eng::Text* name = text_in(r, 1)) name->text = entry.display_name;
  if (eng::Text* value = text_in(r, 2)) value->set_int(entry.value);
}

// A closed theme or the current one changes nothing. theme_open() has ruled out negative indices,
// so only the upper bounds are checked below.
void PHome::ChangeThem(int idTheme) {
  if (!theme_open(idTheme) || idTheme == DT::ID_THEME) return;
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  DT::ID_THEME = idTheme;
  saveSystem::SaveData();
  if (GCtr* g = GCtr::ins)
    if (g->BGR && idTheme < static_cast<int>(g->sprBGR.size()))
      g->BGR->sprite = g->sprBGR[static_cast<std::size_t>(idTheme)];
  if (idTheme < static_cast<int>(btSelect.size()))
    move_check_to(imgCheckBox, btSelect[static_cast<std::size_t>(idTheme)]);
}
