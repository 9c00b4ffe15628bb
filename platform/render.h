// What a renderer draws of the world: sprites, lines and the camera. Headless runs keep the same data.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

namespace eng {

// World items of this order and above are drawn over the canvases of sort order 0 (the game's own panels)
// and below the others (popups): a coin flying onto a counter of the top panel, say.
inline constexpr int kOverlayOrder = 1000;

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
};

// The virtual camera whose lens size the main camera follows every frame.
class VirtualCamera : public Component {
 public:
  float orthographic_size = 10;
  void update() override;
};

// Particle-style effects: a burst that plays for a while after activation; the renderer draws it.
class Effect : public Component {
 public:
  std::string kind;     // "break", "coin_arrive", "magic", ...
  float duration = 0.5f;
  float age = 0;
  bool playing() const { return age < duration; }
  void on_enable() override { age = 0; }
  void update() override { age += static_cast<float>(engine().clock().unscaled_delta); }
};

Camera* main_camera(Engine& e);
// Screen pixel (y down) to world point and back, through the main camera.
Vec2 screen_to_world(Engine& e, float px, float py);
Vec2 world_to_screen(Engine& e, Vec3 p);

}  // namespace eng
