// Sound: reading WAV files (the content step's and broken ones), decoding Ogg Vorbis in slices, and the voice
// pool, the waiting sources and the late files on a silent device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/openal/clip.h"
#include "platform/openal/openal_audio.h"
#include "platform/openal/wav.h"

namespace {

using eng::openal::ClipReader;

using eng::openal::parse_wav;
using eng::openal::WavError;
using eng::openal::WavSound;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}
void chunk(Bytes& b, const char* id, const Bytes& body) {
  b.insert(b.end(), id, id + 4);
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
Bytes fmt_body(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
  Bytes f;
  put16(f, tag);
  put16(f, channels);
  put32(f, rate);
  put32(f, rate * channels * bits / 8);
  put16(f, channels * bits / 8);
  put16(f, bits);
  return f;
}
Bytes extensible_body(unsigned sub_tag, unsigned channels, unsigned bits) {
  Bytes f = fmt_body(0xFFFE, channels, 44100, bits);
  put16(f, 22);    // extension size
  put16(f, bits);  // valid bits
  put32(f, 0);     // channel mask
  put16(f, sub_tag);
  const std::uint8_t guid_tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  f.insert(f.end(), guid_tail, guid_tail + 14);
  return f;
}
Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (auto& [id, c] : chunks) chunk(body, id, c);
  Bytes out = {'R', 'I', 'F', 'F'};
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes samples(std::size_t n) {
  Bytes s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return s;
}

TEST(Wav, ReadsTheContentStepsMonoSixteenBitFile) {
  const Bytes pcm = samples(10);
  const Bytes file = riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", pcm}});
  WavSound s;
  ASSERT_EQ(parse_wav(file.data(), file.size(), s), WavError::none);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.sample_rate, 44100);
  EXPECT_EQ(s.pcm, pcm);
}

TEST(Wav, SkipsOtherChunksAndKeepsWholeFramesOnly) {
  // An odd-sized LIST chunk (with its pad byte) before fmt, a fact chunk between, and stereo 16-bit data
  // with a stray trailing byte: 3 frames of 4 bytes survive.
  const Bytes pcm = samples(13);
  const Bytes file =
      riff({{"LIST", samples(5)}, {"fmt ", fmt_body(1, 2, 22050, 16)}, {"fact", samples(4)}, {"data", pcm}});
  WavSound s;
  ASSERT_EQ(parse_wav(file.data(), file.size(), s), WavError::none);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.sample_rate, 22050);
  EXPECT_EQ(s.pcm, Bytes(pcm.begin(), pcm.begin() + 12));
}

TEST(Wav, AcceptsExtensiblePcmAndEightBit) {
  WavSound s;
  const Bytes ext = riff({{"fmt ", extensible_body(1, 2, 16)}, {"data", samples(8)}});
  EXPECT_EQ(parse_wav(ext.data(), ext.size(), s), WavError::none);
  EXPECT_EQ(s.bits, 16);
  const Bytes eight = riff({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", samples(3)}});
  EXPECT_EQ(parse_wav(eight.data(), eight.size(), s), WavError::none);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.pcm.size(), 3u);
}

TEST(Wav, RejectsBrokenFilesByKind) {
  const Bytes good = riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", samples(100)}});
  Bytes wrong_tag = good;
  wrong_tag[8] = 'X';
  Bytes oversized_data = good;  // the data chunk claims more bytes than the file has
  oversized_data[40] = 0xff;
  Bytes bad_align = fmt_body(1, 2, 44100, 16);
  bad_align[12] = 3;
  Bytes short_fmt = fmt_body(1, 1, 44100, 16);
  short_fmt.resize(14);
  struct Case {
    const char* name;
    Bytes file;
    WavError want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, WavError::truncated},
      {"cut inside the RIFF header", Bytes(good.begin(), good.begin() + 10), WavError::truncated},
      {"cut inside the fmt chunk", Bytes(good.begin(), good.begin() + 30), WavError::truncated},
      {"cut inside a chunk header", Bytes(good.begin(), good.begin() + 40), WavError::truncated},
      {"cut inside the data", Bytes(good.begin(), good.end() - 1), WavError::truncated},
      {"data size past the end", oversized_data, WavError::truncated},
      {"fmt chunk too short", riff({{"fmt ", short_fmt}, {"data", samples(4)}}), WavError::truncated},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, WavError::not_riff},
      {"RIFF but not WAVE", wrong_tag, WavError::not_riff},
      {"no fmt", riff({{"data", samples(4)}}), WavError::no_format},
      {"float samples", riff({{"fmt ", fmt_body(3, 1, 44100, 32)}, {"data", samples(8)}}), WavError::unsupported},
      {"24-bit", riff({{"fmt ", fmt_body(1, 1, 44100, 24)}, {"data", samples(9)}}), WavError::unsupported},
      {"six channels", riff({{"fmt ", fmt_body(1, 6, 44100, 16)}, {"data", samples(12)}}), WavError::unsupported},
      {"ADPCM", riff({{"fmt ", fmt_body(2, 1, 44100, 16)}, {"data", samples(4)}}), WavError::unsupported},
      {"extensible float", riff({{"fmt ", extensible_body(3, 1, 16)}, {"data", samples(4)}}), WavError::unsupported},
      {"block align disagrees", riff({{"fmt ", bad_align}, {"data", samples(4)}}), WavError::unsupported},
      {"zero sample rate", riff({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", samples(4)}}), WavError::unsupported},
      {"no data", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}}), WavError::no_data},
      {"less than a frame", riff({{"fmt ", fmt_body(1, 2, 44100, 16)}, {"data", samples(3)}}), WavError::no_data},
  };
  for (const Case& c : cases) {
    WavSound s;
    EXPECT_EQ(parse_wav(c.file.data(), c.file.size(), s), c.want) << c.name;
    EXPECT_TRUE(s.pcm.empty()) << c.name;
  }
}

