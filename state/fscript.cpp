// The utility class's table, probe, startup and service operations.
#include "state/fscript.h"

#include <cctype>

#include "core/level_table.h"
#include "platform/assets.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "state/config.h"
#include "state/lctr.h"

// Static helpers that reach the engine's current platform for text assets, physics probes, device
// state and outside services. The video, review, login and plugin calls go through the shared
// hooks, and each hook is tested before it is called, so they can run before the hooks are set.
// Plugin starts, tracking events, review requests and the last opened address are recorded in
// static members whether or not a service receives them. The once-only guard and the rating links
// also write to the settings in DT.
FScript* FScript::ins = nullptr;
FScript::Hooks FScript::hooks;
std::vector<std::string> FScript::plugins_started;
std::vector<std::string> FScript::events_logged;
int FScript::reviews_requested = 0;
std::string FScript::opened_url;

// An absent asset store and a missing asset both end in one log line and an empty list, so callers
// must cope with having no rows.
std::vector<std::string> FScript::loadFile(const std::string& name) {
  auto* assets = eng::Engine::current().platform().assets;
  auto text = assets ? assets->load(name) : std::nullopt;
  if (!text) {
    eng::log_line("text asset '" + name + "' is missing");
    return {};
  }
  return table::split(*text, '\n');
}

// The probes drop z and test in the x-y plane only.
eng::Object* FScript::_checkposition2(eng::Vec3 p, const std::string& str) {
  return eng::physics_point(eng::Engine::current(), p.xy(), str);
}

eng::Object* FScript::_checkPosition(eng::Vec3 p) { return eng::physics_point(eng::Engine::current(), p.xy(), ""); }

eng::Object* FScript::CheckRectange(eng::Vec3 p, eng::Vec2 sz, const std::string& str) {
  return eng::physics_box(eng::Engine::current(), p.xy(), sz, str);
}

// Answers true once per name: a name already in DT::CheckCallOne gives false, a new one is added
// and saved. LCtr::awake uses it to detect the first launch.
bool FScript::checkCallOnce(DT::CHECKCALLONE name) {
  for (auto c : DT::CheckCallOne)
    if (c == name) return false;
  // The name must be in the list before the save, or the next launch would get true again.
  DT::CheckCallOne.push_back(name);
  saveSystem::SaveData();
  return true;
}

// Keys are platform names matched exactly, such as those from lang::platform_name: "French" gives
// 14, while "fr" gives 42, the table's own code for "Unknown".
int FScript::ToCountryCode(const std::string& language) {
  auto it = LCtr::COUTRY_CODES.find(language);
  return it == LCtr::COUTRY_CODES.end() ? 42 : it->second;
}

void FScript::loadPlugin(const std::string& sw) {
  plugins_started.push_back(sw);
  if (hooks.load_plugin) hooks.load_plugin(sw);
}

// Reads the device's flag afresh on each call, unlike LCtr::CONNECT, which LCtr::awake copies at
// startup; the video checks need both. No device counts as offline.
bool FScript::checkConect() {
  auto* d = eng::Engine::current().platform().device;
  return d && d->reachable;
}

void FScript::setTracking(const std::string& str) {
  events_logged.push_back(str);
  if (auto* a = eng::Engine::current().platform().analytics) a->log_event(str);
  else eng::log_line("analytics: " + str);
}

// True only when online with a loaded video. When a client exists but has nothing loaded, the
// false answer also requests a video, so a later call may succeed; offline, nothing is requested.
bool FScript::IsLoadAdVideo(bool showWarning) {
  auto warn = [&] {
    if (showWarning && hooks.notice) hooks.notice(5);
  };
  if (!(checkConect() && LCtr::CONNECT)) {
    warn();
    return false;
  }
  eng::RewardedVideo* v = hooks.video_client ? hooks.video_client() : nullptr;
  // Without the "ads" plugin there is no client: no video, and none to ask for.
  if (v && v->is_loaded()) return true;
  warn();
  if (v && hooks.request_video) hooks.request_video();
  return false;
}

bool FScript::video_ready() {
  eng::RewardedVideo* v = hooks.video_client ? hooks.video_client() : nullptr;
  return checkConect() && LCtr::CONNECT && v && v->is_loaded();
}

void FScript::ShowRewardBasedVideo(int n) {
  // Comes before the show hook, so the listener hears of it before a video can start, and it runs
  // even if show_video is unset.
  if (hooks.ad_requested) hooks.ad_requested();
  if (hooks.show_video) hooks.show_video(n);
}

void FScript::ShowInterstitial(int n) {
  if (hooks.ad_requested) hooks.ad_requested();
  if (hooks.level_break) hooks.level_break(n);
}

void FScript::ShowReviews() {
  reviews_requested += 1;
  if (hooks.show_review) hooks.show_review();
}

void FScript::fbLogin() {
  if (hooks.login) hooks.login();
}

std::string FScript::store_page() {
  auto* d = eng::Engine::current().platform().device;
  return config::get("store_host", "") + "/store/apps/details?id=" + (d ? d->package_id : std::string());
}

namespace {
// The address is recorded first, so opened_url is set even on a platform without device services.
void open_url(const std::string& url) {
  FScript::opened_url = url;
  if (auto* s = eng::Engine::current().platform().device_services) s->open_url(url);
}

bool web_address(const std::string& url) {
  auto starts = [&](const char* p) {
    const std::string prefix = p;
    // Demands at least one character after the prefix, and keeps the loop's indexing within the
    // address.
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts("https://") && !starts("http://")) return false;
  // One word of printable ASCII: nothing a browser or xdg-open could read as more than one address.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}
}  // namespace

void FScript::OpenLink() {
  open_url(store_page());
  DT::GAMESETTING("RATING", 1, false);
}

std::string FScript::rate_page() {
  std::string url = config::get("rate_url", "");
  if (url.empty()) return {};
  if (!web_address(url)) {
    eng::log_line("rate_url is not an http or https address; the rate button is hidden");
    return {};
  }
  return url;
}

void FScript::OpenRatePage() {
  // Goes through rate_page again, so an unusable address neither opens nor marks the game as
  // rated.
  const std::string url = rate_page();
  if (url.empty()) return;
  open_url(url);
  DT::GAMESETTING("RATING", 1, false);
}

void FScript::ShareLinkGame() {
  auto* d = eng::Engine::current().platform().device;
  if (auto* s = eng::Engine::current().platform().device_services)
    s->share((d ? d->display_name : std::string()) + " " + store_page());
}

void FScript::VibratePhone(int sw) {
  if (!DT::VIBRATE) return;
  auto* s = eng::Engine::current().platform().device_services;
  if (!s) return;
  // Codes other than 0, 1 and 2 do nothing.
  if (sw == 0) s->vibrate(50);
  else if (sw == 1) s->vibrate(100);
  else if (sw == 2) s->vibrate(-1);
}
