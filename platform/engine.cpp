// Objects, components, scenes and the frame of the engine stand-in.
#include "platform/engine.h"

#include <algorithm>
#include <cassert>

#include "platform/ads.h"
#include "platform/capture.h"
#include "platform/game_backend.h"
#include "platform/social_login.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/web_request.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace eng {

namespace {
// Set by the Engine constructor, so the engine built last is the current one; the destructor
// clears it only if it still points to that engine.
Engine* g_current = nullptr;
}

// ---- Component ----

Engine& Component::engine() const { return object_->engine(); }

bool Component::is_active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy(); }

// With an inactive object only the flag changes here; hierarchy_activation reads it and runs
// on_enable once the object becomes active. Disabling does not end the component's sequences,
// while deactivating its object does.
void Component::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!object_) return;
  if (object_->laid_out()) engine().ui_changed();
  if (!object_->active_in_hierarchy()) return;
  if (on) {
    on_enable();
    if (!started_) engine().pending_start_.push_back(this);
  } else {
    on_disable();
  }
}

SequenceHandle Component::start_sequence(Sequence s) { return engine().sequences().start(std::move(s), this); }

// ---- Object ----

Object::Object(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Object::~Object() {
  // Children go first, so their on_destroy still finds this object and its components in place.
  children_.clear();
  for (auto& c : components_) {
    c->on_destroy();
    engine_.sequences().stop_owned(c.get());
    // The start queue holds raw pointers, so a component that dies before its start must leave it,
    // or start_pending would touch freed memory.
    auto& ps = engine_.pending_start_;
    ps.erase(std::remove(ps.begin(), ps.end(), c.get()), ps.end());
  }
  engine_.tweens().kill_target(this);
  // An object queued for destruction may die earlier, with its parent; taking it out here keeps
  // frame() from popping a dead pointer.
  auto& dq = engine_.destroy_queue_;
  dq.erase(std::remove(dq.begin(), dq.end(), this), dq.end());
}

Object* Object::find_child(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// Walks one path segment per turn: "a/b" looks up "a", then "b" below it. An empty path gives this
// object itself, and the first missing segment gives null. Among siblings of the same name the
// first one is taken.
Object* Object::find(std::string_view path) const {
  const Object* o = this;
  while (!path.empty() && o) {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    o = o->find_child(head);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Object*>(o);
}

Object& Object::add_child(std::string name) {
  auto o = std::make_unique<Object>(engine_, std::move(name));
  Object& ref = *o;
  ref.parent_ = this;
  children_.push_back(std::move(o));
  return ref;
}

std::unique_ptr<Object> Object::detach_child(Object* c) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == c) {
      auto owned = std::move(*it);
      children_.erase(it);
      owned->parent_ = nullptr;
      // The subtree keeps its own count, and each ancestor it leaves loses that amount: taking out
      // a branch with 3 laid-out objects lowers this object and everything above it by 3. adopt()
      // adds the same 3 to the new ancestors.
      if (const int u = owned->laid_out_below_; u > 0) {
        for (Object* o = this; o; o = o->parent_) o->laid_out_below_ -= u;
        engine_.ui_changed();
      }
      if (const int n = owned->colliders_below_; n > 0) {
        for (Object* o = this; o; o = o->parent_) o->colliders_below_ -= n;
        engine_.colliders().stale();
      }
      return owned;
    }
  }
  return nullptr;
}

void Object::adopt(std::unique_ptr<Object> c) {
  c->parent_ = this;
  // Both counts are read before the move below, which leaves c null.
  const int n = c->colliders_below_;
  const int u = c->laid_out_below_;
  children_.push_back(std::move(c));
  if (u > 0) {
    for (Object* o = this; o; o = o->parent_) o->laid_out_below_ += u;
    engine_.ui_changed();
  }
  if (n > 0) {
    for (Object* o = this; o; o = o->parent_) o->colliders_below_ += n;
    engine_.colliders().stale();
  }
}

void Object::changed() {
  // Assigning a position or scale lands here through Watched; a subtree without colliders leaves
  // the grid as it is.
  if (colliders_below_ > 0) engine_.colliders().stale();
}

// Works on an object that already has a parent, so not on the two roots. World position and
// activity are taken before the detach, because both depend on the old ancestors. The enable and
// disable hooks run only if the move changes the effective activity.
void Object::set_parent(Object* parent, bool world_position_stays) {
  if (!parent || parent == parent_) return;
  const Vec3 world = position();
  const bool was_active = active_in_hierarchy();
  auto owned = parent_->detach_child(this);
  assert(owned);
  parent->adopt(std::move(owned));
  if (world_position_stays) set_position(world);
  const bool now_active = active_in_hierarchy();
  if (was_active != now_active) hierarchy_activation(now_active);
}

void Object::set_as_last_sibling() {
  if (!parent_) return;
  // detach_child clears parent_, so the parent is kept in a local. The activation hooks do not run
  // for a reorder.
  Object* p = parent_;
  p->adopt(p->detach_child(this));
}

std::size_t Object::sibling_index() const {
  if (!parent_) return 0;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return i;
  return 0;
}

