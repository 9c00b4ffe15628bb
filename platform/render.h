// What a renderer draws of the world: sprites, lines and the camera. Headless runs keep the same data.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

namespace eng {

// World items of this order and above are drawn over the canvases of sort order 0 (the game's own panels)
// and below the others (popups): a coin flying onto a counter of the top panel, say.
inline constexpr int kOverlayOrder = 1000;

// A background that covers the screen and the world sprites after it up to this order (a board's frame) are
// the backdrop: while none of them changes, a renderer may draw them once and reuse the picture.
inline constexpr int kBackdropOrder = -10;

// A sprite is named by "atlas/region"; an empty name draws nothing.
class SpriteRenderer : public Component {
 public:
  std::string sprite;
  Color color = colors::white;
  Vec2 size{1, 1};  // world size at scale 1
  int order = 0;    // drawing order within the world: higher on top
  // Nine-slice border in world units (0 = stretch the whole picture).
  float slice = 0;
  // A sprite drawn beneath this one, with it (a tile's face under its picture).
  std::string backing;
  Vec2 backing_size{0, 0};
};

class LineRenderer : public Component {
 public:
  std::vector<Vec3> points = std::vector<Vec3>(4);
  float width = 0.25f;
  Color color = colors::white;
  int order = 50;
};

class Camera : public Component {
 public:
  float orthographic_size = 10;  // half the visible height, in world units
  Color background{0, 0, 0, 1};
  // A camera coming or going makes main_camera look again.
  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
};

// The virtual camera whose lens size the main camera follows every frame.
class VirtualCamera : public Component {
 public:
  float orthographic_size = 10;
  void update() override;
};

// How an Effect looks: generic layers that a renderer draws from the effect's progress. Sizes are
// multiples of the effect's extent; each layer runs over k, the progress from 0 to 1.

// A glow or a ring around the effect's centre.
struct EffectHalo {
  enum class Shape { Glow, Ring } shape = Shape::Glow;
  Color color = colors::white;
  // Radius: size + grow * curve(k), times 1 + wobble * sin(age * wobble_rate) (age in seconds).
  float size = 1, grow = 0;
  enum class Curve { Linear, EaseOut } curve = Curve::Linear;  // EaseOut: cubic, fast then settling
  float wobble = 0, wobble_rate = 0;
  // Glow: the falloff exponent; ring: the inner radius as a fraction of the outer one. Plus edge_grow * k.
  float edge = 1, edge_grow = 0;
  float light = 0;  // how much of it adds light rather than covering what is beneath
  // Alpha: (alpha + breathe * (0.5 + 0.5 cos 2πk)) * max(0, 1 - fade * k) ^ fade_power.
  float alpha = 1, breathe = 0, fade = 0;
  int fade_power = 1;
};

// Pieces thrown out from the centre, one per slot around it. Each piece rolls, in this order, its angle,
// reach and size, then its spin and colour where they are ranges; the rolls follow the effect's seed.
struct EffectBurst {
  int count = 0;
  std::string sprite;
  std::vector<Color> palette;  // empty: white; more than one: each piece picks one
  float jitter = 0;            // angle: ± this fraction of a slot
  float angle = 0;             // radians added to every piece's angle
  // Distance from the centre: reach_base + reach * EaseOut(k), the reach rolled per piece.
  float reach_base = 0, reach_min = 1, reach_max = 1;
  float size_min = 0.2f, size_max = 0.2f;  // rolled per piece, times 1 - shrink * k
  float shrink = 0;
  float spin_min = 0, spin_max = 0;  // turn at k = 1, radians
  float fall = 0;                    // drop at k = 1, as k²
  float fade_from = 1;               // fully opaque until then, fading linearly to k = 1
  // Bursts at different places scatter differently (the same place replays the same).
  bool vary_by_place = false;
};

// Pieces circling the centre at a steady rate, turned to face their motion.
struct EffectOrbit {
  int count = 0;
  std::string sprite;
  Color color = colors::white;
  float radius = 1, size = 0.3f;
  float rate = 0;  // radians per second
};

// Glows on the centre's recent places, larger and stronger toward the newest. Of n places kept, the i-th
// (oldest first) draws with f = (i + 1) / n; the newest is the centre itself and draws none.
struct EffectTrail {
  int length = 0;  // places kept
  Color color = colors::white;
  float size = 0.25f, grow = 0;  // radius: size + grow * f
  float edge = 1;                // falloff exponent
  float alpha = 1;               // times f
};

struct EffectLook {
  float extent = 1;  // world units that the sizes are multiples of, times the object's scale
  // The extent is instead the larger half-size of the sprite on the same object (a glow around it).
  bool extent_from_sprite = false;
  // > 0: k repeats every period seconds instead of running once over the duration.
  float period = 0;
  // Drawn over the canvases of sort order 0, with the world items of kOverlayOrder and above.
  bool overlay = false;
  // Drawn in this order: trail, halos, burst, orbit.
  EffectTrail trail;
  std::vector<EffectHalo> halos;
  EffectBurst burst;
  EffectOrbit orbit;
};

// A drawn effect that plays for a while after activation (duration 1e9: until hidden again).
class Effect : public Component {
 public:
  EffectLook look;
  // Drawing order within the world, as a sprite's; an effect with a sprite on its object is drawn just
  // beneath that sprite instead.
  float order = 0;
  float duration = 0.5f;
  float age = 0;
  bool playing() const { return age < duration; }
  void on_enable() override { age = 0; }
  void update() override { age += static_cast<float>(engine().clock().unscaled_delta); }
};

// Image::shader values that a renderer knows.
// Covers the image's rectangle but for a disc: its centre at the float properties kRevealCentreX and
// kRevealCentreY (fractions of the rectangle, y up), its radius kRevealRadius from 0 (all covered) to 1
// (open past the farthest corner).
inline constexpr const char* kCircularReveal = "circular_reveal";
inline constexpr const char* kRevealCentreX = "Center_X";
inline constexpr const char* kRevealCentreY = "Center_Y";
inline constexpr const char* kRevealRadius = "Radius";

// The first camera of an active object in scene order. Found once and kept while its object stays active;
// a camera waking, enabled, disabled or destroyed makes it look again.
Camera* main_camera(Engine& e);
// Screen pixel (y down) to world point and back, through the main camera.
Vec2 screen_to_world(Engine& e, float px, float py);
Vec2 world_to_screen(Engine& e, Vec3 p);

}  // namespace eng
