// Animators: named triggers that start small clips defined in code. Each clip may change its object's
// look over time and fire events at clip times. Every trigger is recorded for tests.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace eng {

struct AnimClip {
  float length = 0;
  bool loop = false;
  std::function<void(Object&, float t)> apply;  // t in seconds since the trigger
  struct Event {
    float time;
    std::function<void()> fn;
  };
  std::vector<Event> events;
};

class Animator : public Component {
 public:
  bool unscaled_time = false;
  void add_clip(const std::string& trigger, AnimClip clip) { clips_[trigger] = std::move(clip); }
  void trigger(const std::string& name);
  const std::string& state() const { return state_; }
  float state_time() const { return state_time_; }
  const std::vector<std::string>& history() const { return history_; }
  void clear_history() { history_.clear(); }
  void update() override;

 private:
  std::map<std::string, AnimClip> clips_;
  std::string state_;
  float state_time_ = 0;
  bool fresh_ = false;
  std::vector<std::string> history_;
};

}  // namespace eng
