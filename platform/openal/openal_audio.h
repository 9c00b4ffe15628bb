// Sound through OpenAL for the desktop and web front ends: effects and music from the content folder.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/openal/clip.h"

namespace eng::openal {

// Owns the OpenAL device, context, sources and buffers for its whole life; one per app.
// Clips load lazily from <content_dir>/<clip>.ogg, else <clip>.wav, on first use: an effect at once, a
// source's own clip (the music) in slices over the following update() calls, after which it starts. A clip
// whose file is not there yet (the web page downloads the content while the game runs) is looked for again
// after content_changed(), and a source waiting for it starts then. Without a sound device, or for a clip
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

  // Once a frame: decodes a slice of a waiting clip and starts the sources whose clip is ready.
  void update();
  // Files were added to the content folder: clips that were missing are looked for again.
  void content_changed() { look_again_ = true; }

  // Silences the whole device while the app is in the background, and brings it back.
  void set_paused(bool paused);

  bool has_device() const { return context_ != nullptr; }
  // Whether the source's own clip (not its one-shots) is sounding, and how many effect voices are.
  bool is_playing(int source) const;
  int busy_effect_voices() const;
  // Whether a source has been asked to play a clip that is still missing or being decoded.
  bool is_waiting(int source) const { return waiting_.count(source) != 0; }

  // Frames of a waiting clip decoded per update(): one or two milliseconds of work in a browser, so the
  // music (some 1.6 million frames) starts within half a second of being asked for.
  static constexpr std::size_t kFramesPerUpdate = std::size_t{1} << 16;

 private:
  struct Wanted {
    std::string clip;
    bool loop = false;
  };
  enum class Load { ready, later, never };
  // The clip's buffer in `buffer`: ready; still missing or decoding: later (a source's clip decodes in
  // slices, unless `at_once`); broken: never.
  Load load(std::string_view clip, bool at_once, unsigned& buffer);
  unsigned make_buffer(const std::string& clip, const ClipReader& reader);
  unsigned channel(int source);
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
  // Clips being decoded a slice per update(), and the sources waiting for a clip.
  std::map<std::string, std::unique_ptr<ClipReader>, std::less<>> decoding_;
  std::map<int, Wanted> waiting_;
  bool look_again_ = false;
  std::set<std::string, std::less<>> reported_missing_;
};

}  // namespace eng::openal
