// The engine stand-in: a scene tree of objects with components, one clock, scenes opened by name,
// and the frame that drives sequences, tweens and input. One Engine per running app.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/sequence.h"

namespace eng {

class Camera;
class ColliderGrid;
class Engine;
class Object;
class TweenManager;
class UiIndex;
struct Platform;

struct Clock {
  double time = 0;            // game time: scaled by time_scale
  double real_time = 0;       // device time since start, unaffected by time_scale
  double delta = 0;           // game seconds of the current frame
  double unscaled_delta = 0;  // real seconds of the current frame
  float time_scale = 1;
  std::uint64_t frame = 0;
};

class Component {
 public:
  virtual ~Component() = default;
  Object& object() const { return *object_; }
  Engine& engine() const;
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  // On an object: what a component's constructor cannot know yet.
  bool attached() const { return object_ != nullptr; }
  // Active in the hierarchy and enabled: what the engine treats as running.
  bool is_active_and_enabled() const;

  SequenceHandle start_sequence(Sequence s);

  // Lifecycle hooks.
  virtual void awake() {}
  virtual void start() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void update() {}
  virtual void on_destroy() {}
  // A press (tap) on this object's collider.
  virtual void on_press() {}
  virtual bool handles_press() const { return false; }
  // The app went to the background (true) or came back (false).
  virtual void on_app_pause(bool /*paused*/) {}
  // Part of the UI's layout: a canvas, or a rectangle that places its object rather than its transform.
  virtual bool lays_out() const { return false; }

 private:
  friend class Object;
  friend class Engine;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
};

// A transform or collider field: reads as the value it holds, and assigning a new value tells its owner,
// so that what keeps world places (the collider grid) catches up. Assign whole values: a part written on
// its own (x alone) goes unseen.
template <class V, class Owner>
class Watched : public V {
 public:
  Watched(Owner* owner, V v) : V(v), owner_(owner) {}
  Watched(const Watched&) = delete;
  Watched& operator=(const V& v) {
    V::operator=(v);
    owner_->changed();
    return *this;
  }
  Watched& operator=(const Watched& w) {
    if (this != &w) *this = static_cast<const V&>(w);
    return *this;
  }

 private:
  Owner* owner_;
};

class Object {
 public:
  Object(Engine& engine, std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Engine& engine() const { return engine_; }
  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  std::string tag;
  int layer = 0;

  // Hierarchy. Children are owned by their parent.
  Object* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  Object* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  Object* find_child(std::string_view name) const;
  Object* find(std::string_view path) const;  // "a/b/c" below this object
  Object& add_child(std::string name);
  // Moves this object under another parent. world_position_stays keeps its world position.
  void set_parent(Object* parent, bool world_position_stays = true);
  void set_as_last_sibling();
  std::size_t sibling_index() const;

  // Activity.
  bool active_self() const { return active_; }
  bool active_in_hierarchy() const;
  void set_active(bool on);

  // Transform: no rotation in the composition (the game is axis-aligned); rotation is for drawing only.
  Watched<Vec3, Object> local_position{this, {0, 0, 0}};
  Watched<Vec3, Object> local_scale{this, {1, 1, 1}};
  Vec3 rotation{0, 0, 0};
  Vec3 position() const;
  void set_position(Vec3 world);
  Vec3 lossy_scale() const;
  // Has a component of the UI's layout: only such objects ask the UI for their position, and only changes
  // to such objects, or to the trees that hold them, count as changes of the UI.
  bool laid_out() const { return laid_out_; }
  // Objects of the UI's layout at or below this one.
  int laid_out_below() const { return laid_out_below_; }

  template <class T, class... Args>
  T& add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }
  template <class T>
  T* get_in_children() const {
    if (auto p = get<T>()) return p;
    for (auto& ch : children_)
      if (auto p = ch->get_in_children<T>()) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }

 private:
  friend class Engine;
  friend class ColliderGrid;
  friend class Watched<Vec3, Object>;
  void attach(std::unique_ptr<Component> c);
  void hierarchy_activation(bool now_active);
  std::unique_ptr<Object> detach_child(Object* c);
  void adopt(std::unique_ptr<Object> c);
  // The position or scale was assigned: colliders at or below may have moved.
  void changed();

