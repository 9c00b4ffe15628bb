// The desktop platform's assembly.
#include "app/desktop/desktop_platform.h"

#include <cstdio>
#include <cstdlib>

#ifdef PAIRFALL_HAVE_OPENAL
#include "platform/openal/openal_audio.h"
#endif

namespace desktop {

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
  device_.reachable = false;  // no online services on the desktop yet
  device_.device_id = "desktop";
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

void DesktopPlatform::update_sound() {
#ifdef PAIRFALL_HAVE_OPENAL
  static_cast<eng::openal::OpenALAudio*>(audio_.get())->update();
#endif
}

void DesktopPlatform::set_paused(bool paused) {
#ifdef PAIRFALL_HAVE_OPENAL
  static_cast<eng::openal::OpenALAudio*>(audio_.get())->set_paused(paused);
#else
  (void)paused;
#endif
}

}  // namespace desktop
