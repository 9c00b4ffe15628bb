// The headless platform: every service the game needs, without a window or a sound device.
// Tests and pairfall-sim script it; with a seed every random source replays.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets.h"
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

struct Options {
  std::string data_dir = "pairfall-data";
  std::optional<std::uint64_t> seed;
  std::string language = "English";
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
  Platform platform_;
};

}  // namespace eng::headless
