// Draws an Effect's look from its age, in framebuffer pixels.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/gl/painter.h"
#include "platform/render.h"

namespace eng::gl {

struct EffectView {
  const EffectLook* look = nullptr;
  Vec2 centre;                              // pixels
  float unit = 1;                           // pixels per world unit, times the object's scale
  float age = 0;                            // seconds
  float duration = 1;                       // seconds
  std::uint32_t seed = 0;                   // steady per effect object, so a replayed burst looks the same
  Vec2 sprite_half{0, 0};                   // half size in pixels of a sprite on the same object, if any
  const std::deque<Vec2>* trail = nullptr;  // recent centres, newest last
};

void draw_effect(Painter& painter, const EffectView& fx);

}  // namespace eng::gl
