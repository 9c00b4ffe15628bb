// WAV through parse_wav, Ogg Vorbis through stb_vorbis's pull decoder.
#include "platform/openal/clip.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

#include <algorithm>
#include <cstring>

namespace eng::openal {

namespace {

const char* wav_error(WavError e) {
  switch (e) {
    case WavError::none: return "";
    case WavError::not_riff: return "not a WAV file";
    case WavError::truncated: return "truncated";
    case WavError::no_format: return "no format chunk";
    case WavError::unsupported: return "not 8/16-bit PCM";
    case WavError::no_data: return "no samples";
  }
  return "?";
}

stb_vorbis* as_vorbis(void* p) { return static_cast<stb_vorbis*>(p); }

}  // namespace

ClipReader::ClipReader(std::vector<std::uint8_t> bytes, bool vorbis) : bytes_(std::move(bytes)) {
  if (!vorbis) {
    // WAV is finished inside the constructor, so step() returns at once and the file's bytes can
    // go.
    if (const WavError e = parse_wav(bytes_.data(), bytes_.size(), sound_); e != WavError::none) error_ = wav_error(e);
    done_ = true;
    bytes_.clear();
    return;
  }
  int err = 0;
  // The decoder takes its length as an int, so the size is checked before the cast below can
  // change it.
  if (bytes_.size() > static_cast<std::size_t>(INT32_MAX)) {
    error_ = "too large";
    done_ = true;
    return;
  }
  vorbis_ = stb_vorbis_open_memory(bytes_.data(), static_cast<int>(bytes_.size()), &err, nullptr);
  if (!vorbis_) {
    error_ = "not an Ogg Vorbis file";
    done_ = true;
    return;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(as_vorbis(vorbis_));
  // step() has buffer room for two channels at most. The decoder stays open on this path and the
  // destructor closes it.
  if (info.channels < 1 || info.channels > 2) {
    error_ = "not mono or stereo";
    done_ = true;
    return;
  }
  sound_.channels = info.channels;
  sound_.bits = 16;
  sound_.sample_rate = static_cast<int>(info.sample_rate);
  // The length from the last page's granule position, when the file is whole: one allocation.
  const unsigned length = stb_vorbis_stream_length_in_samples(as_vorbis(vorbis_));
  // Two bytes per sample: 22050 mono frames reserve 44100 bytes. A zero or huge length only skips
  // the reservation, and step() then grows the vector as it goes.
  if (length > 0 && length < (1u << 28)) sound_.pcm.reserve(std::size_t{length} * 2 * std::size_t(info.channels));
}

ClipReader::~ClipReader() {
  if (vorbis_) stb_vorbis_close(as_vorbis(vorbis_));
}

bool ClipReader::step(std::size_t frames) {
  if (done_) return true;
  constexpr std::size_t kSlice = 4096;
  std::int16_t buffer[kSlice * 2];
  const auto channels = static_cast<std::size_t>(sound_.channels);
  while (frames > 0) {
    const std::size_t want = std::min(frames, kSlice);
    // The last argument counts shorts over all channels, but the result counts frames: 1000 stereo
    // frames ask for 2000 shorts and return at most 1000.
    const int got = stb_vorbis_get_samples_short_interleaved(as_vorbis(vorbis_), sound_.channels, buffer,
                                                             static_cast<int>(want * channels));
    // Only an empty read ends the clip, so a call whose frames run out exactly at the last sample
    // still returns false and the next one finishes.
    if (got <= 0) {
      done_ = true;
      break;
    }
    const auto n = static_cast<std::size_t>(got) * channels * sizeof(std::int16_t);
    const std::size_t at = sound_.pcm.size();
    sound_.pcm.resize(at + n);
    std::memcpy(sound_.pcm.data() + at, buffer, n);
    frames -= std::min(frames, static_cast<std::size_t>(got));
  }
  if (done_) {
    // Close before releasing bytes_, which the decoder reads from; the null pointer then keeps the
    // destructor from closing it twice.
    stb_vorbis_close(as_vorbis(vorbis_));
    vorbis_ = nullptr;
    bytes_ = {};
    if (sound_.pcm.empty()) error_ = "no samples";
  }
  return done_;
}

}  // namespace eng::openal
