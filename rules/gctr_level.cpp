// The game controller's static state, its start-up and the level loader.
#include <cstdio>
#include <typeinfo>

#include "rules/gctr.h"
#include "core/level_table.h"
#include "rules/sqr.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/web_request.h"
#include "state/config.h"
#include "state/fscript.h"
#include "state/lctr.h"

GCtr* GCtr::ins = nullptr;
std::vector<std::string> GCtr::_strLevel;
std::vector<int> GCtr::_strLevelLine;
board::Board GCtr::model;
GCtr::Screens GCtr::screens;
std::vector<eng::Object*> GCtr::totalBlock;
std::array<eng::Vec2, 4> GCtr::_posAlign{};
eng::Object* GCtr::blockA = nullptr;
eng::Object* GCtr::blockB = nullptr;
bool GCtr::lockClickBlock = false;
eng::Object* GCtr::obAtemp = nullptr;
eng::Object* GCtr::obBtemp = nullptr;
std::int32_t GCtr::typeDead = 0;
bool GCtr::autoSetting = false;
std::int32_t GCtr::goldPlus = 0;
std::int32_t GCtr::typeAdsFull = 0;
std::int32_t GCtr::typeVideo = 0;
GCtr::Phase GCtr::phase = GCtr::Phase::None;
bool GCtr::time_up_pending = false;
bool GCtr::settings_wanted = false;
bool GCtr::clock_before_video = false;
bool GCtr::video_suspended = false;
float GCtr::time_scale_before_video = 1.0f;
bool GCtr::daily_playing = false;
std::string GCtr::daily_date;
std::vector<int> GCtr::daily_moves;
double GCtr::daily_started = 0;
std::uint64_t GCtr::daily_draws = 0;
const std::array<std::string, 11> GCtr::strNoti = {
    "You receive one <color=#C6EB1C>Magic</color> item!",
    "You receive one <color=#C6EB1C>Shuffle</color> item!",
    "You receive one <color=#C6EB1C>Hint</color> item!",
    "READY TO PLAY!",
    "AUTO SHUFFLE!",
    "Check the conection",
    "You can not use Hint when ran out of move!",
    "No more move",
    "New level is coming soon, come back on tomorrow",
    "This level cannot be played",
    "That name was refused: your name stays",
};
const eng::RealWait GCtr::timeReset{0.1};
const eng::RealWait GCtr::timeGame{1.0};
// Longer than the 0.1 second slide started in Align, so the ghosts have arrived when CG hides
// them.
const eng::RealWait GCtr::timeCG{0.2};

SQR* GCtr::sqr(eng::Object* o) {
  if (!o) return nullptr;
  // Asked for many times a frame while the board changes: a tile's one SQR, added last, by its exact type,
  // without a cast through the tile's other components first.
  const auto& all = o->components();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (const eng::Component& c = **it; typeid(c) == typeid(SQR)) return static_cast<SQR*>(it->get());
  return o->get<SQR>();
}

void GCtr::start() {
  ins = this;
  DT::board_in_play = [](BoardInPlay& out) {
    if (!ins) return false;
    // The day's board is never the level's board to resume.
    if (daily_playing) return false;
    out = {ins->_W, ins->_H, ins->_GroupImg, ins->_AlignDir, ins->_AlignTurn, ins->_TimePlay, &model};
    return true;
  };
  FScript::hooks.notice = [](int id) { ShowNoti(id); };
  FScript::hooks.ad_requested = [] { autoSetting = false; };
  FScript::hooks.level_break = [](int n) {
    typeAdsFull = n;
    if (ins) ins->start_sequence(DelayCallOfAdsFull(0));
  };
  eng::Engine& e = engine();
  if (auto* c = object().get<eng::BoxCollider2D>()) {
    const float size = eng::main_camera(e) ? eng::main_camera(e)->orthographic_size : 10.0f;
    c->size = {static_cast<float>(e.screen_width) / static_cast<float>(e.screen_height) * 2 * size, 2 * size};
  }
  for (eng::Object* canvas : {UI_POPUP, UI_GAME})
    if (canvas)
      if (auto* s = canvas->get<eng::CanvasScaler>()) s->match_width_or_height = static_cast<float>(LCtr::CM);
  start_sequence(fl());
}

