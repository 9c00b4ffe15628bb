// Sound files as PCM for OpenAL, independent of any sound device: WAV is read whole, Ogg Vorbis is decoded
// a slice at a time, so that a long piece (the music) never holds up a frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/openal/wav.h"

namespace eng::openal {

class ClipReader {
 public:
  // The file's bytes; `vorbis` picks the Ogg Vorbis decoder, else they are read as WAV at once.
  ClipReader(std::vector<std::uint8_t> bytes, bool vorbis);
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // Decodes up to `frames` more frames (a frame is one sample of every channel); returns done().
  bool step(std::size_t frames);
  bool done() const { return done_; }
  // Done without a single frame, or not a file of its kind; error() says why.
  bool failed() const { return done_ && !error_.empty(); }
  const std::string& error() const { return error_; }
  // The samples so far: 16-bit native-endian for Vorbis, as the file has them for WAV.
  const WavSound& sound() const { return sound_; }

 private:
  std::vector<std::uint8_t> bytes_;  // the decoder reads from here until it is closed
  void* vorbis_ = nullptr;           // stb_vorbis*
  WavSound sound_;
  bool done_ = false;
  std::string error_;
};

}  // namespace eng::openal
