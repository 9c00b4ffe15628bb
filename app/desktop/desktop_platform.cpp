// The desktop platform's assembly.
#include "app/desktop/desktop_platform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

#ifdef PAIRFALL_HAVE_OPENAL
#include "platform/openal/openal_audio.h"
#endif

namespace desktop {

namespace {

// Any interface other than loopback that is up and has an address: as near as the desktop comes to the
// phone's "reachable" without sending anything.
bool network_up() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next)
    up = i->ifa_addr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK) &&
         (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
  freeifaddrs(list);
  return up;
}

// One id per installation (per data folder), drawn on its first run and kept beside the saves, so two
// players on one machine are two accounts on the backend.
std::string installation_id(eng::Storage& storage, eng::StrongRandom& strong) {
  const std::string path = storage.data_path() + "/device-id";
  if (auto bytes = storage.read(path); bytes && bytes->size() == 32) return std::string(bytes->begin(), bytes->end());
  std::uint8_t raw[16];
  strong.fill(raw, sizeof raw);
  static const char* const kHex = "0123456789abcdef";
  std::string id;
  for (std::uint8_t b : raw) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  storage.write_atomic(path, std::vector<std::uint8_t>(id.begin(), id.end()));
  return id;
}

}  // namespace

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : "";
}
std::string home() {
  const std::string h = env("HOME");
  return h.empty() ? "." : h;
}
std::string trimmed(std::string d) {
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}
}  // namespace

void StderrLog::write(std::string_view line) {
  if (echo) std::fprintf(stderr, "log: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::string default_data_dir() {
  const std::string xdg = env("XDG_DATA_HOME");
  return (xdg.empty() ? home() + "/.local/share" : trimmed(xdg)) + "/pairfall";
}

std::string key_dir_for(const Options& o, const std::string& data_dir) {
  if (!o.data_dir.empty()) return trimmed(data_dir) + ".keys";
  const std::string xdg = env("XDG_CONFIG_HOME");
  return (xdg.empty() ? home() + "/.config" : trimmed(xdg)) + "/pairfall/keys";
}

DesktopPlatform::DesktopPlatform(const Options& o, const std::string& content_dir,
                                 const std::map<std::string, std::string>& shipped)
    : data_dir_(o.data_dir.empty() ? default_data_dir() : o.data_dir) {
#ifdef PAIRFALL_HAVE_OPENAL
  auto al = std::make_unique<eng::openal::OpenALAudio>(content_dir);
  has_sound_ = al->has_device();
  audio_ = std::move(al);
#else
  (void)content_dir;
  audio_ = std::make_unique<SilentAudio>();
#endif
  storage_ = std::make_unique<eng::FileStorage>(data_dir_);
  assets_ = std::make_unique<eng::headless::TextAssetFolder>(shipped, "");
  auto sources = eng::make_random_sources(o.seed);
  random_ = std::move(sources.engine);
  strong_ = std::move(sources.strong);
  keys_ = std::make_unique<eng::FileKeyStorage>(key_dir_for(o, data_dir_), *strong_);
  log_.echo = o.log;
  device_.language = o.language;
  device_.reachable = network_up();
  device_.device_id = installation_id(*storage_, *strong_);
  platform_.audio = audio_.get();
  platform_.storage = storage_.get();
  platform_.assets = assets_.get();
  platform_.random = random_.get();
  platform_.strong_random = strong_.get();
  platform_.web = &web_;
  platform_.keys = keys_.get();
  platform_.log = &log_;
  platform_.device = &device_;
}

DesktopPlatform::~DesktopPlatform() = default;

void DesktopPlatform::set_paused(bool paused) {
#ifdef PAIRFALL_HAVE_OPENAL
  static_cast<eng::openal::OpenALAudio*>(audio_.get())->set_paused(paused);
#else
  (void)paused;
#endif
}

}  // namespace desktop