void write_file(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// testdata/tone.ogg: 22050 frames (half a second at 44100 Hz, mono) of a 440 Hz sine at half scale, written
// by the content tool's encoder at its lowest quality.
Bytes tone_ogg() {
  std::ifstream in(std::string(PAIRFALL_OPENAL_TESTDATA) + "/tone.ogg", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::int16_t> samples_of(const eng::openal::WavSound& s) {
  std::vector<std::int16_t> out(s.pcm.size() / 2);
  std::memcpy(out.data(), s.pcm.data(), out.size() * 2);
  return out;
}

TEST(ClipReader, DecodesVorbisInSlicesToTheSameSamplesAsAtOnce) {
  const Bytes file = tone_ogg();
  ASSERT_GT(file.size(), 1000u) << "testdata/tone.ogg is missing";
  ClipReader whole(file, true);
  EXPECT_TRUE(whole.step(SIZE_MAX));
  ASSERT_FALSE(whole.failed()) << whole.error();
  EXPECT_EQ(whole.sound().channels, 1);
  EXPECT_EQ(whole.sound().bits, 16);
  EXPECT_EQ(whole.sound().sample_rate, 44100);
  const std::vector<std::int16_t> all = samples_of(whole.sound());
  EXPECT_EQ(all.size(), 22050u) << "the last page's granule position sets the exact length";

  // Slices that do not divide the length, the last one short.
  ClipReader sliced(file, true);
  int steps = 0;
  while (!sliced.step(1000)) ++steps;
  EXPECT_EQ(steps, 22);
  EXPECT_EQ(samples_of(sliced.sound()), all);

  // It is the tone: half scale, and 440 zero crossings up per second (220 in the half second), give or
  // take the codec's edges.
  int peak = 0, rising = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(all[i])));
    rising += all[i - 1] < 0 && all[i] >= 0;
  }
  EXPECT_NEAR(peak, 16384, 1600);
  EXPECT_NEAR(rising, 220, 2);
}

TEST(ClipReader, BrokenFilesFailWithAReason) {
  const Bytes ogg = tone_ogg();
  struct Case {
    const char* name;
    Bytes file;
    bool vorbis;
  };
  const std::vector<Case> cases = {
      {"empty Vorbis", {}, true},
      {"a WAV read as Vorbis", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}, {"data", samples(100)}}), true},
      {"only the first page of the headers", Bytes(ogg.begin(), ogg.begin() + 58), true},
      {"a Vorbis file read as WAV", ogg, false},
  };
  for (const Case& c : cases) {
    ClipReader r(c.file, c.vorbis);
    EXPECT_TRUE(r.step(SIZE_MAX)) << c.name;
    EXPECT_TRUE(r.failed()) << c.name;
    EXPECT_FALSE(r.error().empty()) << c.name;
    EXPECT_TRUE(r.sound().pcm.empty()) << c.name;
  }
  // Cut inside the audio (the headers with their code books take most of this small file): what came
  // before the cut is kept.
  ClipReader cut(Bytes(ogg.begin(), ogg.end() - 300), true);
  cut.step(SIZE_MAX);
  EXPECT_FALSE(cut.failed()) << cut.error();
  EXPECT_GT(cut.sound().pcm.size(), 0u);
  EXPECT_LT(cut.sound().pcm.size(), 22050u * 2);
}

