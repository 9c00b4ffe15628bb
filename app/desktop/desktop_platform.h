// The desktop's services for the game: files in the XDG folders, the shipped tables, seeded or system
// randomness, owner-only key files, and sound through OpenAL when it is built (else silence).
#pragma once
#include <map>
#include <memory>
#include <string>

#include "app/desktop/options.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/headless/headless.h"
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
  eng::Platform platform_;
};

}  // namespace desktop
