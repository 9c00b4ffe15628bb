// The desktop platform's assembly.
#include "app/desktop/desktop_platform.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/desktop/http_transport.h"
#include "platform/http_backend.h"
#include "platform/local_backend.h"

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

// The device id is the backend's login credential: whoever reads it plays as this installation. Like the
// password key it is the owner's alone, 0600, from the moment the file exists.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The id in path, when it holds one; an older release wrote it 0644, and reading it takes the other
// users' bits away.
std::optional<std::string> read_private(const std::string& path) {
  // O_NONBLOCK: a pipe put in its place must not hang the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if ((st.st_mode & 0777) != kOwnerOnly) ::fchmod(fd, kOwnerOnly);
    char buf[64];
    ssize_t n = 0;
    while (text.size() <= 32 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() != 32) return std::nullopt;
  return text;
}

// Written as the storage writes a save (a temporary file, synced, renamed over), but created 0600.
bool write_private(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, kOwnerOnly) == 0 &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename is only durable once the folder's entry is on disk.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return true;
}

// One id per installation (per data folder), drawn on its first run and kept beside the saves, so two
// players on one machine are two accounts on the backend.
std::string installation_id(eng::Storage& storage, eng::StrongRandom& strong) {
  const std::string path = storage.data_path() + "/device-id";
  if (auto id = read_private(path)) return *id;
  std::uint8_t raw[16];
  strong.fill(raw, sizeof raw);
  static const char* const kHex = "0123456789abcdef";
  std::string id;
  for (std::uint8_t b : raw) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  write_private(path, id);
  return id;
}

// The data folder holds the device id and the saves: a folder the game makes is the owner's alone. One
// that exists already (named by the player, or made by an older release) keeps its mode; its device id is
// owner-only in any case.
void make_data_folder(const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return;
  const std::filesystem::path parent = std::filesystem::path(dir).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  ::mkdir(dir.c_str(), S_IRWXU);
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

std::string find_content_dir(const std::string& given, const std::string& exe_dir, const std::string& build_rel) {
  if (!given.empty()) return given;
  if (exe_dir.empty()) return "content";
  std::vector<std::string> candidates;
  if (!build_rel.empty()) candidates.push_back(exe_dir + "/" + build_rel);
  candidates.push_back(exe_dir + "/content");
  candidates.push_back(exe_dir + "/../share/pairfall");
  for (const std::string& dir : candidates)
    if (access((dir + "/ui.txt").c_str(), R_OK) == 0) return dir;
  return candidates.front();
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
  make_data_folder(data_dir_);
  storage_ = std::make_unique<eng::FileStorage>(data_dir_);
  assets_ = std::make_unique<eng::headless::TextAssetFolder>(shipped, "");
  auto sources = eng::make_random_sources(o.seed);
  random_ = std::move(sources.engine);
  strong_ = std::move(sources.strong);
  keys_ = std::make_unique<eng::FileKeyStorage>(key_dir_for(o, data_dir_), *strong_);
  log_.echo = o.log;
  device_.language = o.language;
  device_.languages = o.languages;
  device_.language_chosen = o.language_chosen;
  device_.reachable = network_up();
  device_.device_id = installation_id(*storage_, *strong_);

  auto now = [this] { return device_.now(); };
  analytics_ = std::make_unique<FileAnalytics>(data_dir_ + "/analytics.log", now);
  device_services_ = std::make_unique<DesktopDeviceServices>(spawner_, log_);
  // notify-send talks to the session's notification service over D-Bus; without a session bus it cannot.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  notify_send_ = Spawner::on_path("notify-send") && bus && *bus;
  notifications_ = std::make_unique<FileNotifications>(
      *storage_, data_dir_ + "/reminders.json", now, log_,
      [this](const FileNotifications::Reminder& r, int importance) {
        const std::string line = "reminder " + std::to_string(r.n.id) + ": " + r.n.title + ": " + r.n.body;
        if (!notify_send_ || !spawner_.spawn(notify_argv(device_.display_name, r.n.title, r.n.body, importance),
                                             [this, line](bool shown) {
                                               if (!shown) log_.write(line + " (the notification service refused it)");
                                             }))
          log_.write(line);
      });

  // The backend: the configured server whether it answers or not (offline, as without a network, until it
  // does), and the in-process stand-in only when no server is configured.
  const std::string settings = assets_->load("SETTINGS").value_or("");
  const std::string title = eng::settings_value(settings, "backend_title");
  const eng::BackendChoice choice =
      backend_choice(o, std::getenv("PAIRFALL_BACKEND"), eng::settings_value(settings, "backend_url"));
  if (choice.configured()) {
    if (!choice.error.empty()) log_.write("backend: " + choice.error);
    log_.write("backend: the server is " + choice.url + " (from " + choice.source + ")");
    server_ = eng::desktop::connect_server(choice.url, title, &log_, 1500);
    device_.reachable = server_->up();
    server_->changed = [this](eng::ServerLink::State s) {
      device_.reachable = s == eng::ServerLink::State::up;
      if (device_.reachable && server_answered) server_answered();
    };
  } else {
    local_backend_ = std::make_unique<eng::LocalBackend>(device_);
    local_backend_->set_title(title);
    log_.write(o.frames >= 0 && !o.backend
                   ? "backend: a scripted run; the in-process backend stands in"
                   : "backend: no server configured (" + choice.source + "); the in-process backend stands in");
  }
  platform_.audio = audio_.get();
  platform_.storage = storage_.get();
  platform_.assets = assets_.get();
  platform_.random = random_.get();
  platform_.strong_random = strong_.get();
  platform_.web = &web_;
  platform_.keys = keys_.get();
  platform_.log = &log_;
  platform_.device = &device_;
  platform_.analytics = analytics_.get();
  platform_.device_services = device_services_.get();
  platform_.notifications = notifications_.get();
  platform_.capture = &capture_;
  platform_.backend = server_ ? &server_->backend() : local_backend_.get();
  // Reminders that came due while the game was closed are shown now.
  notifications_->tick();
}

DesktopPlatform::~DesktopPlatform() = default;

void DesktopPlatform::tick() {
  notifications_->tick();
  // The game pumps the backend, which hands the answer over.
  if (server_) server_->poll(eng::ServerLink::Clock::now());
  spawner_.reap();
}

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
