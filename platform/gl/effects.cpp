// Effect looks drawn from their layers: trails, glows and rings, bursts of pieces, orbiting pieces.
#include "platform/gl/effects.h"

#include <algorithm>
#include <cmath>

namespace eng::gl {

namespace {

// Works out each layer of an effect from its age alone and hands it to the Painter, keeping
// nothing from frame to frame. draw_effect turns the age into a progress k from 0 to 1 and picks
// the pixel unit, then draws trail, halos, burst and orbit in that order, later layers over
// earlier ones. The burst rolls its dice afresh from the same seed each frame, so its pieces keep
// their paths while k moves them along.
constexpr float kPi = 3.14159265358979f;

// A small hash-based generator: the same seed gives the same burst.
struct Dice {
  // Must not be zero, because the shifts and xors would leave it there; draw_burst sets the lowest
  // bit for this. Seeds 4 and 5 therefore give the same burst.
  std::uint32_t s;
  // The low 24 bits over 2^24: from 0 up to but not including 1, and exact in a float.
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0x1000000);
  }
  // Takes a roll even when a equals b.
  float between(float a, float b) { return a + (b - a) * next(); }
};

// Fast at first, then slowing: k = 0.5 is already 0.875 of the way.
float ease_out(float k) { return 1 - (1 - k) * (1 - k) * (1 - k); }
float curve(EffectHalo::Curve c, float k) { return c == EffectHalo::Curve::EaseOut ? ease_out(k) : k; }
Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, c.a * std::clamp(a, 0.0f, 1.0f)}; }

// Draws from the oldest place to the newest. With four places there are three glows, at f = 0.25,
// 0.5 and 0.75, each stronger than the last.
void draw_trail(Painter& p, const EffectTrail& t, const EffectView& fx, float unit) {
  if (t.length <= 0 || !fx.trail || fx.trail->size() < 2) return;
  const std::size_t n = fx.trail->size();
  // The newest place is the effect's own centre, where its halos draw.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float f = static_cast<float>(i + 1) / static_cast<float>(n);
    p.shape(Fill::Glow, (*fx.trail)[i], unit * (t.size + t.grow * f), with_alpha(t.color, t.alpha * f), t.edge);
  }
}

void draw_halo(Painter& p, const EffectHalo& h, const EffectView& fx, float unit, float k) {
  float radius = unit * (h.size + h.grow * curve(h.curve, k));
  // Driven by age, not k, so a looping look does not jump when k wraps to 0.
  if (h.wobble != 0) radius *= 1 + h.wobble * std::sin(fx.age * h.wobble_rate);
  float alpha = h.alpha;
  // The cosine is 1 at both ends of k and -1 in the middle, so the added alpha starts and ends a
  // period at the same value.
  if (h.breathe != 0) alpha += h.breathe * (0.5f + 0.5f * std::cos(k * 2 * kPi));
  // Held at 0, or an even fade_power would turn a negative fade into a visible one.
  const float fade = std::max(0.0f, 1 - h.fade * k);
  for (int i = 0; i < h.fade_power; ++i) alpha *= fade;
  p.shape(h.shape == EffectHalo::Shape::Ring ? Fill::Ring : Fill::Glow, fx.centre, radius, with_alpha(h.color, alpha),
          h.edge + h.edge_grow * k, h.light);
}

void draw_burst(Painter& p, const EffectBurst& b, const EffectView& fx, float unit, float k) {
  if (b.count <= 0 || b.sprite.empty()) return;
  const Sprite& piece = p.sprite(b.sprite);
  const int colours = static_cast<int>(b.palette.size());
  // With fade_from 0.6, k = 0.8 gives 0.2 / 0.4 = 0.5. A fade_from of 1 or more means no fade, and
  // keeps the divisor from being 0.
  const float alpha = k < b.fade_from || b.fade_from >= 1 ? 1 : (1 - k) / (1 - b.fade_from);
  Dice d{fx.seed | 1u};
  for (int i = 0; i < b.count; ++i) {
    // Pieces are spread evenly round the circle; jitter is in slots, so with 8 pieces a jitter of
    // 0.5 moves one by up to 22.5 degrees either way.
    const float a =
        (static_cast<float>(i) + d.between(-b.jitter, b.jitter)) / static_cast<float>(b.count) * 2 * kPi + b.angle;
    const float reach = d.between(b.reach_min, b.reach_max);
    const float size = unit * d.between(b.size_min, b.size_max) * (1 - b.shrink * k);
    // A fixed value takes no roll, so that adding a range to one look leaves the others' rolls alone.
    const float spin = b.spin_min != b.spin_max ? d.between(b.spin_min, b.spin_max) : b.spin_min;
    Color c = colors::white;
    if (colours > 1)
      c = b.palette[static_cast<std::size_t>(
          std::min(colours - 1, static_cast<int>(d.next() * static_cast<float>(colours))))];
    else if (colours == 1) c = b.palette[0];
    const float dist = unit * b.reach_base + unit * reach * ease_out(k);
    // y runs up, so the fall is subtracted; it grows with the square of k, a quarter of it at k =
    // 0.5.
    const Vec2 at{fx.centre.x + std::cos(a) * dist, fx.centre.y + std::sin(a) * dist - unit * b.fall * k * k};
    p.sprite_quad(piece, at, {size / 2, size / 2}, spin * k, with_alpha(c, alpha));
  }
}

// Angles follow the age, so the orbit runs on through the wraps of k. Three pieces sit 120 degrees
// apart, each turned by the negative of its angle.
void draw_orbit(Painter& p, const EffectOrbit& o, const EffectView& fx, float unit) {
  if (o.count <= 0 || o.sprite.empty()) return;
  const Sprite& piece = p.sprite(o.sprite);
  const float r = unit * o.radius;
  const float s = unit * o.size;
  for (int i = 0; i < o.count; ++i) {
    const float a = fx.age * o.rate + static_cast<float>(i) * 2 * kPi / static_cast<float>(o.count);
    p.sprite_quad(piece, {fx.centre.x + std::cos(a) * r, fx.centre.y + std::sin(a) * r}, {s / 2, s / 2}, -a, o.color);
  }
}

}  // namespace

void draw_effect(Painter& painter, const EffectView& fx) {
  if (!fx.look) return;
  const EffectLook& look = *fx.look;
  float unit = look.extent * fx.unit;
  if (look.extent_from_sprite) {
    // The longer half side is the unit: a 40 by 30 half size makes it 40.
    unit = std::max(fx.sprite_half.x, fx.sprite_half.y);
    if (unit < 1) return;  // no sprite to draw around
  }
  // A looping look with period 2 at age 5 is at 0.5; one without a period runs once over its
  // duration and then stays at 1.
  const float k = look.period > 0 ? std::fmod(fx.age, look.period) / look.period
                                  : std::clamp(fx.age / std::max(0.01f, fx.duration), 0.0f, 1.0f);
  draw_trail(painter, look.trail, fx, unit);
  for (const EffectHalo& h : look.halos) draw_halo(painter, h, fx, unit, k);
  draw_burst(painter, look.burst, fx, unit, k);
  draw_orbit(painter, look.orbit, fx, unit);
}

}  // namespace eng::gl
