// Audio playback: a backend that the front end provides, and the audio sources of the scene.
#pragma once
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace eng {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // One-shot effect on a source, on top of what it already plays.
  virtual void play_one_shot(int source, std::string_view clip) = 0;
  virtual void play(int source, std::string_view clip, bool loop) = 0;
  virtual void stop(int source) = 0;
};

class AudioSource : public Component {
 public:
  std::string clip;
  bool loop = false;
  float volume = 1;
  void play();
  void stop();
  void play_one_shot(std::string_view clip_name);
  bool is_playing() const { return playing_; }

 private:
  int id() const;
  bool playing_ = false;
};

}  // namespace eng
