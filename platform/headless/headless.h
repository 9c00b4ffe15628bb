// The headless platform: every service the game needs, without a window or a sound device.
// Tests and pairfall-sim script it; with a seed every random source replays.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/assets.h"
#include "platform/capture.h"
#include "platform/local_backend.h"
#include "platform/notifications.h"
#include "platform/social_login.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/key_storage.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/storage.h"
#include "platform/web_request.h"

namespace eng::headless {

// Records what was played, by clip name.
class RecordingAudio : public AudioBackend {
 public:
  struct Music {
    std::string clip;
    bool playing = false;
    bool loop = false;
    int starts = 0;
  };
  std::vector<std::string> effects;  // every one-shot since the last take
  std::map<int, Music> sources;
  void play_one_shot(int source, std::string_view clip) override;
  void play(int source, std::string_view clip, bool loop) override;
  void stop(int source) override;
  std::vector<std::string> take_effects();
};

// Shipped text assets, with an optional folder whose NAME.csv files take their place.
class TextAssetFolder : public TextAssets {
 public:
  TextAssetFolder(const std::map<std::string, std::string>& shipped, std::string override_dir);
  std::optional<std::string> load(std::string_view name) const override;

 private:
  const std::map<std::string, std::string>& shipped_;
  std::string override_dir_;
};

// No network: every request completes with an error at the next frame.
class OfflineWeb : public WebRequest {
 public:
  void get(const std::string& url, std::function<void(std::string, std::string)> done) override;
  void pump() override;

 private:
  std::vector<std::function<void(std::string, std::string)>> pending_;
};

// Rewarded videos that a script ends: a load succeeds at the next frame while the device is reachable, and
// a shown video stays on screen until finish() says whether it was watched to its reward.
class ScriptedVideos : public RewardedVideo {
 public:
  explicit ScriptedVideos(const Device& device) : device_(device) {}
  void set_events(Events events) override { events_ = std::move(events); }
  void load() override { load_asked_ = true; }
  bool is_loaded() const override { return loaded_; }
  void show() override;
  bool showing() const override { return showing_; }
  void pump() override;
  // Ends the video on screen; false when none is showing.
  bool finish(bool rewarded);
  int loads_asked = 0;
  int shown = 0;

 private:
  const Device& device_;
  Events events_;
  bool load_asked_ = false, loaded_ = false, showing_ = false;
  std::vector<std::function<void()>> queued_;
};

// Keeps what the game asked of the analytics client and the device, in order.
class RecordingServices : public Analytics, public DeviceServices {
 public:
  std::vector<std::string> events;    // analytics events since the last take; the login event as "(login)"
  std::vector<std::string> requests;  // review, url, share and vibrate requests, as text
  void log_event(const std::string& name) override { events.push_back(name); }
  void log_login() override { events.emplace_back("(login)"); }
  void request_review() override { requests.emplace_back("review"); }
  void open_url(const std::string& url) override { requests.push_back("url " + url); }
  void share(const std::string& text) override { requests.push_back("share " + text); }
  void vibrate(int milliseconds) override { requests.push_back("vibrate " + std::to_string(milliseconds)); }
  std::vector<std::string> take_events();
};

// A social login that a script answers: a login waits for finish(); the profile reply carries the name and
// e-mail it was given.
class ScriptedLogin : public SocialLogin {
 public:
  void init(std::function<void()> on_done, std::function<void(bool)> on_visibility) override;
  bool is_initialized() const override { return initialized_; }
  void activate_app() override { activations += 1; }
  void login(const std::vector<std::string>& permissions, std::function<void(bool)> result) override;
  bool is_logged_in() const override { return logged_in_; }
  void request(const std::string& path, std::function<void(bool, std::map<std::string, std::string>)> result) override;
  void logout() override { logged_in_ = false; }
  void pump() override;
  bool waiting() const { return static_cast<bool>(pending_); }
  // Ends the login on screen: with a name and an e-mail it succeeds, without it is cancelled.
  bool finish(bool ok, const std::string& name = "", const std::string& mail = "");
  int activations = 0;
  std::vector<std::string> permissions_asked;

 private:
  bool initialized_ = false, logged_in_ = false;
  std::string name_, mail_;
  std::function<void(bool)> pending_, on_visibility_;
  std::vector<std::function<void()>> queued_;
};

// Notifications kept in a list; one whose fire time has passed counts as delivered.
class RecordingNotifications : public LocalNotifications {
 public:
  explicit RecordingNotifications(const Device& device) : device_(device) {}
  void register_channel(const NotificationChannel& channel) override { channels.push_back(channel); }
  Status status(int id) const override;
  void cancel(int id) override;
  void send(const Notification& n, const std::string& channel) override;
  std::vector<NotificationChannel> channels;
  std::vector<std::pair<Notification, std::string>> pending;  // with their channel, in send order
  bool available = true;
  // The permission as a browser's: unasked until ask_permission(), which counts the prompts shown.
  bool permission_needed = false;
  int prompts = 0;
  bool permission_unasked() const override { return permission_needed && prompts == 0; }
  void ask_permission() override { ++prompts; }

 private:
  const Device& device_;
};

// No screen to read: a capture is a flat picture of the requested size, handed back at the next pump; a size
// no capture can be made at fails there instead.
class FlatCapture : public ScreenCapture {
 public:
  void capture(int width, int height, Done done) override;
  void pump() override;
  bool fail_next = false;

 private:
  std::vector<std::pair<RgbImage, Done>> queued_;
  std::vector<std::pair<std::string, Done>> refused_;
};

struct Options {
  std::string data_dir = "pairfall-data";
  std::optional<std::uint64_t> seed;
  std::string language = "English";
  std::vector<std::string> languages;  // the system's preferred ones (Device::languages)
  bool language_chosen = false;        // named on the command line: wins over a saved choice
  bool online = false;
  std::string tables_dir;
  int screen_width = 1080;
  int screen_height = 1920;
  bool echo_log = false;
};

class HeadlessPlatform {
 public:
  HeadlessPlatform(const Options& options, const std::map<std::string, std::string>& shipped_assets);
  Platform& platform() { return platform_; }
  RecordingAudio& audio() { return audio_; }
  MemoryLog& log() { return log_; }
  Device& device() { return device_; }
  ScriptedVideos& videos() { return videos_; }
  RecordingServices& services() { return services_; }
  ScriptedLogin& login() { return login_; }
  LocalBackend& backend() { return backend_; }
  RecordingNotifications& notifications() { return notifications_; }
  FlatCapture& capture() { return capture_; }
  FileStorage& storage() { return storage_; }
  const Options& options() const { return options_; }

 private:
  Options options_;
  RecordingAudio audio_;
  FileStorage storage_;
  TextAssetFolder assets_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<StrongRandom> strong_;
  OfflineWeb web_;
  std::unique_ptr<FileKeyStorage> keys_;
  MemoryLog log_;
  Device device_;
  ScriptedVideos videos_{device_};
  RecordingServices services_;
  ScriptedLogin login_;
  LocalBackend backend_{device_};
  RecordingNotifications notifications_{device_};
  FlatCapture capture_;
  Platform platform_;
};

}  // namespace eng::headless