  Engine& engine_;
  std::string name_;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool laid_out_ = false;
  int laid_out_below_ = 0;
  int colliders_below_ = 0;  // colliders in the grid on this object and below it
};

// A template: builds a fresh object hierarchy under a parent. Stands for the editor's prefabs.
struct Prefab {
  std::string name;
  std::function<Object&(Object& parent)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

class Engine {
 public:
  explicit Engine(Platform& platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of the running app (the game's static API reaches it here, as the engine's own statics do).
  static Engine& current();
  static bool has_current();

  Platform& platform() const { return platform_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Scheduler& sequences() { return *scheduler_; }
  TweenManager& tweens() { return *tweens_; }
  ColliderGrid& colliders() { return *colliders_; }

  // Scenes.
  using SceneBuilder = std::function<void(Engine&)>;
  void register_scene(const std::string& name, SceneBuilder build);
  void load_scene(const std::string& name);  // takes effect at the end of the current frame
  void load_scene_now(const std::string& name);
  const std::string& scene_name() const { return scene_name_; }
  Object& scene_root() { return *scene_root_; }
  Object& persistent_root() { return *persistent_root_; }
  Object& create(std::string name, Object* parent = nullptr);
  void dont_destroy_on_load(Object& o);
  Object* find(std::string_view path) const;  // searched in the scene, then the persistent objects

  // Settings the game asks of the engine.
  int target_frame_rate = 60;
  bool multi_touch = true;
  int screen_width = 1080;
  int screen_height = 1920;

  // Frame.
  void frame(double real_seconds);
  bool paused() const { return paused_; }
  void set_app_paused(bool paused);

  // Removes an object and its subtree at the end of the frame.
  void destroy(Object& o);

  // The primary pointer, in screen pixels (y down), and whether it is held.
  float pointer_x = 0;
  float pointer_y = 0;
  bool pointer_held = false;

  // Input: a press at a screen pixel (y down). Interactable UI first, then the colliders of the world.
  bool press_screen(float px, float py);
  bool press_world(Vec2 p);

  // Services provided by the front end (camera mapping, UI layout) live in other headers; these hooks
  // let Object::position() resolve UI rectangles without the engine core depending on them.
  std::function<bool(const Object&, Vec3&)> ui_world_position;
  std::function<bool(float px, float py)> ui_press;

  void visit(const std::function<void(Object&)>& fn);

  // Counts the changes that what the UI offers to presses may follow: a tree holding UI objects destroyed,
  // moved or (de)activated, a component of a UI object added or (dis)abled, a layout rectangle, a button's
  // interactable flag or an image's raycast flag set to a new value, a scene loaded. Whatever is worked out
  // from the UI (where presses land, the focus order) holds while it and the screen size stay the same.
  // Transforms are not counted: the layout does not read them (a scale only draws the rectangle bigger),
  // and the world's objects (tiles, ghosts) come and go without touching it.
  std::uint64_t ui_generation() const { return ui_generation_; }
  void ui_changed() { ++ui_generation_; }
  // The UI's own index of what presses may land on (platform/ui.h), once install_ui has made it.
  std::unique_ptr<UiIndex> ui_index;

  // The main camera as main_camera (render.h) last found it; cleared when a camera comes or goes.
  Camera* main_camera_cache = nullptr;

 private:
  friend class Object;
  friend class Component;
  void update_components(Object& o);
  void start_pending();
  void destroy_scene();

  Platform& platform_;
  Clock clock_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<ColliderGrid> colliders_;
  std::map<std::string, SceneBuilder> scenes_;
  std::string scene_name_;
  std::string pending_scene_;
  std::unique_ptr<Object> scene_root_;
  std::unique_ptr<Object> persistent_root_;
  std::vector<Component*> pending_start_;
  std::vector<Object*> destroy_queue_;
  bool paused_ = false;
  std::uint64_t ui_generation_ = 0;
};

void visit_tree(Object& o, const std::function<void(Object&)>& fn);

}  // namespace eng
