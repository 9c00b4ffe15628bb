/*
 * Encodes mono float samples into an Ogg Vorbis file. Samples go to libvorbis in chunks, come back
 * as packets, are gathered into Ogg pages and reach the file page by page. The order is fixed:
 * encoder set-up, three header packets, audio, end mark, last flush. Encoder owns the library
 * state throughout.
 */
#include "vorbis.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "synth.h"

namespace pairfall::assets {

namespace {

// libvorbis's state, torn down in reverse order of set-up whatever path leaves the function.
struct Encoder {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  // Set once dsp, block and stream are all initialised; until then the destructor clears only
  // comment and info.
  bool ready = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (ready) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  // The dsp state points at info and the block at dsp, so a copy would refer to the original's
  // members and free them twice.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

bool writePage(std::FILE* f, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f) == static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool writeOgg(const std::string& path, const std::vector<float>& samples, float quality) {
  Encoder e;
  if (vorbis_encode_init_vbr(&e.info, 1, kSampleRate, quality) != 0) return false;
  vorbis_comment_add_tag(&e.comment, "ENCODER", "pairfall-assets");
  if (vorbis_analysis_init(&e.dsp, &e.info) != 0 || vorbis_block_init(&e.dsp, &e.block) != 0) return false;
  // A fixed serial number: the file depends on nothing but the samples.
  ogg_stream_init(&e.stream, 0x50414952);
  e.ready = true;

  // Opened only after the encoder accepted its settings, so a rejected quality leaves an existing
  // file untouched.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  // Once a write fails this stays false and later pages are taken from the stream but not written.
  bool ok = true;

  ogg_packet id{}, comments{}, books{};
  vorbis_analysis_headerout(&e.dsp, &e.comment, &id, &comments, &books);
  ogg_stream_packetin(&e.stream, &id);
  ogg_stream_packetin(&e.stream, &comments);
  ogg_stream_packetin(&e.stream, &books);
  // The headers end their own page, so audio starts on a fresh one as decoders expect.
  ogg_page page{};
  while (ogg_stream_flush(&e.stream, &page) != 0) ok = ok && writePage(file.get(), page);

  // Encodes each block that is ready. Pageout yields only filled pages, so a partial one waits for
  // more packets or the final flush.
  auto drain = [&] {
    ogg_packet packet{};
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
      vorbis_analysis(&e.block, nullptr);
      vorbis_bitrate_addblock(&e.block);
      while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
        ogg_stream_packetin(&e.stream, &packet);
        while (ogg_stream_pageout(&e.stream, &page) != 0) ok = ok && writePage(file.get(), page);
      }
    }
  };
  constexpr size_t kChunk = 4096;
  // 10000 samples go in as 4096, 4096 and 1808.
  for (size_t at = 0; at < samples.size(); at += kChunk) {
    const size_t n = std::min(kChunk, samples.size() - at);
    float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
    std::copy_n(samples.begin() + static_cast<long>(at), n, buffer[0]);
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&e.dsp, 0);  // the end of the stream
  drain();
  while (ogg_stream_flush(&e.stream, &page) != 0) ok = ok && writePage(file.get(), page);
  // Flushing here brings out errors still held in stdio's buffer; the deleter's fclose result is
  // discarded.
  return ok && std::fflush(file.get()) == 0;
}

}  // namespace pairfall::assets
