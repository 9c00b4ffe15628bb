// The screenshot component: captures the drawn screen into its texture and saves it as a numbered PNG in
// the data folder. It does nothing until its capture sequence is started.
#pragma once
#include <cstdint>

#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/sequence.h"

class ScreenshotHandler : public eng::Component {
 public:
  std::int32_t _screenshotTextureW = 1280;
  std::int32_t _screenshotTextureH = 720;
  std::int32_t n = 0;
  const eng::RgbImage& ScreenshotTexture() const { return texture_; }

  void awake() override;
  eng::Sequence UpdateScreenshotTexture(bool grayscale);
  // Starts a capture on this component; the file name it will write, for the caller to report.
  std::string capture();

 private:
  eng::RgbImage texture_;
};
