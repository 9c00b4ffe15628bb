// The desktop's services for the game: files in the XDG folders, the shipped tables, seeded or system
// randomness, owner-only key files, sound through OpenAL when it is built (else silence), analytics,
// links, the clipboard, reminders, screen captures, and the game backend (HTTP when the configured server
// answers, else the in-process one).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/desktop/desktop_services.h"
#include "app/desktop/options.h"
#include "platform/audio.h"
#include "platform/frame_capture.h"
#include "platform/game_backend.h"
#include "platform/device.h"
#include "platform/headless/headless.h"
#include "platform/http_backend.h"
#include "platform/key_storage.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/storage.h"

namespace desktop {

// Log lines go to standard error when asked for, and are not kept: a session may run for hours.
class StderrLog : public eng::Log {
 public:
  bool echo = false;
  void write(std::string_view line) override;
};

class SilentAudio : public eng::AudioBackend {
 public:
  void play_one_shot(int, std::string_view) override {}
  void play(int, std::string_view, bool) override {}
  void stop(int) override {}
};

// The data folder: $XDG_DATA_HOME/pairfall, else ~/.local/share/pairfall.
std::string default_data_dir();
// The key folder, apart from the data: $XDG_CONFIG_HOME/pairfall/keys, else ~/.config/pairfall/keys.
// With an explicit data folder the keys sit beside it (DIR.keys), as in headless runs.
std::string key_dir_for(const Options& o, const std::string& data_dir);
// The content folder (one holding ui.txt): --content when given; else, beside a binary that was never
// installed, the build's own (build_rel, relative to the binary's folder exe_dir; empty when the build made
// none) or a content/ folder; else the installed one, exe_dir/../share/pairfall. No absolute path of the
// build is kept, so an installed copy finds its content wherever it was unpacked. When no candidate holds the
// content, the first one is named (the renderer then reports it missing).
std::string find_content_dir(const std::string& given, const std::string& exe_dir, const std::string& build_rel);

class DesktopPlatform {
 public:
  DesktopPlatform(const Options& options, const std::string& content_dir,
                  const std::map<std::string, std::string>& shipped_tables);
  ~DesktopPlatform();
  eng::Platform& platform() { return platform_; }
  const std::string& data_dir() const { return data_dir_; }
  // Quiets the sound device while the app is in the background.
  void set_paused(bool paused);
  // Once a frame: the sound decodes a slice of the music and starts what waited for it.
  void update_sound();
  bool has_sound() const { return has_sound_; }
  // Once a frame from the window's loop: due reminders, finished child programs.
  void tick();
  eng::FrameCapture& capture() { return capture_; }
  DesktopDeviceServices& device_services() { return *device_services_; }
  FileNotifications& notifications() { return *notifications_; }
  // "http" or "local": which backend the game got. "http" whenever a server is configured, answering or not.
  const char* backend_kind() const { return server_ ? "http" : "local"; }
  // The configured server, null when none is.
  const eng::ServerLink* server() const { return server_.get(); }
  // Runs when a configured server that had not answered does (at a later tick): the game goes online then.
  std::function<void()> server_answered;
  // While a configured server does not answer, tick() asks it again (ServerLink::poll's pauses).

 private:
  std::string data_dir_;
  std::unique_ptr<eng::AudioBackend> audio_;
  bool has_sound_ = false;
  std::unique_ptr<eng::FileStorage> storage_;
  std::unique_ptr<eng::headless::TextAssetFolder> assets_;
  std::unique_ptr<eng::Random> random_;
  std::unique_ptr<eng::StrongRandom> strong_;
  eng::headless::OfflineWeb web_;
  std::unique_ptr<eng::FileKeyStorage> keys_;
  StderrLog log_;
  eng::Device device_;
  Spawner spawner_;
  std::unique_ptr<FileAnalytics> analytics_;
  std::unique_ptr<DesktopDeviceServices> device_services_;
  std::unique_ptr<FileNotifications> notifications_;
  eng::FrameCapture capture_;
  std::unique_ptr<eng::ServerLink> server_;
  std::unique_ptr<eng::GameBackend> local_backend_;
  bool notify_send_ = false;
  eng::Platform platform_;
};

}  // namespace desktop
