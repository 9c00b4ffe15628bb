// The utility class's table, probe, startup and service operations.
#include "state/fscript.h"

#include "core/level_table.h"
#include "platform/assets.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "state/lctr.h"

FScript* FScript::ins = nullptr;
FScript::Hooks FScript::hooks;
std::vector<std::string> FScript::plugins_started;
std::vector<std::string> FScript::events_logged;
int FScript::reviews_requested = 0;

std::vector<std::string> FScript::loadFile(const std::string& name) {
  auto* assets = eng::Engine::current().platform().assets;
  auto text = assets ? assets->load(name) : std::nullopt;
  if (!text) {
    eng::log_line("text asset '" + name + "' is missing");
    return {};
  }
  return table::split(*text, '\n');
}

eng::Object* FScript::_checkposition2(eng::Vec3 p, const std::string& str) {
  return eng::physics_point(eng::Engine::current(), p.xy(), str);
}

eng::Object* FScript::_checkPosition(eng::Vec3 p) { return eng::physics_point(eng::Engine::current(), p.xy(), ""); }

eng::Object* FScript::CheckRectange(eng::Vec3 p, eng::Vec2 sz, const std::string& str) {
  return eng::physics_box(eng::Engine::current(), p.xy(), sz, str);
}

bool FScript::checkCallOnce(DT::CHECKCALLONE name) {
  for (auto c : DT::CheckCallOne)
    if (c == name) return false;
  DT::CheckCallOne.push_back(name);
  saveSystem::SaveData();
  return true;
}

int FScript::ToCountryCode(const std::string& language) {
  auto it = LCtr::COUTRY_CODES.find(language);
  return it == LCtr::COUTRY_CODES.end() ? 42 : it->second;
}

void FScript::loadPlugin(const std::string& sw) {
  // The service hub comes with the online services; until then the start is only recorded.
  plugins_started.push_back(sw);
}

bool FScript::checkConect() {
  auto* d = eng::Engine::current().platform().device;
  return d && d->reachable;
}

void FScript::setTracking(const std::string& str) {
  events_logged.push_back(str);
  eng::log_line("analytics: " + str);
}

bool FScript::IsLoadAdVideo(bool showWarning) {
  // No ad network is connected yet: a video is never ready.
  if (showWarning && hooks.notice) hooks.notice(5);
  return false;
}

void FScript::ShowRewardBasedVideo(int) {
  if (hooks.ad_requested) hooks.ad_requested();
}

void FScript::ShowInterstitial(int n) {
  if (hooks.ad_requested) hooks.ad_requested();
  if (hooks.level_break) hooks.level_break(n);
}

void FScript::ShowReviews() {
  // The review prompt comes with the online services; the request is counted meanwhile.
  reviews_requested += 1;
}
