// Every mutable static of the game in one list, with the value each starts from. An app resets them all when
// it starts, and those that point into a scene again when it ends; tests walk the same list to change each
// one and find it back at its start value, so a static left out of a reset cannot hide.
#pragma once
#include <string_view>
#include <utility>

#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "services/account_ctr.h"
#include "services/nc.h"
#include "services/playfab_ctr.h"
#include "state/audio_ctr.h"
#include "state/config.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/lctr.h"
#include "state/lm.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"

namespace pairfall::statics {

// Run statics point into a scene or hold what one run has done; store statics are the saved values, which
// a front end or a test may still read after its app has ended.
// Calls v(name, field, start value) for each run static, v.store(name, field) for each store static, and
// v.reset_store(what, fn) for the two resets of the store: its start values live in the store's field table
// (state/dt.cpp) and in the configuration, not here.
template <class V>
void visit(V& v) {
  using Board = board::Board;
  v("GCtr::ins", GCtr::ins, static_cast<GCtr*>(nullptr));
  v("GCtr::_strLevel", GCtr::_strLevel, std::vector<std::string>{});
  v("GCtr::_strLevelLine", GCtr::_strLevelLine, std::vector<int>{});
  v("GCtr::model", GCtr::model, Board());
  v("GCtr::screens", GCtr::screens, GCtr::Screens{});
  v("GCtr::totalBlock", GCtr::totalBlock, std::vector<eng::Object*>{});
  v("GCtr::_posAlign", GCtr::_posAlign, std::array<eng::Vec2, 4>{});
  v("GCtr::blockA", GCtr::blockA, static_cast<eng::Object*>(nullptr));
  v("GCtr::blockB", GCtr::blockB, static_cast<eng::Object*>(nullptr));
  v("GCtr::lockClickBlock", GCtr::lockClickBlock, false);
  v("GCtr::obAtemp", GCtr::obAtemp, static_cast<eng::Object*>(nullptr));
  v("GCtr::obBtemp", GCtr::obBtemp, static_cast<eng::Object*>(nullptr));
  v("GCtr::typeDead", GCtr::typeDead, std::int32_t{0});
  v("GCtr::autoSetting", GCtr::autoSetting, false);
  v("GCtr::goldPlus", GCtr::goldPlus, std::int32_t{0});
  v("GCtr::typeAdsFull", GCtr::typeAdsFull, std::int32_t{0});
  v("GCtr::typeVideo", GCtr::typeVideo, std::int32_t{0});
  v("GCtr::phase", GCtr::phase, GCtr::Phase::None);
  v("GCtr::time_up_pending", GCtr::time_up_pending, false);
  v("GCtr::settings_wanted", GCtr::settings_wanted, false);
  v("GCtr::clock_before_video", GCtr::clock_before_video, false);
  v("GCtr::video_suspended", GCtr::video_suspended, false);
  v("GCtr::time_scale_before_video", GCtr::time_scale_before_video, 1.0f);
  v("OB::ins", OB::ins, static_cast<OB*>(nullptr));
  v("LCtr::ins", LCtr::ins, static_cast<LCtr*>(nullptr));
  v("LCtr::CM", LCtr::CM, std::int32_t{0});
  v("LCtr::csvOnline", LCtr::csvOnline, false);
  v("LCtr::CONNECT", LCtr::CONNECT, false);
  v("LCtr::TODAY", LCtr::TODAY, std::string());
  v("FScript::ins", FScript::ins, static_cast<FScript*>(nullptr));
  v("FScript::hooks", FScript::hooks, FScript::Hooks{});
  v("FScript::reviews_requested", FScript::reviews_requested, 0);
  v("FScript::opened_url", FScript::opened_url, std::string());
  v("FScript::plugins_started", FScript::plugins_started, std::vector<std::string>{});
  v("FScript::events_logged", FScript::events_logged, std::vector<std::string>{});
  v("AudioCtr::ins", AudioCtr::ins, static_cast<AudioCtr*>(nullptr));
  v("AudioCtr::nMusic", AudioCtr::nMusic, 0);
  v("PCtr::ins", PCtr::ins, static_cast<PCtr*>(nullptr));
  v("PCtr::reminders_after_home", PCtr::reminders_after_home, false);
  // Each popup's slot, as its row in the popup table names it.
  for (const PopupKind& k : popup_table()) v(k.slot_name, *k.slot, static_cast<eng::Object*>(nullptr));
  v("PCtr::gamePause", PCtr::gamePause, false);
  v("PHome::ins", PHome::ins, static_cast<PHome*>(nullptr));
  v("NC::ins", NC::ins, static_cast<NC*>(nullptr));
  v("NC::hooks", NC::hooks, NC::Hooks{});
  v("playFabCtr::ins", playFabCtr::ins, static_cast<playFabCtr*>(nullptr));
  v("playFabCtr::idUserPlayFab", playFabCtr::idUserPlayFab, std::string());
  v("playFabCtr::hooks", playFabCtr::hooks, playFabCtr::Hooks{});
  v("playFabCtr::last_board", playFabCtr::last_board, std::vector<eng::LeaderboardEntry>{});
  v("playFabCtr::name_kept", playFabCtr::name_kept, std::string());
  v("playFabCtr::session", playFabCtr::session, playFabCtr::Session::none);
  v("playFabCtr::waiting", playFabCtr::waiting, std::vector<std::function<void(bool)>>{});
  v("playFabCtr::was_reachable", playFabCtr::was_reachable, false);
  v("playFabCtr::sending", playFabCtr::sending, false);
  v("playFabCtr::profile_sent", playFabCtr::profile_sent, std::string());
  v("AccountCtr::ins", AccountCtr::ins, static_cast<AccountCtr*>(nullptr));
  v("AccountCtr::hooks", AccountCtr::hooks, AccountCtr::Hooks{});
  v("AccountCtr::own_rank", AccountCtr::own_rank, std::optional<int>());
  v("LM::ins", LM::ins, static_cast<LM*>(nullptr));
  v("LM::fl", LM::fl, false);
  v("LM::localizedText", LM::localizedText, std::map<std::string, std::string>{});
  v("LM::strId", LM::strId, std::vector<std::string>{});
  v("LM::strL", LM::strL, std::vector<std::vector<std::string>>{});
  // The store: the configuration it takes its placeholders from first, then its field table.
  v.reset_store("config", [] { config::reset(); });
  v.reset_store("DT", [] { DT::reset_statics(); });
  v.store("DT::CheckCallOne", DT::CheckCallOne);
  v.store("DT::GOLD", DT::GOLD);
  v.store("DT::LEVEL", DT::LEVEL);
  for (const items::ItemKind& k : items::item_table()) v.store(k.count_name, *k.count);
  v.store("DT::GIFT_VALUE_OLD", DT::GIFT_VALUE_OLD);
  v.store("DT::GIFT_VALUE", DT::GIFT_VALUE);
  v.store("DT::ID_THEME", DT::ID_THEME);
  v.store("DT::SAVEALL", DT::SAVEALL);
  v.store("DT::WIDTH", DT::WIDTH);
  v.store("DT::HEIGHT", DT::HEIGHT);
  v.store("DT::ALIGN_DIR", DT::ALIGN_DIR);
  v.store("DT::ALIGN_TURN", DT::ALIGN_TURN);
  v.store("DT::GROUP_IMG", DT::GROUP_IMG);
  v.store("DT::TIME_PLAY", DT::TIME_PLAY);
  v.store("DT::TURN_BOMB", DT::TURN_BOMB);
  v.store("DT::TP_BLOCK", DT::TP_BLOCK);
  v.store("DT::SQR_SHOW", DT::SQR_SHOW);
  v.store("DT::USER_LOGIN", DT::USER_LOGIN);
  v.store("DT::USER_COUNTRY", DT::USER_COUNTRY);
  v.store("DT::USER_AVATAR", DT::USER_AVATAR);
  v.store("DT::USER_ID", DT::USER_ID);
  v.store("DT::USER_NAME", DT::USER_NAME);
  v.store("DT::USER_MAIL", DT::USER_MAIL);
  v.store("DT::USER_PASS", DT::USER_PASS);
  v.store("DT::USER_PASS_sealed_on_file", DT::USER_PASS_sealed_on_file);
  v.store("DT::USER_PASS_sealed_plain", DT::USER_PASS_sealed_plain);
  v.store("DT::UPLOAD_STATS", DT::UPLOAD_STATS);
  v.store("DT::MUSIC", DT::MUSIC);
  v.store("DT::VIBRATE", DT::VIBRATE);
  v.store("DT::RATING", DT::RATING);
  v.store("DT::LANGUAGE", DT::LANGUAGE);
  v.store("DT::COLOR_MARKS", DT::COLOR_MARKS);
  v.store("DT::REDUCED_MOTION", DT::REDUCED_MOTION);
  v.store("DT::LARGE_TILES", DT::LARGE_TILES);
  v.store("DT::board_in_play", DT::board_in_play);
}

// Puts the run statics, and with them the store's when asked, back to their start values.
void reset(bool store);

}  // namespace pairfall::statics
