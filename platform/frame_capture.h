// Screen capture for front ends that draw with GL: a capture waits for the front end to read the frame it
// has just drawn (before the buffers swap, when the picture is still there), is fitted to the size asked
// for, and is answered at the next pump, on the main loop.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture.h"

namespace eng {

// The largest side a capture is made at: past any screen (an 8K one is 7680 wide), and its buffers (several
// copies of 3 bytes a pixel) still fit in memory. A larger or empty size is refused, never allocated.
constexpr int kMaxCaptureSide = 8192;
inline bool capture_size_ok(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxCaptureSide && height <= kMaxCaptureSide;
}

// Why a capture of that size is refused.
std::string capture_size_error(int width, int height);

class FrameCapture : public ScreenCapture {
 public:
  void capture(int width, int height, Done done) override;
  void pump() override;
  // A capture is waiting for a drawn frame: the front end reads the pixels only then.
  bool wanted() const { return !waiting_.empty(); }
  // The frame just drawn, as GL reads it: RGBA rows from the bottom. Answers every waiting capture.
  void frame_drawn(const std::uint8_t* rgba_bottom_up, int width, int height);
  // No picture could be read: every waiting capture fails with the reason.
  void frame_failed(const std::string& why);

 private:
  struct Request {
    int width = 0, height = 0;
    Done done;
  };
  std::vector<Request> waiting_;
  std::vector<std::pair<Request, RgbImage>> answered_;
  std::vector<std::pair<Request, std::string>> failed_;
};

// GL's RGBA rows from the bottom as RGB rows from the top; alpha is dropped.
RgbImage rgb_from_gl(const std::uint8_t* rgba_bottom_up, int width, int height);
// The picture scaled to width x height, each pixel taken from the source pixel under its centre.
RgbImage fit_image(const RgbImage& source, int width, int height);

}  // namespace eng
