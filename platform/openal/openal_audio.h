// Sound through OpenAL for the desktop and web front ends: effects and music from the content folder.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace eng::openal {

// Owns the OpenAL device, context, sources and buffers for its whole life; one per app.
// Clips load lazily from <content_dir>/<clip>.wav on first use. Without a sound device, or for a clip
// that does not load, every call does nothing.
class OpenALAudio : public AudioBackend {
 public:
  explicit OpenALAudio(std::string content_dir, int effect_voices = 8);
  ~OpenALAudio() override;
  OpenALAudio(const OpenALAudio&) = delete;
  OpenALAudio& operator=(const OpenALAudio&) = delete;

  void play_one_shot(int source, std::string_view clip) override;
  void play(int source, std::string_view clip, bool loop) override;
  void stop(int source) override;

  // Silences the whole device while the app is in the background, and brings it back.
  void set_paused(bool paused);

  bool has_device() const { return context_ != nullptr; }
  // Whether the source's own clip (not its one-shots) is sounding, and how many effect voices are.
  bool is_playing(int source) const;
  int busy_effect_voices() const;

 private:
  unsigned buffer_for(std::string_view clip);
  unsigned free_voice();

  std::string content_dir_;
  void* device_ = nullptr;        // ALCdevice*
  void* context_ = nullptr;       // ALCcontext*
  void* pause_device_ = nullptr;  // ALC_SOFT_pause_device's two functions, where the device has them
  void* resume_device_ = nullptr;
  // Shared by every source's one-shots, so overlapping effects all sound.
  std::vector<unsigned> voices_;
  std::vector<std::uint64_t> voice_started_;
  std::uint64_t starts_ = 0;
  // One dedicated voice per scene audio source that plays clips itself (the music).
  std::map<int, unsigned> channels_;
  // Clip name -> buffer; 0 records a clip that failed to load, so it is not read again.
  std::map<std::string, unsigned, std::less<>> buffers_;
};

}  // namespace eng::openal