eng::Sequence GCtr::fl() {
  // The two downloads run side by side and are not awaited, so fl goes on before their rows
  // arrive; loadOff fills everything before it returns.
  if (LCtr::csvOnline) {
    start_sequence(Load_Level());
    start_sequence(Load_inforItem());
  } else {
    loadOff();
  }
  if (BGR && DT::ID_THEME >= 0 && DT::ID_THEME < static_cast<int>(sprBGR.size()))
    BGR->sprite = sprBGR[static_cast<std::size_t>(DT::ID_THEME)];
  co_await eng::GameWait{0.2};
  if (txGold) txGold->set_int(DT::GOLD);
}

namespace {

std::string package_id() { return eng::Engine::current().platform().device->package_id; }

// Sets the level rows and reports every row that cannot be played.
void take_level_lines(const std::vector<std::string>& lines) {
  auto kept = table::filter_lines(lines, package_id());
  GCtr::_strLevel.clear();
  GCtr::_strLevelLine.clear();
  // Entry 0 is skipped, so level 1 comes from kept[1] and lands in _strLevel[0]. That makes i the
  // level number as the player counts it.
  for (std::size_t i = 1; i < kept.size(); ++i) {
    GCtr::_strLevel.push_back(kept[i].text);
    GCtr::_strLevelLine.push_back(kept[i].number);
    table::LevelRow row;
    std::string error;
    // A bad row is reported but stays in the list; dropping it would move the later levels down by
    // one index.
    if (table::parse_level_row(kept[i].text, row, error) != table::RowError::None)
      eng::log_line("LEVEL line " + std::to_string(kept[i].number) + " (level " + std::to_string(i) + "): " + error +
                    "; this level cannot be started");
  }
}

void take_item_lines(const std::vector<std::string>& lines) {
  auto kept = table::filter_lines(lines, package_id());
  table::ItemRows items;
  std::string error;
  if (!table::parse_item_lines(kept, items, error)) {
    eng::log_line("ITEMS: " + error + "; the item values stay as they were");
    return;
  }
  // Assigned after the whole parse has succeeded, so unlock levels and prices come from the same
  // set of lines. Needs a live ins.
  GCtr::ins->_LvUnlockItem = items.unlock;
  GCtr::ins->_PriceItem = items.price;
}

std::string sheet_address(const std::string& sheet_key) {
  return config::get("sheet_host", "https://docs.google.com") + "/spreadsheets/d/" + config::get("sheet_document") +
         "/export?format=csv&gid=" + config::get(sheet_key, "0");
}

// Shared by the waiting sequence and the request callback. done turns true on success and failure
// alike; an empty error is what marks success.
struct Download {
  bool done = false;
  std::string error, body;
};

eng::Sequence wait_download(const std::string& url, std::shared_ptr<Download> d) {
  auto* web = eng::Engine::current().platform().web;
  if (!web) {
    d->done = true;
    d->error = "no web request service";
    co_return;
  }
  // The callback holds its own shared_ptr, so the result object stays alive even if the waiting
  // sequence ends first.
  web->get(url, [d](std::string error, std::string body) {
    d->done = true;
    d->error = std::move(error);
    d->body = std::move(body);
  });
  while (!d->done) co_await eng::NextFrame{};
}

}  // namespace

void GCtr::loadOff() {
  take_level_lines(FScript::loadFile("LEVEL"));
  take_item_lines(FScript::loadFile("ITEMS"));
}

eng::Sequence GCtr::Load_Level() {
  auto d = std::make_shared<Download>();
  co_await wait_download(sheet_address("level_sheet"), d);
  if (d->error.empty()) take_level_lines(table::split(d->body, '\n'));
  else eng::log_line("LEVEL download failed: " + d->error);
}

eng::Sequence GCtr::Load_inforItem() {
  auto d = std::make_shared<Download>();
  co_await wait_download(sheet_address("item_sheet"), d);
  if (d->error.empty()) take_item_lines(table::split(d->body, '\n'));
  else eng::log_line("ITEMS download failed: " + d->error);
}

namespace {
eng::Sequence win_resumed_board() {
  co_await GCtr::timeReset;
  GCtr::settle();
}
}  // namespace

bool GCtr::daily_day(const std::string& date, daily::Day& out) {
  std::string text;
  for (const std::string& line : FScript::loadFile("LEVEL")) text += line + "\n";
  return daily::deal_of_day(date, daily::table_rows(text, package_id()), out);
}

double GCtr::daily_seconds() { return ins ? ins->engine().clock().time - daily_started : 0; }

bool GCtr::loadDaily(const std::string& date) {
  daily::Day day;
  if (!ins || !daily_day(date, day)) {
    eng::log_line("no daily puzzle for " + date);
    ShowNoti(9);
    return false;
  }
  daily_playing = true;
  daily_date = date;
  if (!ResetGame()) {
    daily_playing = false;
    return false;
  }
  return true;
}

