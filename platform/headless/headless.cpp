// The headless platform's services.
#include "platform/headless/headless.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/frame_capture.h"
#include "platform/log.h"

namespace eng::headless {

// Stands in for the game's services with objects that record calls or answer from a script, and
// wires them into one Platform. Web, login, video and capture calls queue their callbacks, and the
// matching pump() runs them, so a test sees the reply one step after the request. Those pumps move
// a queue aside before running it, so what a callback queues waits for the next pump. finish() on
// the login and on the video plays the user's part. HeadlessPlatform hands out raw pointers to its
// own members, so it must stay where it was built.
void RecordingAudio::play_one_shot(int, std::string_view clip) { effects.emplace_back(clip); }
// A source not seen before is created by the map lookup. starts counts every call, so a test can
// tell a restarted clip from one left playing.
void RecordingAudio::play(int source, std::string_view clip, bool loop) {
  auto& m = sources[source];
  m.clip = std::string(clip);
  m.playing = true;
  m.loop = loop;
  m.starts += 1;
}
void RecordingAudio::stop(int source) { sources[source].playing = false; }
std::vector<std::string> RecordingAudio::take_effects() {
  std::vector<std::string> out;
  out.swap(effects);
  return out;
}

// Keeps a reference to shipped, not a copy: the caller's map must outlive this object.
TextAssetFolder::TextAssetFolder(const std::map<std::string, std::string>& shipped, std::string override_dir)
    : shipped_(shipped), override_dir_(std::move(override_dir)) {}

namespace {
// A table is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxTableBytes = 4u << 20;

// The override file's text, or nothing (and a log line saying why) when it is not a readable table: a folder,
// a pipe that would block for ever, a device that never ends.
std::optional<std::string> read_table(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // Having no override is the normal case, so it returns without a log line.
  if (ec || !fs::exists(st)) return std::nullopt;
  if (!fs::is_regular_file(st)) {
    log_line("tables: " + path + " is not a regular file; the shipped table is used");
    return std::nullopt;
  }
  // Asked before the file is opened, so a huge file is never read into memory. The limit is 4 *
  // 1048576 = 4194304 bytes, and a file of exactly that size still passes.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxTableBytes) {
    log_line("tables: " + path + " is larger than a table can be; the shipped table is used");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  // Only the input stream is tested. Copying an empty file sets the fail bit on ss, not on in, so
  // an empty override comes back as empty text and replaces the shipped table.
  if (!in || in.bad()) {
    log_line("tables: " + path + " cannot be read; the shipped table is used");
    return std::nullopt;
  }
  return ss.str();
}
}  // namespace

// Nothing is cached: the override is looked for on each call, and one that read_table turns down
// falls through to the shipped table.
std::optional<std::string> TextAssetFolder::load(std::string_view name) const {
  if (!override_dir_.empty())
    if (auto text = read_table(override_dir_ + "/" + std::string(name) + ".csv")) return text;
  auto it = shipped_.find(std::string(name));
  if (it == shipped_.end()) return std::nullopt;
  return it->second;
}

void OfflineWeb::get(const std::string&, std::function<void(std::string, std::string)> done) {
  pending_.push_back(std::move(done));
}
void OfflineWeb::pump() {
  auto p = std::move(pending_);
  pending_.clear();
  for (auto& d : p) d("offline", "");
}

namespace {
std::string key_folder_for(const std::string& data_dir) {
  // Trailing slashes go first, so the keys land beside the data folder and not in it: "data/"
  // gives "data.keys", where plain appending would give "data/.keys". A lone "/" is kept.
  std::string d = data_dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + ".keys";
}
}  // namespace

HeadlessPlatform::HeadlessPlatform(const Options& options, const std::map<std::string, std::string>& shipped)
    : options_(options), storage_(options.data_dir), assets_(shipped, options.tables_dir) {
  auto sources = make_random_sources(options.seed);
  random_ = std::move(sources.engine);
  strong_ = std::move(sources.strong);
  // Needs strong_ already filled, as it is dereferenced here.
  keys_ = std::make_unique<FileKeyStorage>(key_folder_for(options.data_dir), *strong_);
  log_.echo = options.echo_log;
  device_.language = options.language;
  device_.languages = options.languages;
  device_.language_chosen = options.language_chosen;
  device_.reachable = options.online;
  platform_.audio = &audio_;
  platform_.storage = &storage_;
  platform_.assets = &assets_;
  platform_.random = random_.get();
  platform_.strong_random = strong_.get();
  platform_.web = &web_;
  platform_.keys = keys_.get();
  platform_.log = &log_;
  platform_.device = &device_;
  platform_.videos = &videos_;
  platform_.analytics = &services_;
  platform_.device_services = &services_;
  platform_.social = &login_;
  platform_.backend = &backend_;
  platform_.notifications = &notifications_;
  platform_.capture = &capture_;
}

void ScriptedLogin::init(std::function<void()> on_done, std::function<void(bool)> on_visibility) {
  on_visibility_ = std::move(on_visibility);
  queued_.emplace_back([this, on_done = std::move(on_done)] {
    initialized_ = true;
    if (on_done) on_done();
  });
}

void ScriptedLogin::login(const std::vector<std::string>& permissions, std::function<void(bool)> result) {
  permissions_asked = permissions;
  pending_ = std::move(result);
  // The login screen covers the game until it is answered.
  if (on_visibility_) queued_.emplace_back([this] { on_visibility_(false); });
}

bool ScriptedLogin::finish(bool ok, const std::string& name, const std::string& mail) {
  if (!pending_) return false;
  auto result = std::move(pending_);
  // A moved-from std::function may still hold something, so it is emptied by hand; waiting() and a
  // second finish() rely on that.
  pending_ = nullptr;
  logged_in_ = ok;
  name_ = name;
  mail_ = mail;
  // The game is made visible again before it hears the result, the reverse of what login() did.
  queued_.emplace_back([this, result = std::move(result), ok] {
    if (on_visibility_) on_visibility_(true);
    result(ok);
  });
  return true;
}

void ScriptedLogin::request(const std::string& path,
                            std::function<void(bool, std::map<std::string, std::string>)> result) {
  // Decided now, not at the pump, so a logout in between does not change the reply.
  // "/me?fields=name" passes and "/friends" fails.
  const bool ok = logged_in_ && path.rfind("/me", 0) == 0;
  std::map<std::string, std::string> fields;
  if (ok)
    fields = {{"id", "fb-" + std::to_string(std::hash<std::string>{}(mail_) % 1000000007u)},
              {"name", name_},
              {"email", mail_}};
  queued_.emplace_back([result = std::move(result), ok, fields] { result(ok, fields); });
}

void ScriptedLogin::pump() {
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

LocalNotifications::Status RecordingNotifications::status(int id) const {
  if (!available) return Status::Unavailable;
  // A fire time equal to now already counts as delivered; without a fire time it stays scheduled.
  for (auto& [n, channel] : pending)
    if (n.id == id) return n.has_fire_time && n.fire_time <= device_.now() ? Status::Delivered : Status::Scheduled;
  return Status::Unknown;
}

void RecordingNotifications::cancel(int id) {
  pending.erase(std::remove_if(pending.begin(), pending.end(), [id](const auto& p) { return p.first.id == id; }),
                pending.end());
}

void RecordingNotifications::send(const Notification& n, const std::string& channel) {
  // Keeps at most one entry per id; a resent one moves to the end.
  cancel(n.id);
  pending.emplace_back(n, channel);
}

void FlatCapture::capture(int width, int height, Done done) {
  if (!capture_size_ok(width, height)) {
    refused_.emplace_back(capture_size_error(width, height), std::move(done));
    return;
  }
  RgbImage img;
  img.width = width;
  img.height = height;
  // Three bytes a pixel, so 1080 x 1920 takes 6220800. The casts come before the product so that
  // it is not computed in int.
  img.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0x80);
  queued_.emplace_back(std::move(img), std::move(done));
}

void FlatCapture::pump() {
  auto refused = std::move(refused_);
  refused_.clear();
  for (auto& [why, done] : refused) done(false, {}, why);
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& [img, done] : q) {
    // Spoils one accepted capture and resets itself; refused sizes above do not use it up.
    if (fail_next) {
      fail_next = false;
      done(false, {}, "the screen cannot be read");
    } else {
      done(true, std::move(img), "");
    }
  }
}

void ScriptedVideos::show() {
  if (!loaded_ || showing_) return;
  // Showing uses the load up, so another video needs a new load().
  loaded_ = false;
  showing_ = true;
  shown += 1;
}

bool ScriptedVideos::finish(bool rewarded) {
  if (!showing_) return false;
  showing_ = false;
  // The reward is queued ahead of the close, so the game hears them in that order.
  if (rewarded)
    queued_.emplace_back([this] {
      if (events_.rewarded) events_.rewarded();
    });
  queued_.emplace_back([this] {
    if (events_.closed) events_.closed();
  });
  return true;
}

void ScriptedVideos::pump() {
  if (load_asked_) {
    // The request is spent even when it fails: one made offline, or while a video is showing, must
    // be made again.
    load_asked_ = false;
    loads_asked += 1;
    // A load needs the network at the moment it is made.
    if (device_.reachable && !showing_) loaded_ = true;
  }
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

std::vector<std::string> RecordingServices::take_events() {
  std::vector<std::string> out;
  out.swap(events);
  return out;
}

}  // namespace eng::headless
