// Camera mapping between screen pixels and the world.
#include "platform/render.h"

namespace eng {

void VirtualCamera::update() {
  if (Camera* c = main_camera(engine())) c->orthographic_size = orthographic_size;
}

Camera* main_camera(Engine& e) {
  Camera* cam = nullptr;
  e.visit([&](Object& o) {
    if (!cam && o.active_in_hierarchy())
      if (auto* c = o.get<Camera>()) cam = c;
  });
  return cam;
}

Vec2 screen_to_world(Engine& e, float px, float py) {
  Camera* cam = main_camera(e);
  const float size = cam ? cam->orthographic_size : 5.0f;
  const Vec3 c = cam ? cam->object().position() : Vec3{};
  const float h = static_cast<float>(e.screen_height), w = static_cast<float>(e.screen_width);
  const float aspect = w / h;
  return {c.x + (px / w - 0.5f) * 2 * size * aspect, c.y + (0.5f - py / h) * 2 * size};
}

Vec2 world_to_screen(Engine& e, Vec3 p) {
  Camera* cam = main_camera(e);
  const float size = cam ? cam->orthographic_size : 5.0f;
  const Vec3 c = cam ? cam->object().position() : Vec3{};
  const float h = static_cast<float>(e.screen_height), w = static_cast<float>(e.screen_width);
  const float aspect = w / h;
  return {((p.x - c.x) / (2 * size * aspect) + 0.5f) * w, (0.5f - (p.y - c.y) / (2 * size)) * h};
}

}  // namespace eng
