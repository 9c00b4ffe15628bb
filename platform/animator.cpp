// Animator clips and triggers.
#include "platform/animator.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Animator::add_clip(std::string_view trigger, AnimClip clip) {
  auto it = clips_.find(trigger);
  if (it == clips_.end()) it = clips_.emplace(std::string(trigger), AnimClip{}).first;
  it->second = std::move(clip);
  if (trigger == state_) {
    clip_ = &it->second;
    resting_ = false;
  }
}

void Animator::trigger(std::string_view name) {
  // A board's tiles are sent the same trigger again and again: the state's clip stands, and a string that
  // holds the name already is not written again.
  const bool again = state_ == name;
  if (!again) state_.assign(name);
  state_time_ = 0;
  fresh_ = true;
  resting_ = false;
  if (std::string& slot = history_[history_next_]; slot != name) slot.assign(name);
  history_next_ = (history_next_ + 1) % kHistory;
  history_size_ = std::min(history_size_ + 1, kHistory);
  if (!again) {
    auto it = clips_.find(name);
    clip_ = it == clips_.end() ? nullptr : &it->second;
  }
  if (clip_ && clip_->apply) clip_->apply(object(), 0);
}

std::vector<std::string> Animator::history() const {
  std::vector<std::string> out;
  out.reserve(history_size_);
  for (std::size_t i = 0; i < history_size_; ++i)
    out.push_back(history_[(history_next_ + kHistory - history_size_ + i) % kHistory]);
  return out;
}

void Animator::update() {
  if (!clip_) return;
  const float dt = static_cast<float>(unscaled_time ? engine().clock().unscaled_delta : engine().clock().delta);
  const float before = state_time_;
  state_time_ += dt;
  if (resting_) return;
  AnimClip& clip = *clip_;
  float t = state_time_;
  if (clip.loop && clip.length > 0) t = std::fmod(t, clip.length);
  else if (t > clip.length) t = clip.length;
  if (clip.apply) clip.apply(object(), t);
  // Events fire once per pass over their time; an event may trigger another clip, which ends the pass.
  const AnimClip* here = clip_;
  float last_event = 0;
  for (auto& ev : clip.events) {
    last_event = std::max(last_event, ev.time);
    const bool crossed = (fresh_ && ev.time <= 0) || (before < ev.time && state_time_ >= ev.time);
    if (crossed && !clip.loop) {
      ev.fn();
      if (clip_ != here) break;
    }
  }
  // Past its end and its last event, a clip that does not loop has nothing left to change.
  if (clip_ == here && !clip.loop && state_time_ >= clip.length && state_time_ >= last_event) resting_ = true;
  fresh_ = false;
}

}  // namespace eng
