// Captures of the drawn frame: GL's bottom-up rows turned the right way, the fit to the asked size, and the
// answer after the frame, at the next pump.
#include "platform/frame_capture.h"

#include "platform/capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A w x h RGBA frame as GL reads it: row 0 is the bottom. Each pixel is (x, y from the top, 7, 0).
std::vector<std::uint8_t> gl_frame(int w, int h) {
  std::vector<std::uint8_t> px;
  for (int gl_row = 0; gl_row < h; ++gl_row)
    for (int x = 0; x < w; ++x) {
      const int top_row = h - 1 - gl_row;
      px.insert(px.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(top_row), 7, 0});
    }
  return px;
}

std::vector<int> pixel(const eng::RgbImage& img, int x, int y) {
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3;
  return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

TEST(FrameCapture, GlRowsComeOutTopFirstWithoutAlpha) {
  const auto px = gl_frame(3, 2);
  const eng::RgbImage img = eng::rgb_from_gl(px.data(), 3, 2);
  ASSERT_EQ(img.rgb.size(), 3u * 2 * 3);
  EXPECT_EQ(pixel(img, 0, 0), (std::vector<int>{0, 0, 7}));
  EXPECT_EQ(pixel(img, 2, 1), (std::vector<int>{2, 1, 7}));
}

TEST(FrameCapture, FittingSamplesTheSourceEvenly) {
  const auto px = gl_frame(8, 4);
  const eng::RgbImage src = eng::rgb_from_gl(px.data(), 8, 4);
  // Halved: each output pixel takes the source pixel under its centre, the odd ones.
  const eng::RgbImage half = eng::fit_image(src, 4, 2);
  ASSERT_EQ(half.width, 4);
  ASSERT_EQ(half.height, 2);
  EXPECT_EQ(pixel(half, 0, 0), (std::vector<int>{1, 1, 7}));
  EXPECT_EQ(pixel(half, 3, 1), (std::vector<int>{7, 3, 7}));
  // Doubled: every source pixel twice, the last column and row reached.
  const eng::RgbImage twice = eng::fit_image(src, 16, 8);
  EXPECT_EQ(pixel(twice, 1, 1), (std::vector<int>{0, 0, 7}));
  EXPECT_EQ(pixel(twice, 15, 7), (std::vector<int>{7, 3, 7}));
  // The same size is the same picture; no size is no picture.
  EXPECT_EQ(eng::fit_image(src, 8, 4).rgb, src.rgb);
  EXPECT_TRUE(eng::fit_image(src, 0, 4).rgb.empty());
}

TEST(FrameCapture, AnsweredAtThePumpAfterTheFrameIsDrawn) {
  eng::FrameCapture cap;
  std::vector<std::string> got;
  auto record = [&](bool ok, eng::RgbImage img, std::string error) {
    got.push_back(ok ? std::to_string(img.width) + "x" + std::to_string(img.height) : "failed: " + error);
  };
  cap.capture(4, 2, record);
  cap.capture(8, 4, record);
  EXPECT_TRUE(cap.wanted());
  cap.pump();
  EXPECT_TRUE(got.empty());  // no frame drawn yet

  const auto px = gl_frame(8, 4);
  cap.frame_drawn(px.data(), 8, 4);
  EXPECT_FALSE(cap.wanted());
  EXPECT_TRUE(got.empty());  // the answer waits for the main loop's pump
  cap.pump();
  EXPECT_EQ(got, (std::vector<std::string>{"4x2", "8x4"}));

  // A frame that cannot be read fails the waiting capture with its reason; a size of zero fails at once.
  got.clear();
  cap.capture(4, 2, record);
  cap.capture(0, 2, record);
  cap.frame_failed("the window is gone");
  cap.pump();
  EXPECT_EQ(got, (std::vector<std::string>{"failed: a capture needs a size above zero", "failed: the window is gone"}));
  // Nothing is read for a frame nobody asked for.
  got.clear();
  cap.frame_drawn(px.data(), 8, 4);
  cap.pump();
  EXPECT_TRUE(got.empty());
}

}  // namespace

TEST(FrameCapture, ASizePastTheLimitIsRefusedNotAllocated) {
  eng::FrameCapture cap;
  std::vector<std::string> got;
  auto record = [&](bool ok, eng::RgbImage, std::string error) { got.push_back(ok ? "ok" : error); };
  for (auto [w, h] : {std::pair{eng::kMaxCaptureSide + 1, 2}, std::pair{2, 2147483647}, std::pair{-4, 4}})
    cap.capture(w, h, record);
  cap.pump();
  ASSERT_EQ(got.size(), 3u);
  for (const std::string& e : got) EXPECT_NE(e, "ok");
  // The largest allowed side is still made; an image past the limit encodes to nothing.
  EXPECT_EQ(eng::fit_image(eng::rgb_from_gl(gl_frame(2, 2).data(), 2, 2), eng::kMaxCaptureSide, 1).width,
            eng::kMaxCaptureSide);
  eng::RgbImage huge;
  huge.width = eng::kMaxCaptureSide + 1;
  huge.height = 1;
  EXPECT_TRUE(eng::encode_png(huge).empty());
}
