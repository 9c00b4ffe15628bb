// Loading-screen controller.
#include "state/lctr.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/level_table.h"
#include "platform/content.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "state/config.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/secret.h"

LCtr* LCtr::ins = nullptr;
std::int32_t LCtr::CM = 0;
bool LCtr::csvOnline = false;
bool LCtr::CONNECT = false;
std::string LCtr::TODAY;

const std::map<std::string, std::int32_t> LCtr::COUTRY_CODES = {
    {"Afrikaans", 0},
    {"Arabic", 1},
    {"Basque", 2},
    {"Belarusian", 3},
    {"Bulgarian", 4},
    {"Catalan", 5},
    {"Chinese", 6},
    {"Czech", 7},
    {"Danish", 8},
    {"Dutch", 9},
    {"English", 10},
    {"Estonian", 11},
    {"Faroese", 12},
    {"Finnish", 13},
    {"French", 14},
    {"German", 15},
    {"Greek", 16},
    {"Hebrew", 17},
    {"Icelandic", 18},
    {"Indonesian", 19},
    {"Italian", 20},
    {"Japanese", 21},
    {"Korean", 22},
    {"Latvian", 23},
    {"Lithuanian", 24},
    {"Norwegian", 25},
    {"Polish", 26},
    {"Portuguese", 27},
    {"Romanian", 28},
    {"Russian", 29},
    {"SerboCroatian", 30},
    {"Slovak", 31},
    {"Slovenian", 32},
    {"Spanish", 33},
    {"Swedish", 34},
    {"Thai", 35},
    {"Turkish", 36},
    {"Ukrainian", 37},
    {"Vietnamese", 38},
    {"ChineseSimplified", 39},
    {"ChineseTraditional", 40},
    {"Hungarian", 41},
    {"Unknown", 42},
};

void LCtr::awake() {
  if (!ins) ins = this;
  eng::Engine& e = engine();
  e.target_frame_rate = 60;
  e.multi_touch = false;
  const eng::Device& dev = *e.platform().device;
  CONNECT = dev.reachable;
  const std::time_t now = dev.now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  TODAY = buf;
  sz();
  const bool first = FScript::checkCallOnce(DT::CHECKCALLONE::FirstSetup);
  // The first run's marker is saved before its values are drawn, so an app that ended in between left no
  // name and the configured default password behind: those are drawn on the next launch. A password the
  // file holds sealed but this run cannot unseal (its key store is unusable) is not replaced.
  auto locked = [] {
    std::string plain;
    return !DT::USER_PASS_sealed_on_file.empty() && !reveal_secret(DT::USER_PASS_sealed_on_file, plain);
  };
  const bool draw_name = first || DT::USER_NAME.empty();
  const bool draw_pass = first || (DT::USER_PASS == config::get("default_user_pass", "") && !locked());
  if (draw_name) {
    auto& rnd = *e.platform().random;
    const int a = rnd.range(100, 1000);
    const int b = rnd.range(1000, 10000);
    DT::USER_NAME = "Player" + std::to_string(a) + std::to_string(b);
    DT::USER_AVATAR = rnd.range(0, 3);
    DT::USER_COUNTRY = FScript::ToCountryCode(dev.language);
  }
  if (draw_pass) DT::USER_PASS = draw_account_password();
  // Saved at once: a launch that ends early must not keep the configured default password for good.
  if (draw_name || draw_pass) saveSystem::SaveData();
}

void LCtr::sz() {
  const eng::Engine& e = engine();
  const float ratio = static_cast<float>(e.screen_height) / static_cast<float>(e.screen_width);
  CM = ratio <= 1.8777778f ? 1 : 0;
  if (UI)
    if (auto* s = UI->get<eng::CanvasScaler>()) s->match_width_or_height = static_cast<float>(CM);
}

LCtr::BoardPictures LCtr::first_board() {
  if (!DT::SAVEALL && saved_board_problem().empty()) {
    std::int32_t count = 0;
    if (DT::TP_BLOCK)
      for (std::int32_t t : *DT::TP_BLOCK) count = std::max(count, t + 1);
    return {DT::GROUP_IMG, count};
  }
  const auto kept =
      table::filter_lines(FScript::loadFile("LEVEL"), eng::Engine::current().platform().device->package_id);
  // The first kept line is the header.
  if (DT::LEVEL < 0 || static_cast<std::size_t>(DT::LEVEL) + 1 >= kept.size()) return {};
  table::LevelRow row;
  std::string error;
  if (table::parse_level_row(kept[static_cast<std::size_t>(DT::LEVEL) + 1].text, row, error) != table::RowError::None)
    return {};
  return {row.group_img, row.max_num_img};
}

void LCtr::update() {
  if (n >= 100) return;
  if (!asked_) {
    asked_ = true;
    if (first_screen) wanted_ = first_screen();
  }
  float ready = 1;
  if (eng::ContentFiles* content = engine().platform().content; content && !wanted_.empty())
    ready = content->want(wanted_);
  // 100 waits for every picture; the count shows how far they have come, and the first frame reads 1.
  const int reach = ready >= 1 ? 100 : std::clamp(static_cast<int>(ready * 100), 1, 99);
  if (n < reach) {
    n = static_cast<std::uint8_t>(n + 1);
    if (n == 10) FScript::loadPlugin("ads");
    if (n == 15) FScript::loadPlugin("leaderboarder");
    if (n == 20) FScript::loadPlugin("facebook");
    if (n == 35) FScript::loadPlugin("firebase");
  }
  if (n >= 100) {
    if (eng::ContentFiles* content = engine().platform().content; content && next_screen) content->soon(next_screen());
    engine().load_scene("Game");
  }
  if (tx)
    if (auto* t = tx->get<eng::Text>()) t->text = std::to_string(n) + "%";
}