bool Object::active_in_hierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::set_active(bool on) {
  if (active_ == on) return;
  const bool was = active_in_hierarchy();
  active_ = on;
  if (laid_out_below_ > 0) engine_.ui_changed();
  const bool now = active_in_hierarchy();
  // Under an inactive ancestor the effective state stays false, so only the flag changes and no
  // hook runs.
  if (was != now) hierarchy_activation(now);
}

void Object::hierarchy_activation(bool now_active) {
  // Loops by index, since a hook may add components or children and so reallocate the vector.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (now_active) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
      }
      if (c->enabled_) {
        c->on_enable();
        if (!c->started_) engine_.pending_start_.push_back(c);
      }
    } else {
      if (c->enabled_) c->on_disable();
      // A deactivated object's sequences end, as in the engine.
      engine_.sequences().stop_owned(c);
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Object* ch = children_[i].get();
    // A child switched off by itself was inactive before and stays so, hence its whole branch is
    // skipped.
    if (ch->active_) ch->hierarchy_activation(now_active);
  }
}

Vec3 Object::position() const {
  // The UI hook may decline by returning false; the transform then decides, as for other objects.
  if (laid_out_ && engine_.ui_world_position) {
    Vec3 p;
    if (engine_.ui_world_position(*this, p)) return p;
  }
  if (!parent_) return local_position;
  return parent_->position() + mul(parent_->lossy_scale(), local_position);
}

// The inverse of the transform part of position(): with the parent at x = 10 and scale 2, world x
// = 16 gives local 3, since 10 + 2 * 3 = 16. An axis with parent scale 0 gets local 0 instead of a
// division by zero.
void Object::set_position(Vec3 world) {
  if (!parent_) {
    local_position = world;
    return;
  }
  const Vec3 pp = parent_->position();
  const Vec3 ps = parent_->lossy_scale();
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  local_position = {div(world.x - pp.x, ps.x), div(world.y - pp.y, ps.y), div(world.z - pp.z, ps.z)};
}

Vec3 Object::lossy_scale() const {
  if (!parent_) return local_scale;
  return mul(parent_->lossy_scale(), local_scale);
}

void Object::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  // An object counts once, however many layout components it holds.
  if (!laid_out_ && raw->lays_out()) {
    laid_out_ = true;
    for (Object* o = this; o; o = o->parent_) o->laid_out_below_ += 1;
  }
  components_.push_back(std::move(c));
  if (laid_out_) engine_.ui_changed();
  // A new component may change how a collider here or below is placed (a UI rectangle, say).
  if (colliders_below_ > 0) engine_.colliders().stale();
  // On an inactive object awake waits for the first activation, in hierarchy_activation. The
  // component is already in the list here, so its awake can find it and its siblings through the
  // object.
  if (active_in_hierarchy()) {
    raw->awoken_ = true;
    raw->awake();
    if (raw->enabled_) {
      raw->on_enable();
      engine_.pending_start_.push_back(raw);
    }
  }
}

// ---- Engine ----

Engine::Engine(Platform& platform)
    : platform_(platform),
      scheduler_(std::make_unique<Scheduler>(clock_)),
      tweens_(std::make_unique<TweenManager>(clock_)),
      colliders_(std::make_unique<ColliderGrid>(*this)) {
  g_current = this;
  scene_root_ = std::make_unique<Object>(*this, "<scene>");
  persistent_root_ = std::make_unique<Object>(*this, "<persistent>");
}

Engine::~Engine() {
  scheduler_->stop_all();
  tweens_->kill_all();
  // The trees are torn down by hand while the scheduler, the tweens and both queues still exist,
  // because ~Object uses them all; left to member destruction, the queues would be gone first. The
  // second stop_all ends what on_destroy hooks may have started.
  scene_root_.reset();
  persistent_root_.reset();
  scheduler_->stop_all();
  if (g_current == this) g_current = nullptr;
}

Engine& Engine::current() {
  assert(g_current);
  return *g_current;
}
bool Engine::has_current() { return g_current != nullptr; }

void Engine::register_scene(const std::string& name, SceneBuilder build) { scenes_[name] = std::move(build); }

void Engine::load_scene(const std::string& name) { pending_scene_ = name; }

void Engine::destroy_scene() {
  auto old = std::move(scene_root_);
  // The new root is in place before the old tree dies, so on_destroy hooks that call create() or
  // find() meet a valid, empty scene.
  scene_root_ = std::make_unique<Object>(*this, "<scene>");
  old.reset();
  ui_changed();
}

void Engine::load_scene_now(const std::string& name) {
  auto it = scenes_.find(name);
  // An unknown name leaves the current scene standing.
  if (it == scenes_.end()) return;
  destroy_scene();
  scene_name_ = name;
  it->second(*this);
}

Object& Engine::create(std::string name, Object* parent) {
  return (parent ? *parent : *scene_root_).add_child(std::move(name));
}

void Engine::dont_destroy_on_load(Object& o) {
  if (o.parent() == persistent_root_.get()) return;
  o.set_parent(persistent_root_.get(), true);
}

