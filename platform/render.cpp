// Camera mapping between screen pixels and the world.
#include "platform/render.h"

namespace eng {

// Overwrites the main camera's size on every update, so a size set directly on that camera lasts
// only until the next one.
void VirtualCamera::update() {
  if (Camera* c = main_camera(engine())) c->orthographic_size = orthographic_size;
}

void Camera::awake() { engine().main_camera_cache = nullptr; }
void Camera::on_enable() { engine().main_camera_cache = nullptr; }
void Camera::on_disable() { engine().main_camera_cache = nullptr; }
// Without this the cache would point at a destroyed component, which main_camera reads before it
// searches.
void Camera::on_destroy() { engine().main_camera_cache = nullptr; }

namespace {
// Depth-first, parent before children; an inactive object rules out its whole subtree.
Camera* first_camera(Object& o) {
  if (!o.active_self()) return nullptr;
  if (auto* c = o.get<Camera>()) return c;
  for (std::size_t i = 0; i < o.child_count(); ++i)
    if (Camera* c = first_camera(*o.child(i))) return c;
  return nullptr;
}
}  // namespace

Camera* main_camera(Engine& e) {
  Camera* cam = e.main_camera_cache;
  if (cam && cam->object().active_in_hierarchy()) return cam;
  cam = nullptr;
  // The persistent root is searched first, so its camera wins over one in the scene. Finding none
  // caches null, and the next call searches again.
  for (Object* root : {&e.persistent_root(), &e.scene_root()})
    for (std::size_t i = 0; !cam && i < root->child_count(); ++i) cam = first_camera(*root->child(i));
  e.main_camera_cache = cam;
  return cam;
}

// Without a camera the view is centred on the origin with half-height 5. On an 800 by 600 screen
// that maps pixel (800, 0) to about (6.67, 5).
Vec2 screen_to_world(Engine& e, float px, float py) {
  Camera* cam = main_camera(e);
  const float size = cam ? cam->orthographic_size : 5.0f;
  const Vec3 c = cam ? cam->object().position() : Vec3{};
  const float h = static_cast<float>(e.screen_height), w = static_cast<float>(e.screen_width);
  const float aspect = w / h;
  return {c.x + (px / w - 0.5f) * 2 * size * aspect, c.y + (0.5f - py / h) * 2 * size};
}

// Inverse of screen_to_world; p.z is ignored.
Vec2 world_to_screen(Engine& e, Vec3 p) {
  Camera* cam = main_camera(e);
  const float size = cam ? cam->orthographic_size : 5.0f;
  const Vec3 c = cam ? cam->object().position() : Vec3{};
  const float h = static_cast<float>(e.screen_height), w = static_cast<float>(e.screen_width);
  const float aspect = w / h;
  return {((p.x - c.x) / (2 * size * aspect) + 0.5f) * w, (0.5f - (p.y - c.y) / (2 * size)) * h};
}

}  // namespace eng
