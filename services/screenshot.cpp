// One capture: the frame drawn next, read back, encoded and written as CameraScreenshot_N.png.
#include "services/screenshot.h"

#include <memory>

#include "platform/frame_capture.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/storage.h"

// Sizes a black RGB texture to the screen, then for each capture starts a sequence that asks the
// platform for a frame, waits for the answer, encodes it as PNG and writes it to the data path.
// The counter n names the file and goes up only after a successful write, so a failed capture
// leaves its number to be used again.
void ScreenshotHandler::awake() {
  _screenshotTextureW = engine().screen_width;
  _screenshotTextureH = engine().screen_height;
  // A screen no capture can be made at keeps an empty texture; its captures are refused with the reason.
  if (!eng::capture_size_ok(_screenshotTextureW, _screenshotTextureH)) return;
  texture_.width = _screenshotTextureW;
  texture_.height = _screenshotTextureH;
  texture_.rgb.assign(static_cast<std::size_t>(_screenshotTextureW) * static_cast<std::size_t>(_screenshotTextureH) * 3,
                      0);
}

// The name is returned whether or not the capture succeeds; a failure shows only in the log.
std::string ScreenshotHandler::capture() {
  start_sequence(UpdateScreenshotTexture(false));
  return "CameraScreenshot_" + std::to_string(n) + ".png";
}

eng::Sequence ScreenshotHandler::UpdateScreenshotTexture(bool) {
  eng::Platform& p = engine().platform();
  struct Result {
    bool done = false, ok = false;
    eng::RgbImage image;
    std::string error;
  };
  // Shared with the callback, so an answer that comes after this sequence is gone still has
  // somewhere to land.
  auto r = std::make_shared<Result>();
  if (!p.capture) {
    eng::log_line("Exception: no screen capture on this platform");
    co_return;
  }
  p.capture->capture(_screenshotTextureW, _screenshotTextureH, [r](bool ok, eng::RgbImage img, std::string error) {
    r->done = true;
    r->ok = ok;
    r->image = std::move(img);
    r->error = std::move(error);
  });
  while (!r->done) co_await eng::NextFrame{};
  if (!r->ok) {
    eng::log_line("Exception: " + r->error);
    co_return;
  }
  // Replaced only by a successful capture, and kept even if the write below fails.
  texture_ = std::move(r->image);
  const std::vector<std::uint8_t> png = eng::encode_png(texture_);
  const std::string name = "CameraScreenshot_" + std::to_string(n) + ".png";
  if (png.empty() || !p.storage || !p.storage->write_atomic(p.storage->data_path() + "/" + name, png)) {
    eng::log_line("screenshot: " + name + " could not be written");
    co_return;
  }
  eng::log_line("<color=yellow>Saved CameraScreenshot_" + std::to_string(n) + ".png</color>");
  n += 1;
}