Object* Engine::find(std::string_view path) const {
  // An empty path resolves to the root itself, which is not handed out.
  if (Object* o = scene_root_->find(path); o && o != scene_root_.get()) return o;
  if (Object* o = persistent_root_->find(path); o && o != persistent_root_.get()) return o;
  return nullptr;
}

void visit_tree(Object& o, const std::function<void(Object&)>& fn) {
  fn(o);
  for (std::size_t i = 0; i < o.child_count(); ++i) visit_tree(*o.child(i), fn);
}

void Engine::visit(const std::function<void(Object&)>& fn) {
  for (std::size_t i = 0; i < persistent_root_->child_count(); ++i) visit_tree(*persistent_root_->child(i), fn);
  for (std::size_t i = 0; i < scene_root_->child_count(); ++i) visit_tree(*scene_root_->child(i), fn);
}

void Engine::start_pending() {
  // Starting may queue more components; they start in the same pass.
  for (std::size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i];
    // A component enabled, disabled and enabled again may be queued twice; started_ lets it start
    // once. One that is not running now stays queued for a later frame.
    if (c->started_ || !c->is_active_and_enabled()) continue;
    c->started_ = true;
    c->start();
  }
  pending_start_.erase(
      std::remove_if(pending_start_.begin(), pending_start_.end(), [](Component* c) { return c->started_; }),
      pending_start_.end());
}

void Engine::update_components(Object& o) {
  if (!o.active_) return;
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->enabled_ && c->started_) c->update();
    // An update may deactivate its own object; the remaining components and the children are then
    // left out.
    if (!o.active_) return;
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i) update_components(*o.children_[i]);
}

void Engine::frame(double real_seconds) {
  // A long stall (debugger, background tab) must not fast-forward the game.
  if (real_seconds < 0) real_seconds = 0;
  // A stall of 2 s counts as 0.25 s, and at time_scale 0.5 the game moves on by 0.125 s. real_time
  // grows by the capped value too.
  if (real_seconds > 0.25) real_seconds = 0.25;
  clock_.frame += 1;
  clock_.unscaled_delta = real_seconds;
  clock_.delta = real_seconds * clock_.time_scale;
  clock_.real_time += real_seconds;
  clock_.time += clock_.delta;
  // Replies are delivered before start_pending, so components their callbacks create can start and
  // update in this same frame.
  if (platform_.web) platform_.web->pump();
  if (platform_.videos) platform_.videos->pump();
  if (platform_.social) platform_.social->pump();
  if (platform_.backend) platform_.backend->pump();
  if (platform_.capture) platform_.capture->pump();
  start_pending();
  update_components(*persistent_root_);
  update_components(*scene_root_);
  scheduler_->tick();
  tweens_->tick();
  // The queue is read afresh each turn, since a dying object may queue others or remove its queued
  // descendants.
  while (!destroy_queue_.empty()) {
    Object* o = destroy_queue_.back();
    destroy_queue_.pop_back();
    if (o->parent()) o->parent()->detach_child(o);  // the returned owner deletes it
  }
  if (!pending_scene_.empty()) {
    // The name is taken out first, so a scene builder may itself call load_scene for the next
    // frame. Components of the new scene start in that frame as well.
    std::string s = std::move(pending_scene_);
    pending_scene_.clear();
    load_scene_now(s);
  }
}

void Engine::destroy(Object& o) {
  // Only queues the object, so components may destroy their own object in the middle of an update.
  if (std::find(destroy_queue_.begin(), destroy_queue_.end(), &o) == destroy_queue_.end()) destroy_queue_.push_back(&o);
}

void Engine::set_app_paused(bool paused) {
  paused_ = paused;
  // Collected first and called afterwards, so hooks that add or move objects do not disturb the
  // walk.
  std::vector<Component*> all;
  visit([&](Object& o) {
    if (!o.active_in_hierarchy()) return;
    for (auto& c : o.components())
      if (c->enabled()) all.push_back(c.get());
  });
  for (Component* c : all) c->on_app_pause(paused);
}

bool Engine::press_screen(float px, float py) {
  if (ui_press && ui_press(px, py)) return true;
  return press_world(screen_to_world(*this, px, py));
}

bool Engine::press_world(Vec2 p) {
  // All colliders are flat (z = 0): the first one found at the point, in scene order, whose object handles
  // presses takes it. An object counts by its first collider.
  std::vector<Object*> hits;
  for (BoxCollider2D* c : colliders_->near(p, p)) {
    Object& ob = c->object();
    // near() gives candidates and contains() decides. Comparing with the first collider lists an
    // object once; if that collider is disabled, its others do not stand in for it.
    if (ob.active_in_hierarchy() && ob.get<BoxCollider2D>() == c && c->enabled() && c->contains(p)) hits.push_back(&ob);
  }
  for (Object* h : hits) {
    bool any = false;
    for (auto& c : h->components()) {
      // Every enabled handler on the object gets the press, and objects further down the list then
      // get none.
      if (c->enabled() && c->handles_press()) {
        c->on_press();
        any = true;
      }
    }
    if (any) return true;
  }
  return false;
}

}  // namespace eng
