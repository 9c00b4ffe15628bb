// The desktop's outside services: analytics in a log file, links through xdg-open, sharing to the
// clipboard, and reminders kept in a file and shown by the desktop's notification service when they are due.
// Programs are started without a shell, from an argument list.
#pragma once
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/storage.h"

namespace desktop {

using Argv = std::vector<std::string>;

// xdg-open's arguments for an http or https link; nothing for any other (file:, javascript:, an option).
std::optional<Argv> open_url_argv(const std::string& url);
// notify-send's arguments for a reminder; the texts follow "--", so one that starts with '-' stays text.
Argv notify_argv(const std::string& app_name, const std::string& title, const std::string& body, int importance);

// Starts programs from PATH with execvp-style arguments, their input and output on /dev/null, and collects
// them when they end.
class Spawner {
 public:
  using Exited = std::function<void(bool succeeded)>;
  ~Spawner();
  // False when the program could not be started; exited runs from reap() once it has ended.
  bool spawn(const Argv& argv, Exited exited = {});
  void reap();
  // Waits for every child (tests).
  void wait_all();
  static bool on_path(const std::string& program);

 private:
  std::map<pid_t, Exited> children_;
};

// One line per event, "time name", appended to a file that is rotated past a megabyte.
class FileAnalytics : public eng::Analytics {
 public:
  FileAnalytics(std::string path, std::function<std::time_t()> now) : path_(std::move(path)), now_(std::move(now)) {}
  void log_event(const std::string& name) override;
  void log_login() override { log_event("(login)"); }

 private:
  std::string path_;
  std::function<std::time_t()> now_;
};

class DesktopDeviceServices : public eng::DeviceServices {
 public:
  DesktopDeviceServices(Spawner& spawner, eng::Log& log) : spawner_(spawner), log_(log) {}
  void request_review() override;
  void open_url(const std::string& url) override;
  void share(const std::string& text) override;
  void vibrate(int) override {}
  // Set by the window once it exists.
  std::function<void(const std::string&)> set_clipboard;

 private:
  Spawner& spawner_;
  eng::Log& log_;
};

// Reminders with their channel and fire time, kept in a JSON file across runs. A reminder whose time has
// come is handed to show() by tick() (the window's loop calls it), and from then on reports Delivered.
class FileNotifications : public eng::LocalNotifications {
 public:
  struct Reminder {
    eng::Notification n;
    std::string channel;
    bool delivered = false;
  };
  // show(reminder, importance of its channel) presents it; the file is read here.
  using Show = std::function<void(const Reminder&, int importance)>;
  FileNotifications(eng::Storage& storage, std::string path, std::function<std::time_t()> now, eng::Log& log,
                    Show show);

  void register_channel(const eng::NotificationChannel& channel) override { channels_[channel.id] = channel; }
  Status status(int id) const override;
  void cancel(int id) override;
  void send(const eng::Notification& n, const std::string& channel) override;
  // Shows what is due.
  void tick();
  const std::vector<Reminder>& reminders() const { return reminders_; }

 private:
  void load();
  void save();

  eng::Storage& storage_;
  std::string path_;
  std::function<std::time_t()> now_;
  eng::Log& log_;
  Show show_;
  std::map<std::string, eng::NotificationChannel> channels_;
  std::vector<Reminder> reminders_;
};

}  // namespace desktop
