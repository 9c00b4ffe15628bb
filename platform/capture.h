// Screen capture: the picture of the frame drawn next, read back after it is drawn, and PNG encoding.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows from the top, 3 bytes a pixel
};

class ScreenCapture {
 public:
  using Done = std::function<void(bool ok, RgbImage image, std::string error)>;
  virtual ~ScreenCapture() = default;
  // Reads the screen once the next frame has been drawn, fitted to width x height; done runs on the main
  // loop, with ok false and a reason when the picture cannot be read.
  virtual void capture(int width, int height, Done done) = 0;
  // Hands finished captures to the main loop; a front end that reads after drawing may answer there instead.
  virtual void pump() {}
};

// PNG bytes of an image; empty when it cannot be encoded.
std::vector<std::uint8_t> encode_png(const RgbImage& image);

}  // namespace eng
