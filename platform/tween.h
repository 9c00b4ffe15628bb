// Tweens: move, scale and float-property animations with delay, easing, game or real time,
// completion callbacks and kill. Tweens are owned by the manager; handles are weak.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/math.h"

namespace eng {

class Object;
class Engine;
struct Clock;

enum class Ease { Linear, InBack, OutBack, OutQuad };
// The tween library's default curve.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float evaluate(Ease e, float t);

struct TweenState {
  Object* target = nullptr;
  float duration = 0;
  float delay = 0;
  double elapsed = 0;  // doubles: float sums of 1/60 s steps miss the end by a few ulps
  double delay_elapsed = 0;
  Ease ease = kDefaultEase;
  bool real_time = false;
  bool started = false;
  bool finished = false;
  std::uint64_t created_frame = 0;
  std::function<void()> begin;       // captures the start value
  std::function<void(float)> apply;  // eased progress 0..1
  std::function<void()> on_complete;
};

// Chained settings of a tween just created; they must be made before the next frame.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<TweenState> s) : s_(std::move(s)) {}
  Tween& set_delay(float seconds);
  Tween& set_ease(Ease e);
  Tween& set_real_time(bool on = true);
  Tween& on_complete(std::function<void()> fn);
  // Stops it where it is; with complete it jumps to the end and runs the callback.
  void kill(bool complete = false);
  bool active() const;

 private:
  std::shared_ptr<TweenState> s_;
};

class TweenManager {
 public:
  explicit TweenManager(const Clock& clock) : clock_(clock) {}
  Tween add(Object* target, float duration, std::function<void()> begin, std::function<void(float)> apply);
  void tick();
  void kill_target(const Object* target);
  void kill_all();

 private:
  const Clock& clock_;
  std::vector<std::shared_ptr<TweenState>> tweens_;
};

// Builders.
Tween tween_move(Object& o, Vec3 to, float duration);
Tween tween_scale(Object& o, Vec3 to, float duration);
Tween tween_float(Object* target, std::function<float()> get, std::function<void(float)> set, float to, float duration);

}  // namespace eng
