// Captures of the drawn frame.
#include "platform/frame_capture.h"

namespace eng {

// Requests pass through three lists: capture puts each in waiting_ or, when its size is refused,
// in failed_. frame_drawn turns the pixels into one upright RGB image and fits it to each waiting
// request, while frame_failed moves them all to failed_. Callbacks run only in pump, so the front
// end can deliver a frame without running the requesters' code.
std::string capture_size_error(int width, int height) {
  if (width <= 0 || height <= 0) return "a capture needs a size above zero";
  return "a capture of " + std::to_string(width) + "x" + std::to_string(height) + " is over " +
         std::to_string(kMaxCaptureSide) + " pixels a side";
}

RgbImage rgb_from_gl(const std::uint8_t* rgba, int width, int height) {
  RgbImage img;
  // The image stays empty on bad input, which frame_drawn detects by its empty rgb.
  if (!rgba || !capture_size_ok(width, height)) return img;
  img.width = width;
  img.height = height;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  img.rgb.resize(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    // Flips the rows: with h = 2, output row 0 reads source row 1.
    const std::uint8_t* src = rgba + (h - 1 - y) * w * 4;
    std::uint8_t* dst = img.rgb.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  return img;
}

RgbImage fit_image(const RgbImage& source, int width, int height) {
  RgbImage out;
  // The buffer must hold exactly width * height * 3 bytes, or the indices below could run past it.
  if (!capture_size_ok(width, height) || !capture_size_ok(source.width, source.height) ||
      source.rgb.size() != static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 3)
    return out;
  if (width == source.width && height == source.height) return source;
  out.width = width;
  out.height = height;
  const auto sw = static_cast<std::uint64_t>(source.width), sh = static_cast<std::uint64_t>(source.height);
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  out.rgb.resize(static_cast<std::size_t>(w * h * 3));
  for (std::uint64_t y = 0; y < h; ++y) {
    // Integer form of (y + 0.5) * sh / h, always below sh. Shrinking 4 rows to 2 picks rows 1 and
    // 3.
    const std::uint64_t sy = (2 * y + 1) * sh / (2 * h);
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::uint64_t sx = (2 * x + 1) * sw / (2 * w);
      const std::size_t from = static_cast<std::size_t>((sy * sw + sx) * 3),
                        to = static_cast<std::size_t>((y * w + x) * 3);
      out.rgb[to] = source.rgb[from];
      out.rgb[to + 1] = source.rgb[from + 1];
      out.rgb[to + 2] = source.rgb[from + 2];
    }
  }
  return out;
}

void FrameCapture::capture(int width, int height, Done done) {
  if (!capture_size_ok(width, height)) {
    failed_.emplace_back(Request{width, height, std::move(done)}, capture_size_error(width, height));
    return;
  }
  waiting_.push_back({width, height, std::move(done)});
}

void FrameCapture::frame_drawn(const std::uint8_t* rgba_bottom_up, int width, int height) {
  if (waiting_.empty()) return;
  const RgbImage frame = rgb_from_gl(rgba_bottom_up, width, height);
  if (frame.rgb.empty()) {
    frame_failed("the drawn frame is empty");
    return;
  }
  for (Request& r : waiting_) {
    RgbImage img = fit_image(frame, r.width, r.height);
    answered_.emplace_back(std::move(r), std::move(img));
  }
  // The requests were moved from, and emptying the list makes wanted() false again.
  waiting_.clear();
}

void FrameCapture::frame_failed(const std::string& why) {
  for (Request& r : waiting_) failed_.emplace_back(std::move(r), why);
  waiting_.clear();
}

void FrameCapture::pump() {
  // The lists are taken out first because a callback may call capture again; a refusal it adds
  // waits for the next pump instead of growing a list being iterated.
  auto ok = std::move(answered_);
  auto bad = std::move(failed_);
  answered_.clear();
  failed_.clear();
  for (auto& [r, img] : ok)
    if (r.done) r.done(true, std::move(img), "");
  for (auto& [r, why] : bad)
    if (r.done) r.done(false, {}, why);
}

}  // namespace eng
