// Animators: named triggers that start small clips defined in code. Each clip may change its object's
// look over time and fire events at clip times. The last triggers are kept for tests.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace eng {

// A clip's pose at its length is where it rests: a clip that does not loop is applied at its end once and
// then left alone (once its events have fired) until the next trigger, so that what it set holds.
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
  static constexpr std::size_t kHistory = 64;  // triggers kept

  bool unscaled_time = false;
  void add_clip(std::string_view trigger, AnimClip clip);
  void trigger(std::string_view name);
  const std::string& state() const { return state_; }
  float state_time() const { return state_time_; }
  // The last triggers, oldest first (at most kHistory); a copy, made when asked.
  std::vector<std::string> history() const;
  void clear_history() { history_size_ = 0; }
  void update() override;

 private:
  std::map<std::string, AnimClip, std::less<>> clips_;
  std::string state_;
  AnimClip* clip_ = nullptr;  // the state's clip; null when it has none
  float state_time_ = 0;
  bool fresh_ = false;
  bool resting_ = false;  // the clip has been applied at its end and every event has fired
  // A ring: the next trigger goes to history_next_, overwriting the oldest once it is full.
  std::array<std::string, kHistory> history_;
  std::size_t history_next_ = 0, history_size_ = 0;
};

}  // namespace eng
