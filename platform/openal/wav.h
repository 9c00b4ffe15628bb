// Reading the PCM WAV files the content step writes, independent of any sound device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::openal {

enum class WavError {
  none,
  not_riff,     // not a RIFF/WAVE file at all
  truncated,    // a header or chunk runs past the end of the file
  no_format,    // no fmt chunk
  unsupported,  // not integer PCM with 1-2 channels of 8 or 16 bits
  no_data,      // no data chunk, or one without a single whole frame
};

struct WavSound {
  int channels = 0;
  int bits = 0;
  int sample_rate = 0;
  std::vector<std::uint8_t> pcm;  // whole frames only, little-endian as in the file
};

WavError parse_wav(const std::uint8_t* bytes, std::size_t size, WavSound& out);

}  // namespace eng::openal
