// The device's local-notification service: channels, the status of a notification by id, cancel, send.
#pragma once
#include <ctime>
#include <string>

namespace eng {

struct NotificationChannel {
  std::string id, name, description;
  int importance = 3;  // 0 none, 2 low, 3 default, 4 high
};

struct Notification {
  int id = 0;
  std::string title, body, small_icon, large_icon;
  bool auto_cancel = false;
  bool has_fire_time = false;
  std::time_t fire_time = 0;  // seconds since the epoch
};

class LocalNotifications {
 public:
  enum class Status { Unavailable, Unknown, Scheduled, Delivered };
  virtual ~LocalNotifications() = default;
  virtual void register_channel(const NotificationChannel& channel) = 0;
  virtual Status status(int id) const = 0;
  virtual void cancel(int id) = 0;
  // Replaces a pending notification of the same id.
  virtual void send(const Notification& n, const std::string& channel) = 0;
  // The system has not yet asked the player whether the game may notify (a browser's permission); asking
  // would show its prompt. A device that needs no permission, or has its answer, says false.
  virtual bool permission_unasked() const { return false; }
  // Shows the system's prompt; the answer comes later, in status().
  virtual void ask_permission() {}
};

}  // namespace eng
