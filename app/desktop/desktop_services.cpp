// The desktop's outside services.
#include "app/desktop/desktop_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/json.h"

// Starts helper programs, appends analytics events to a file and keeps reminders that survive a
// restart. The argument builders turn a link or a reminder into a word list, which Spawner::spawn
// passes on as it is. A started child stays in children_ until reap() or wait_all() collects it
// and runs its callback, so somebody has to call reap() regularly. Reminders are read once, in the
// constructor; after that send(), cancel() and tick() change the list in memory and write the
// whole of it back. Being due is decided only in tick(), which hands one reminder to the show
// callback.
extern char** environ;

namespace desktop {

namespace {

// Only s is folded to lower case, so prefix must be given in lower case. A string shorter than the
// prefix does not match. The cast is needed because tolower is undefined for negative char values.
bool starts_with_nocase(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// 1,048,576 bytes. The size is checked before an event is appended, so a file can pass this by the
// line that crossed it.
constexpr long kAnalyticsRotateBytes = 1L << 20;

}  // namespace

std::optional<Argv> open_url_argv(const std::string& url) {
  const std::size_t after = starts_with_nocase(url, "https://") ? 8 : starts_with_nocase(url, "http://") ? 7 : 0;
  if (after == 0 || url.size() == after || url.size() > 4096) return std::nullopt;
  // A link is one word of printable ASCII; anything else is not something the game meant to open.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return std::nullopt;
  return Argv{"xdg-open", url};
}

Argv notify_argv(const std::string& app_name, const std::string& title, const std::string& body, int importance) {
  // Critical notices stay on screen until dismissed; a reminder is never one.
  const char* urgency = importance <= 2 ? "--urgency=low" : "--urgency=normal";
  // The notification needs a summary, so an empty title is replaced by the application's name.
  return {"notify-send", "--app-name=" + app_name, urgency, "--", title.empty() ? app_name : title, body};
}

// ---- programs ----

Spawner::~Spawner() { reap(); }

// True means only that the child was started. Whether it succeeded is known later, when reap() or
// wait_all() passes the result to exited.
bool Spawner::spawn(const Argv& argv, Exited exited) {
  if (argv.empty()) return false;
  // These pointers refer to argv's own strings, so argv must stay unchanged until posix_spawnp has
  // returned. The list must end with a null pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  if (posix_spawn_file_actions_init(&files) != 0) return false;
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno, and pid means something only when
  // it is 0.
  const int err = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (err != 0) return false;
  children_.emplace(pid, std::move(exited));
  return true;
}

// Never blocks: with WNOHANG, waitpid returns 0 for a child that is still running, and that child
// is left for the next call.
void Spawner::reap() {
  for (auto it = children_.begin(); it != children_.end();) {
    int status = 0;
    const pid_t r = ::waitpid(it->first, &status, WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    // The entry leaves the map before its callback runs, so a callback may spawn another program:
    // inserting into a map does not invalidate the iterator held here.
    Exited exited = std::move(it->second);
    it = children_.erase(it);
    // Success is a normal exit with code 0. A child ended by a signal, or one that waitpid cannot
    // report on, counts as failed.
    if (exited) exited(r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

void Spawner::wait_all() {
  for (auto& [pid, exited] : children_) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, 0);
    if (exited) exited(r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  children_.clear();
}

// Looks for a bare program name only; one with a slash is a path and is refused.
bool Spawner::on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string::npos) return false;
  std::string dirs(path);
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string file = dirs.substr(at, end - at);
    at = end + 1;
    // An empty entry traditionally means the current folder. It is skipped, so with
    // PATH=":/usr/bin" only /usr/bin is searched.
    if (file.empty()) continue;
    file += '/';
    file += program;
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// ---- analytics ----

void FileAnalytics::log_event(const std::string& name) {
  struct stat st {};
  // The rename replaces an earlier ".1", so at most one old file is kept beside the current one.
  if (::stat(path_.c_str(), &st) == 0 && st.st_size > kAnalyticsRotateBytes)
    std::rename(path_.c_str(), (path_ + ".1").c_str());
  FILE* f = std::fopen(path_.c_str(), "a");
  if (!f) return;
  const std::time_t t = now_();
  std::tm tm{};
  char when[32] = "?";
  // The time is written in UTC; if it cannot be broken down, the field stays "?" and the event is
  // still logged.
  if (gmtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // A name is one field of one line: a line break in it must not start a forged event.
  std::string clean = name;
  // "a\nb" is written as "a_b". Bytes from 0x80 up pass unchanged, so UTF-8 names stay intact.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  std::fprintf(f, "%s %s\n", when, clean.c_str());
  std::fclose(f);
}

// ---- device services ----

void DesktopDeviceServices::request_review() { log_.write("review: there is no store review on the desktop"); }

void DesktopDeviceServices::open_url(const std::string& url) {
  const auto argv = open_url_argv(url);
  if (!argv) {
    log_.write("open_url: only http and https links open");
    return;
  }
  // No callback is passed, so only a failure to start is logged, not one that xdg-open reports
  // when it exits.
  if (!spawner_.spawn(*argv)) log_.write("open_url: xdg-open could not be started");
}

void DesktopDeviceServices::share(const std::string& text) {
  if (!set_clipboard) {
    log_.write("share: no clipboard");
    return;
  }
  set_clipboard(text);
  log_.write("share: copied to the clipboard");
}

// ---- reminders ----

FileNotifications::FileNotifications(eng::Storage& storage, std::string path, std::function<std::time_t()> now,
                                     eng::Log& log, Show show)
    : storage_(storage), path_(std::move(path)), now_(std::move(now)), log_(log), show_(std::move(show)) {
  load();
}

// The first match is enough: send() and load() both remove an older entry with the same id before
// adding one.
eng::LocalNotifications::Status FileNotifications::status(int id) const {
  for (const Reminder& r : reminders_)
    if (r.n.id == id) return r.delivered ? Status::Delivered : Status::Scheduled;
  return Status::Unknown;
}

// The file is written only when something was removed, so cancelling an unknown id costs no write.
void FileNotifications::cancel(int id) {
  const auto before = reminders_.size();
  reminders_.erase(
      std::remove_if(reminders_.begin(), reminders_.end(), [id](const Reminder& r) { return r.n.id == id; }),
      reminders_.end());
  if (reminders_.size() != before) save();
}

// Sending an id again replaces its reminder and makes it undelivered once more. Nothing is shown
// here, not even a reminder without a fire time; that waits for the next tick().
void FileNotifications::send(const eng::Notification& n, const std::string& channel) {
  reminders_.erase(
      std::remove_if(reminders_.begin(), reminders_.end(), [&](const Reminder& r) { return r.n.id == n.id; }),
      reminders_.end());
  reminders_.push_back({n, channel, false});
  save();
}

// Runs every frame, so it returns before any file work when nothing is due. A reminder without a
// fire time is due at once.
void FileNotifications::tick() {
  const std::time_t now = now_();
  std::vector<Reminder*> due;
  for (Reminder& r : reminders_)
    if (!r.delivered && (!r.n.has_fire_time || r.n.fire_time <= now)) due.push_back(&r);
  if (due.empty()) return;
  // Several due at once (a start after days away): one notice stands for them all, not a stack of the same
  // text. Each of them counts as delivered.
  Reminder* newest = due.front();
  // With fire times 100, 300 and 200 the one at 300 is shown; on a tie the earlier in the list
  // stays.
  for (Reminder* r : due)
    if (r->n.fire_time > newest->n.fire_time) newest = r;
  auto channel = channels_.find(newest->channel);
  // A channel that was not registered counts as importance 3, which notify_argv maps to normal
  // urgency.
  const int importance = channel == channels_.end() ? 3 : channel->second.importance;
  if (importance <= 0) {
    // A channel of importance "none" shows nothing: its reminders go without having been delivered.
    log_.write("reminders: channel " + newest->channel + " shows nothing; its due reminders are dropped");
    // The ids are copied first because due points into reminders_, and cancel() erases from that
    // vector.
    std::vector<int> ids;
    ids.reserve(due.size());
    for (const Reminder* r : due) ids.push_back(r->n.id);
    for (int id : ids) cancel(id);
    return;
  } else {
    for (Reminder* r : due) r->delivered = true;
    // newest points into reminders_, so the callback must not call send() or cancel() while it
    // still uses the reminder.
    if (show_) show_(*newest, importance);
  }
  save();
}

void FileNotifications::load() {
  const auto bytes = storage_.read(path_);
  if (!bytes) return;
  const auto doc = eng::json::Value::parse(std::string(bytes->begin(), bytes->end()));
  const eng::json::Value* list = doc && doc->is_object() ? doc->find("reminders") : nullptr;
  if (!list || !list->is_array()) {
    log_.write("reminders: " + path_ + " is not a reminder list; starting without reminders");
    return;
  }
  constexpr auto kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();
  for (const eng::json::Value& e : list->items()) {
    const eng::json::Value* id = e.is_object() ? e.find("id") : nullptr;
    // Limiting the id to int's range here is what makes the narrowing cast below lossless.
    const auto id_value = id ? id->as_integer(kIntMin, kIntMax) : std::nullopt;
    if (!id_value) continue;  // an entry without its id cannot be asked about or cancelled
    Reminder r;
    r.n.id = static_cast<int>(*id_value);
    r.channel = e.string_at("channel");
    r.n.title = e.string_at("title");
    r.n.body = e.string_at("body");
    r.n.small_icon = e.string_at("small_icon");
    r.n.large_icon = e.string_at("large_icon");
    if (const auto* a = e.find("auto_cancel")) r.n.auto_cancel = a->as_bool();
    if (const auto* d = e.find("delivered")) r.delivered = d->as_bool();
    // save() writes null for a reminder without a fire time, and an absent field is read the same
    // way. A time that is negative or not an integer drops the entry, since without a time it
    // would fire at once.
    if (const auto* f = e.find("fire_time"); f && !f->is_null()) {
      const auto t = f->as_integer(0, std::numeric_limits<std::int64_t>::max() / 2);
      if (!t) continue;
      r.n.has_fire_time = true;
      r.n.fire_time = static_cast<std::time_t>(*t);
    }
    // If the file repeats an id, the last entry wins, which keeps ids unique in the list.
    reminders_.erase(
        std::remove_if(reminders_.begin(), reminders_.end(), [&](const Reminder& o) { return o.n.id == r.n.id; }),
        reminders_.end());
    reminders_.push_back(std::move(r));
  }
}

// Delivered reminders are written too, so status() still answers Delivered after a restart.
void FileNotifications::save() {
  eng::json::Value list = eng::json::Value::array();
  for (const Reminder& r : reminders_) {
    eng::json::Value e = eng::json::Value::object();
    e.set("id", r.n.id);
    e.set("channel", r.channel);
    e.set("title", r.n.title);
    e.set("body", r.n.body);
    e.set("small_icon", r.n.small_icon);
    e.set("large_icon", r.n.large_icon);
    e.set("auto_cancel", r.n.auto_cancel);
    e.set("fire_time",
          r.n.has_fire_time ? eng::json::Value(static_cast<std::int64_t>(r.n.fire_time)) : eng::json::Value(nullptr));
    e.set("delivered", r.delivered);
    list.push(std::move(e));
  }
  eng::json::Value doc = eng::json::Value::object();
  doc.set("reminders", std::move(list));
  const std::string text = doc.dump() + "\n";
  // A failed write is only logged; the list in memory stays in force for this run.
  if (!storage_.write_atomic(path_, std::vector<std::uint8_t>(text.begin(), text.end())))
    log_.write("reminders: " + path_ + " could not be written");
}

}  // namespace desktop
