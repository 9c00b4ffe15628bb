// Break bursts, coin sparkles, the magic bolt's glow and the bomb warning pulse.
#include "platform/gl/effects.h"

#include <algorithm>
#include <cmath>

namespace eng::gl {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTile = 1.5f;  // world units: the size the board's bursts are drawn around

// A small hash-based generator: the same seed gives the same burst.
struct Dice {
  std::uint32_t s;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0x1000000);
  }
  float between(float a, float b) { return a + (b - a) * next(); }
};

float ease_out(float k) { return 1 - (1 - k) * (1 - k) * (1 - k); }
Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, c.a * std::clamp(a, 0.0f, 1.0f)}; }

void draw_break(Painter& p, const EffectView& fx) {
  const float k = std::clamp(fx.age / std::max(0.01f, fx.duration), 0.0f, 1.0f);
  const float tile = kTile * fx.unit;
  // A quick flash where the tile was, and a ring thrown outward.
  const float flash = std::max(0.0f, 1 - k * 2.2f);
  p.shape(Fill::Glow, fx.centre, tile * (0.45f + 0.35f * k), with_alpha({1, 0.96f, 0.8f, 1}, flash * flash), 1.4f, 0.6f);
  p.shape(Fill::Ring, fx.centre, tile * (0.4f + 0.6f * ease_out(k)), with_alpha({1, 0.95f, 0.6f, 1}, (1 - k) * (1 - k)),
          0.86f + 0.08f * k, 0.35f);
  const Sprite& shard = p.sprite("ui/break_particle");
  static const Color palette[] = {{1, 1, 1, 1}, {1, 0.9f, 0.45f, 1}, {1, 0.7f, 0.35f, 1}, {0.75f, 0.92f, 1, 1}};
  Dice d{fx.seed | 1u};
  const int n = 14;
  for (int i = 0; i < n; ++i) {
    const float a = (static_cast<float>(i) + d.between(-0.35f, 0.35f)) / static_cast<float>(n) * 2 * kPi;
    const float reach = tile * d.between(0.55f, 1.05f);
    const float size = tile * d.between(0.2f, 0.34f) * (1 - 0.5f * k);
    const float spin = d.between(-9, 9);
    const Color c = palette[static_cast<int>(d.next() * 4) & 3];
    const float dist = reach * ease_out(k);
    const Vec2 at{fx.centre.x + std::cos(a) * dist, fx.centre.y + std::sin(a) * dist - tile * 0.35f * k * k};
    const float alpha = k < 0.45f ? 1 : (1 - k) / 0.55f;
    p.sprite_quad(shard, at, {size / 2, size / 2}, spin * k, with_alpha(c, alpha));
  }
}

void draw_coin_arrive(Painter& p, const EffectView& fx) {
  const float k = std::clamp(fx.age / std::max(0.01f, fx.duration), 0.0f, 1.0f);
  const float u = fx.unit;
  p.shape(Fill::Glow, fx.centre, u * (0.7f + 0.5f * k), with_alpha({1, 0.85f, 0.3f, 1}, (1 - k) * 0.9f), 1.5f, 0.6f);
  p.shape(Fill::Ring, fx.centre, u * (0.35f + 0.75f * ease_out(k)), with_alpha({1, 0.92f, 0.55f, 1}, (1 - k)), 0.78f);
  const Sprite& spark = p.sprite("ui/spark");
  Dice d{fx.seed | 1u};
  for (int i = 0; i < 8; ++i) {
    const float a = (static_cast<float>(i) + d.between(-0.2f, 0.2f)) / 8 * 2 * kPi + 0.4f;
    const float dist = u * (0.25f + d.between(0.6f, 0.95f) * ease_out(k));
    const float size = u * d.between(0.3f, 0.45f) * (1 - 0.7f * k);
    p.sprite_quad(spark, {fx.centre.x + std::cos(a) * dist, fx.centre.y + std::sin(a) * dist}, {size / 2, size / 2},
                  k * 4, with_alpha({1, 0.95f, 0.7f, 1}, k < 0.5f ? 1 : (1 - k) * 2));
  }
}

void draw_magic(Painter& p, const EffectView& fx) {
  const float u = fx.unit;
  // Coloured parts blend normally so that they show on the light tile faces; only the core adds light.
  const Color tint{0.62f, 0.3f, 1, 1};
  if (fx.trail && fx.trail->size() > 1) {
    const std::size_t n = fx.trail->size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const float f = static_cast<float>(i + 1) / static_cast<float>(n);
      p.shape(Fill::Glow, (*fx.trail)[i], u * (0.25f + 0.45f * f), with_alpha(tint, 0.7f * f), 1.3f);
    }
  }
  const float pulse = 1 + 0.12f * std::sin(fx.age * 18);
  p.shape(Fill::Glow, fx.centre, u * 1.0f * pulse, with_alpha(tint, 0.8f), 1.6f);
  p.shape(Fill::Glow, fx.centre, u * 0.55f, with_alpha({1, 0.95f, 1, 1}, 1), 1.1f, 0.5f);
  const Sprite& spark = p.sprite("ui/spark");
  for (int i = 0; i < 3; ++i) {
    const float a = fx.age * 7 + static_cast<float>(i) * 2 * kPi / 3;
    const float r = u * 0.66f;
    const float s = u * 0.34f;
    p.sprite_quad(spark, {fx.centre.x + std::cos(a) * r, fx.centre.y + std::sin(a) * r}, {s / 2, s / 2}, -a,
                  {1, 0.9f, 1, 1});
  }
}

void draw_warning(Painter& p, const EffectView& fx) {
  // Around the warning sprite: a red glow breathing with each beat and a ring sent out per beat.
  const float base = std::max(fx.sprite_half.x, fx.sprite_half.y);
  if (base < 1) return;
  const float beat = 0.8f;
  const float k = std::fmod(fx.age, beat) / beat;
  const float breathe = 0.5f + 0.5f * std::cos(k * 2 * kPi);
  p.shape(Fill::Glow, fx.centre, base * 1.1f, with_alpha({1, 0.2f, 0.15f, 1}, 0.25f + 0.3f * breathe), 2.5f, 0.3f);
  p.shape(Fill::Ring, fx.centre, base * (1.0f + 0.3f * ease_out(k)), with_alpha({1, 0.3f, 0.25f, 1}, (1 - k) * 0.8f),
          0.86f);
}

}  // namespace

void draw_effect(Painter& painter, const EffectView& fx) {
  if (fx.kind == "break") draw_break(painter, fx);
  else if (fx.kind == "coin_arrive") draw_coin_arrive(painter, fx);
  else if (fx.kind == "magic") draw_magic(painter, fx);
  else if (fx.kind == "warning") draw_warning(painter, fx);
}

}  // namespace eng::gl
