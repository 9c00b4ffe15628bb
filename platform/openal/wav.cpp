// RIFF/WAVE parsing: walks the chunks, so extra chunks (LIST, fact, ...) in any order are skipped.
#include "platform/openal/wav.h"

#include <cstring>

namespace eng::openal {

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// come first because p[3] << 24 on a plain int could overflow. The caller must already know that
// four bytes are there.
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kExtensible = 0xFFFE;

}  // namespace

WavError parse_wav(const std::uint8_t* bytes, std::size_t size, WavSound& out) {
  if (size < 12) return WavError::truncated;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return WavError::not_riff;

  const std::uint8_t* fmt = nullptr;
  std::size_t fmt_size = 0;
  const std::uint8_t* data = nullptr;
  std::size_t data_size = 0;
  std::size_t at = 12;
  while (at < size) {
    // Fewer than 8 bytes cannot hold an id and a length, so stray bytes after the last chunk
    // refuse the whole file.
    if (size - at < 8) return WavError::truncated;
    const std::uint8_t* id = bytes + at;
    const std::size_t len = u32(bytes + at + 4);
    at += 8;
    if (len > size - at) return WavError::truncated;
    // The first chunk of each kind counts and later ones are skipped.
    if (std::memcmp(id, "fmt ", 4) == 0 && !fmt) {
      fmt = bytes + at;
      fmt_size = len;
    } else if (std::memcmp(id, "data", 4) == 0 && !data) {
      data = bytes + at;
      data_size = len;
    }
    // Chunks are padded to an even length; a missing pad byte at the very end is harmless.
    at += len + (len & 1);
  }

  if (!fmt) return WavError::no_format;
  if (fmt_size < 16) return WavError::truncated;
  std::uint16_t tag = u16(fmt);
  if (tag == kExtensible) {
    // The sub-format GUID starts with the plain format tag.
    if (fmt_size < 40) return WavError::truncated;
    tag = u16(fmt + 24);
  }
  const int channels = u16(fmt + 2);
  const std::uint32_t rate = u32(fmt + 4);
  const int align = u16(fmt + 12);
  const int bits = u16(fmt + 14);
  // The align test also keeps the modulo below from dividing by zero: 16-bit stereo must state 2 *
  // 16 / 8 = 4.
  if (tag != kPcm || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || rate > 384000 ||
      align != channels * bits / 8)
    return WavError::unsupported;

  if (!data) return WavError::no_data;
  // Drops a partial last frame: 10 bytes at align 4 keep 8.
  const std::size_t whole = data_size - data_size % static_cast<std::size_t>(align);
  if (whole == 0) return WavError::no_data;

  // Written only once every check has passed, so a failed parse leaves out unchanged.
  out.channels = channels;
  out.bits = bits;
  out.sample_rate = static_cast<int>(rate);
  out.pcm.assign(data, data + whole);
  return WavError::none;
}

}  // namespace eng::openal
