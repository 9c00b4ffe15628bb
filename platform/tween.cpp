// Tween manager of the engine stand-in.
#include "platform/tween.h"

#include <algorithm>
#include <utility>

#include "platform/engine.h"

namespace eng {

// Advances timed animations by the engine clock and shapes their progress with easing curves. The
// builders turn a target into a begin and an apply callback and pass them to the manager; the
// returned handle shares the state, so chained settings reach it directly. A tick uses up the
// delay, captures the start value, applies eased progress and finally drops finished entries.
float evaluate(Ease e, float t) {
  constexpr float s = 1.70158f;  // the usual back overshoot
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InBack: return t * t * ((s + 1) * t - s);
    case Ease::OutBack: {
      const float u = t - 1;
      return u * u * ((s + 1) * u + s) + 1;
    }
    case Ease::OutQuad: return -t * (t - 2);
  }
  return t;
}

Tween& Tween::set_delay(float seconds) {
  if (s_) s_->delay = seconds;
  return *this;
}
Tween& Tween::set_ease(Ease e) {
  if (s_) s_->ease = e;
  return *this;
}
Tween& Tween::set_real_time(bool on) {
  if (s_) s_->real_time = on;
  return *this;
}
Tween& Tween::on_complete(std::function<void()> fn) {
  if (s_) s_->on_complete = std::move(fn);
  return *this;
}
void Tween::kill(bool complete) {
  if (!s_ || s_->finished) return;
  // Set before the callbacks, so a kill from inside one of them returns at once and on_complete
  // cannot run twice.
  s_->finished = true;
  if (complete) {
    // A tween killed during its delay has no start value yet. Raw 1 needs no easing: every curve
    // gives 1 there.
    if (!s_->started && s_->begin) s_->begin();
    if (s_->apply) s_->apply(1.0f);
    if (s_->on_complete) s_->on_complete();
  }
}
bool Tween::active() const { return s_ && !s_->finished; }

Tween TweenManager::add(Object* target, float duration, std::function<void()> begin, std::function<void(float)> apply) {
  auto s = std::make_shared<TweenState>();
  s->target = target;
  s->duration = duration;
  s->begin = std::move(begin);
  s->apply = std::move(apply);
  s->created_frame = clock_.frame;
  tweens_.push_back(s);
  return Tween(s);
}

void TweenManager::tick() {
  // Callbacks may add tweens: the fixed count leaves those for a later tick, and the copied
  // pointer survives a reallocation.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto s = tweens_[i];
    if (s->finished) continue;
    // A tween made during a frame starts counting with the next frame, like the sequences' waits.
    if (s->created_frame == clock_.frame) continue;
    double dt = s->real_time ? clock_.unscaled_delta : clock_.delta;
    if (s->delay_elapsed < s->delay) {
      s->delay_elapsed += dt;
      if (s->delay_elapsed + 1e-6 < s->delay) continue;
      // The surplus goes to the animation: delay 0.5, 0.49 waited and a step of 0.02 leave 0.01.
      dt = std::max(0.0, s->delay_elapsed - s->delay);
      s->delay_elapsed = s->delay;
    }
    if (!s->started) {
      s->started = true;
      if (s->begin) s->begin();
    }
    s->elapsed += dt;
    // A zero duration ends on its first step and never reaches the division.
    const bool done = s->duration <= 0 || s->elapsed + 1e-6 >= s->duration;
    const float t = done ? 1.0f : static_cast<float>(s->elapsed / s->duration);
    if (s->apply) s->apply(evaluate(s->ease, t));
    if (done) {
      s->finished = true;
      if (s->on_complete) s->on_complete();
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->finished; }),
                tweens_.end());
}

// Only marks entries, leaving their removal to tick; no end value is applied and on_complete is
// not called.
void TweenManager::kill_target(const Object* target) {
  for (auto& s : tweens_)
    if (s->target == target) s->finished = true;
}

void TweenManager::kill_all() {
  for (auto& s : tweens_) s->finished = true;
  tweens_.clear();
}

Tween tween_move(Object& o, Vec3 to, float duration) {
  auto from = std::make_shared<Vec3>();
  Object* p = &o;
  return o.engine().tweens().add(
      p, duration, [p, from] { *from = p->position(); },
      [p, from, to](float t) { p->set_position(lerp(*from, to, t)); });
}

Tween tween_scale(Object& o, Vec3 to, float duration) {
  auto from = std::make_shared<Vec3>();
  Object* p = &o;
  return o.engine().tweens().add(
      p, duration, [p, from] { *from = p->local_scale; },
      [p, from, to](float t) { p->local_scale = lerp(*from, to, t); });
}

Tween tween_float(Object* target, std::function<float()> get, std::function<void(float)> set, float to,
                  float duration) {
  // Shared by both callbacks and filled when the delay is over, not when the tween is built.
  auto from = std::make_shared<float>();
  return Engine::current().tweens().add(
      target, duration, [get = std::move(get), from] { *from = get(); },
      [set = std::move(set), from, to](float t) { set(*from + (to - *from) * t); });
}

}  // namespace eng
