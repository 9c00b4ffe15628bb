// The notice banner's own show animation: pops in, stays a moment, fades, and hides itself.
#pragma once
#include "platform/engine.h"

class NoticeBanner : public eng::Component {
 public:
  static constexpr float kShowSeconds = 1.8f;
  double shown_at = -1;  // real time of the last show
  float age = 0;
  void on_enable() override;
  void update() override;
};
