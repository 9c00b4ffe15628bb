// The outside services a screen can reach in one call: the ad network's rewarded videos, analytics events,
// and the device's review prompt, store page, share sheet and vibration. Events of a client are handed to
// the main loop at the start of a frame (pump), never delivered from inside a call into it.
#pragma once
#include <functional>
#include <string>

namespace eng {

// The shared rewarded-video instance of an ad network.
class RewardedVideo {
 public:
  struct Events {
    std::function<void()> rewarded;  // the viewer earned the reward; "closed" follows
    std::function<void()> closed;    // the video left the screen, with or without the reward
  };
  virtual ~RewardedVideo() = default;
  virtual void set_events(Events events) = 0;
  // Asks for a video; a load that fails leaves is_loaded() false.
  virtual void load() = 0;
  virtual bool is_loaded() const = 0;
  // Shows the loaded video; without one it does nothing.
  virtual void show() = 0;
  virtual bool showing() const = 0;
  virtual void pump() {}
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void log_event(const std::string& name) = 0;
  // The client's own predefined login event.
  virtual void log_login() = 0;
};

// The platform's own small services.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;
  // Asks for the in-app review flow; whether it shows is the platform's decision.
  virtual void request_review() = 0;
  virtual void open_url(const std::string& url) = 0;
  virtual void share(const std::string& text) = 0;
  // milliseconds; a negative value asks for the device's default vibration.
  virtual void vibrate(int milliseconds) = 0;
};

}  // namespace eng
