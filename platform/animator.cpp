// Animator clips and triggers.
#include "platform/animator.h"

#include <cmath>

namespace eng {

void Animator::trigger(const std::string& name) {
  state_ = name;
  state_time_ = 0;
  fresh_ = true;
  history_.push_back(name);
  if (history_.size() > 64) history_.erase(history_.begin());
  auto it = clips_.find(name);
  if (it != clips_.end() && it->second.apply) it->second.apply(object(), 0);
}

void Animator::update() {
  auto it = clips_.find(state_);
  if (it == clips_.end()) return;
  AnimClip& clip = it->second;
  const float dt = static_cast<float>(unscaled_time ? engine().clock().unscaled_delta : engine().clock().delta);
  const float before = state_time_;
  state_time_ += dt;
  float t = state_time_;
  if (clip.loop && clip.length > 0) t = std::fmod(t, clip.length);
  else if (t > clip.length) t = clip.length;
  if (clip.apply) clip.apply(object(), t);
  // Events fire once per pass over their time; copy the state so an event may trigger another clip.
  const std::string here = state_;
  for (auto& ev : clip.events) {
    const bool crossed = (fresh_ && ev.time <= 0) || (before < ev.time && state_time_ >= ev.time);
    if (crossed && !clip.loop) {
      ev.fn();
      if (state_ != here) break;
    }
  }
  fresh_ = false;
}

}  // namespace eng
