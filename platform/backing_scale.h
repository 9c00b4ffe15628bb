// The canvas's backing scale (device pixels per CSS pixel) chosen from the frames' pace: where the GPU cannot
// fill the picture at the device's ratio in a frame, fewer pixels at a steady 60 frames a second play better
// than a sharper picture that stutters. The scale steps down while frames come late, down to one pixel per
// CSS pixel, and tries a step up again after a long run of frames on time; a step up that makes frames late
// is taken back, and the next try waits twice as long.
#pragma once

#include <cstdint>

namespace eng {

class BackingScale {
 public:
  struct Options {
    float step = 0.25f;           // ratio change per step
    float lowest = 1.0f;          // one device pixel per CSS pixel
    int window = 30;              // frames judged together (half a second at 60)
    int late_in_window = 3;       // this many late frames in a window step the ratio down
    double late_factor = 1.5;     // a frame is late past this many display periods
    int up_after = 300;           // on-time frames before a step up is tried (5 s at 60)
    int up_after_most = 3600;     // the longest wait after failed tries
    double ignore_over_ms = 250;  // a pause this long (a hidden tab, a load) says nothing of the fill
    // Displays refresh at 60 Hz or faster: frames that all come slower are all late, not a slow display.
    double longest_period_ms = 1000.0 / 60 * 1.05;
  };
  BackingScale();
  explicit BackingScale(Options options);

  // The device's ratio, already capped where more pixels show nothing: the most the scale goes to. The
  // scale starts there (and is held to it when it falls).
  void set_device_ratio(float ratio);
  // One frame's interval (ms since the frame before). True when the ratio changed with it.
  bool frame(double interval_ms);
  // The frame that just ran did one-off work (files read in, a resize): the next interval is not counted.
  void skip_next() { skip_ = true; }
  float ratio() const { return ratio_; }
  // The display's frame period as measured (ms), 0 until a window has been seen.
  double period_ms() const { return period_; }

 private:
  void change(float to);

  Options o_;
  float device_ = 1, ratio_ = 1;
  double period_ = 0;
  double sum_ = 0;
  double intervals_[64] = {};
  int count_ = 0, late_ = 0;
  int on_time_ = 0;       // on-time frames since the last late window or change
  int wait_up_ = 0;       // on-time frames needed before the next try up
  bool probing_ = false;  // the last change was a try up, not yet proven
  int probe_windows_ = 0;
  bool skip_ = false;
  bool started_ = false;
};

}  // namespace eng
