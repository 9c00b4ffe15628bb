#include "platform/backing_scale.h"

#include <algorithm>
#include <cmath>

namespace eng {

BackingScale::BackingScale() : BackingScale(Options{}) {}

BackingScale::BackingScale(Options options) : o_(options) {
  o_.window = std::clamp(o_.window, 4, 64);
  wait_up_ = o_.up_after;
}

void BackingScale::set_device_ratio(float ratio) {
  device_ = std::max(o_.lowest, std::isfinite(ratio) ? ratio : o_.lowest);
  // The first frames start sharp; a screen with fewer pixels per CSS pixel lowers the scale at once, one
  // with more leaves it to the next try up.
  if (!started_) ratio_ = device_;
  started_ = true;
  ratio_ = std::min(ratio_, device_);
}

void BackingScale::change(float to) {
  ratio_ = std::clamp(to, o_.lowest, device_);
  // The resize itself costs the next frame: not counted against the new scale.
  skip_ = true;
  count_ = late_ = 0;
  sum_ = 0;
  on_time_ = 0;
}

bool BackingScale::frame(double interval_ms) {
  if (skip_ || !(interval_ms > 0) || interval_ms > o_.ignore_over_ms) {
    skip_ = false;
    return false;
  }
  intervals_[count_++] = interval_ms;
  sum_ += interval_ms;
  if (period_ > 0 && interval_ms > o_.late_factor * period_) ++late_;
  if (count_ < o_.window) return false;

  // The display's period: the lowest median a window has shown (a busy window only lengthens it).
  double sorted[64];
  std::copy(intervals_, intervals_ + count_, sorted);
  std::nth_element(sorted, sorted + count_ / 2, sorted + count_);
  const double median = std::min(sorted[count_ / 2], o_.longest_period_ms);
  const bool first_window = period_ == 0;
  if (first_window || median < period_) period_ = median;
  if (first_window) {
    late_ = 0;
    for (int i = 0; i < count_; ++i) late_ += intervals_[i] > o_.late_factor * period_ ? 1 : 0;
  }
  // Late: several frames past one and a half periods, or the window as a whole a tenth slower.
  const bool late = late_ >= o_.late_in_window || sum_ / count_ > 1.1 * period_;
  const int frames = count_;
  count_ = late_ = 0;
  sum_ = 0;

  if (late) {
    if (probing_) {
      // The try up was too much: back down, and the next try waits longer.
      probing_ = false;
      wait_up_ = std::min(o_.up_after_most, wait_up_ * 2);
    }
    if (ratio_ > o_.lowest) {
      change(ratio_ - o_.step);
      return true;
    }
    on_time_ = 0;
    return false;
  }
  if (probing_ && ++probe_windows_ >= 2) {
    probing_ = false;  // held up: the scale is good here
    wait_up_ = o_.up_after;
  }
  on_time_ += frames;
  if (ratio_ < device_ && on_time_ >= wait_up_) {
    probing_ = true;
    probe_windows_ = 0;
    change(ratio_ + o_.step);
    return true;
  }
  return false;
}

}  // namespace eng
