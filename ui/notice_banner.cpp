// Notice banner animation.
#include "ui/notice_banner.h"

#include <algorithm>

#include "platform/ui.h"
#include "state/dt.h"

void NoticeBanner::on_enable() {
  shown_at = engine().clock().real_time;
  age = 0;
  const float s = DT::REDUCED_MOTION ? 1.0f : 0.6f;
  object().local_scale = {s, s, 1};
}

void NoticeBanner::update() {
  age += static_cast<float>(engine().clock().unscaled_delta);
  // Pop in with a little overshoot, then fade out at the end.
  const float in = std::min(1.0f, age / 0.18f);
  float s = in < 1 ? 0.6f + 0.5f * in : 1.1f - 0.1f * std::min(1.0f, (age - 0.18f) / 0.1f);
  if (DT::REDUCED_MOTION) s = 1;  // reduced motion: no pop, only the fade
  object().local_scale = {s, s, 1};
  const float alpha = age > kShowSeconds - 0.3f ? std::max(0.0f, (kShowSeconds - age) / 0.3f) : 1.0f;
  if (auto* img = object().get<eng::Image>()) img->color.a = alpha;
  if (object().child(0))
    if (auto* t = object().child(0)->get<eng::Text>()) t->color.a = alpha;
  if (age >= kShowSeconds) object().set_active(false);
}