namespace {
// The day's row in the level fields, as a level row is taken.
bool load_daily_fields(GCtr& g) {
  daily::Day day;
  if (!GCtr::daily_day(GCtr::daily_date, day)) return false;
  g._W = day.row.W;
  g._H = day.row.H;
  g._AlignDir = make_int_array(day.row.align_dir);
  g._AlignTurn = make_int_array(day.row.align_turn);
  g.alignNTurn = 0;
  g.alignNArr = 0;
  g._Numbomb = 0;
  g._Turnbomb = {};
  g._Gold = day.row.gold;
  g._MaxNumImg = day.row.max_num_img;
  g._GroupImg = day.row.group_img;
  g._TimePlay = make_int_array(day.row.time_play);
  // Each start (and each try again) is the same deal and the same reshuffles, timed from the board shown.
  GCtr::daily_moves.clear();
  GCtr::daily_draws = daily::play_seed(day);
  GCtr::daily_started = g.engine().clock().time;
  return true;
}
}  // namespace

bool GCtr::loadLV() {
  GCtr* g = ins;
  if (!g) return false;
  if (daily_playing) {
    if (!load_daily_fields(*g)) {
      ShowNoti(9);
      return false;
    }
  } else if (!DT::SAVEALL) {
    const std::string problem = saved_board_problem();
    if (!problem.empty()) {
      eng::log_line("saved board cannot be resumed (" + problem + "); the level is dealt fresh");
      DT::SAVEALL = true;
    }
  }
  if (daily_playing) {
  } else if (DT::SAVEALL) {
    if (DT::LEVEL < 0 || DT::LEVEL >= static_cast<int>(_strLevel.size())) {
      eng::log_line("level index " + std::to_string(DT::LEVEL) + " has no row in LEVEL");
      // Past the last level the player has played them all: say so instead of leaving the board blank.
      if (DT::LEVEL >= static_cast<int>(_strLevel.size()) && !_strLevel.empty()) {
        showComing();
        ShowNoti(8);
      } else {
        ShowNoti(9);
      }
      return false;
    }
    const auto idx = static_cast<std::size_t>(DT::LEVEL);
    table::LevelRow row;
    std::string error;
    if (table::parse_level_row(_strLevel[idx], row, error) != table::RowError::None) {
      eng::log_line("LEVEL line " + std::to_string(_strLevelLine[idx]) + " (level " + std::to_string(DT::LEVEL + 1) +
                    "): " + error + "; this level cannot be started");
      // Nothing of the level was built: the caller puts back the screen the player came from.
      ShowNoti(9);
      return false;
    }
    g->_W = row.W;
    g->_H = row.H;
    g->_AlignDir = make_int_array(row.align_dir);
    g->_AlignTurn = make_int_array(row.align_turn);
    g->alignNTurn = 0;
    g->alignNArr = 0;
    g->_Numbomb = row.num_bomb;
    g->_Turnbomb = row.turn_bomb;
    g->_Gold = row.gold;
    g->_MaxNumImg = row.max_num_img;
    g->_GroupImg = row.group_img;
    g->_TimePlay = make_int_array(row.time_play);
  } else {
    g->_W = DT::WIDTH;
    g->_H = DT::HEIGHT;
    g->_AlignDir = DT::ALIGN_DIR;
    g->_AlignTurn = DT::ALIGN_TURN;
    g->alignNTurn = 0;
    g->alignNArr = 0;
    g->_GroupImg = DT::GROUP_IMG;
    g->_TimePlay = DT::TIME_PLAY;
  }
  CreateNewBoard();
  // A board saved empty (the app closed between the last pair and the win) is a turn still to settle: its win
  // comes first, before any settings popup a pause may ask for.
  phase = model.cleared() ? Phase::Settling : Phase::Ready;
  time_up_pending = false;
  settings_wanted = false;
  // The day's board shows its month and day where a level shows its number.
  if (g->txLevel) {
    if (daily_playing) g->txLevel->text = daily_date.substr(5);
    else g->txLevel->set_int(DT::LEVEL + 1);
  }
  SetUIBtItem(0);
  ShowNoti(3);
  if (!daily_playing) announce_unlocks();
  if (g->screenWait) g->screenWait->set_active(false);
  // A board saved after its last pair went but before the win check (the app paused or closed in between)
  // is won, not left without a move.
  g->start_sequence(model.cleared() ? win_resumed_board() : CheckShuffleFirstLoadLevel());
  return true;
}