TEST(OpenALAudio, EffectsOverlapOnAPoolAndMusicHasItsOwnVoice) {
  // OpenAL Soft's null device plays in real time without sound hardware; it reads this on first use.
  setenv("ALSOFT_DRIVERS", "null", 1);
  const std::string dir = testing::TempDir() + "/pairfall_openal_clips";
  std::filesystem::create_directories(dir);
  const Bytes five_seconds = riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", Bytes(80000, 0)}});
  write_file(dir + "/_bt.wav", five_seconds);
  write_file(dir + "/music.wav", five_seconds);
  write_file(dir + "/_broken.wav", Bytes(five_seconds.begin(), five_seconds.begin() + 30));

  eng::openal::OpenALAudio audio(dir, 4);
  if (!audio.has_device()) GTEST_SKIP() << "no OpenAL device, not even the null one";

  audio.play(7, "music", true);
  EXPECT_TRUE(audio.is_playing(7));
  for (int i = 0; i < 3; ++i) audio.play_one_shot(7, "_bt");
  EXPECT_EQ(audio.busy_effect_voices(), 3);
  // More effects than voices: the oldest are cut, none is refused, the music goes on.
  for (int i = 0; i < 6; ++i) audio.play_one_shot(1, "_bt");
  EXPECT_EQ(audio.busy_effect_voices(), 4);
  EXPECT_TRUE(audio.is_playing(7));

  // Clips that are missing or broken sound nothing and take nothing away.
  audio.play_one_shot(1, "_missing");
  audio.play_one_shot(1, "_broken");
  EXPECT_EQ(audio.busy_effect_voices(), 4);
  audio.play(8, "_missing", true);
  EXPECT_FALSE(audio.is_playing(8));
  EXPECT_TRUE(audio.is_playing(7));

  audio.stop(7);
  EXPECT_FALSE(audio.is_playing(7));
  EXPECT_EQ(audio.busy_effect_voices(), 4);
}

TEST(OpenALAudio, SourcesWaitForADecodingOrLateClipAndStartWhenItIsReady) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  const std::string dir = testing::TempDir() + "/pairfall_openal_late";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A source's own Ogg clip decodes over update() calls, the way the music does.
  write_file(dir + "/music.ogg", tone_ogg());
  // A WAV beside an Ogg of the same name is not the one played.
  write_file(dir + "/music.wav", Bytes(10, 0));

  eng::openal::OpenALAudio audio(dir, 2);
  if (!audio.has_device()) GTEST_SKIP() << "no OpenAL device, not even the null one";

  audio.play(3, "music", true);
  EXPECT_TRUE(audio.is_waiting(3));
  EXPECT_FALSE(audio.is_playing(3));
  audio.update();  // 22050 frames fit in one update's slice
  EXPECT_FALSE(audio.is_waiting(3));
  EXPECT_TRUE(audio.is_playing(3));

  // A file that arrives later: looked for again only when the content changed.
  audio.play(4, "_late", false);
  audio.play(5, "_late", true);
  audio.play(6, "_late", true);
  audio.stop(6);  // no longer wanted
  EXPECT_TRUE(audio.is_waiting(4) && audio.is_waiting(5));
  EXPECT_FALSE(audio.is_waiting(6));
  audio.play_one_shot(1, "_late");  // an effect that is not there is dropped, not kept for later
  EXPECT_EQ(audio.busy_effect_voices(), 0);
  write_file(dir + "/_late.wav", riff({{"fmt ", fmt_body(1, 1, 8000, 16)}, {"data", Bytes(80000, 0)}}));
  audio.update();
  EXPECT_TRUE(audio.is_waiting(4)) << "found without being told the content changed";
  audio.content_changed();
  audio.update();
  EXPECT_FALSE(audio.is_waiting(4) || audio.is_waiting(5));
  EXPECT_TRUE(audio.is_playing(4) && audio.is_playing(5));
  EXPECT_FALSE(audio.is_playing(6));
  EXPECT_TRUE(audio.is_playing(3));

  // A newer clip replaces a waiting one; a broken late clip ends the wait without sound.
  audio.play(4, "_other", true);
  audio.play(4, "_broken", true);
  write_file(dir + "/_broken.ogg", Bytes(200, 7));
  audio.content_changed();
  audio.update();
  EXPECT_FALSE(audio.is_waiting(4));
  EXPECT_FALSE(audio.is_playing(4));
}

}  // namespace
