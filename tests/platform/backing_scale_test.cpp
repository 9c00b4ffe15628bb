#include "platform/backing_scale.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

constexpr double kPeriod = 1000.0 / 60;

// Runs frames for the given seconds of a 60 Hz display; cost(ratio) is a frame's interval at that scale.
// Returns how many times the ratio went up.
int run(eng::BackingScale& s, double seconds, const std::function<double(float)>& cost) {
  int ups = 0;
  for (double t = 0; t < seconds * 1000;) {
    const double ms = cost(s.ratio());
    const float before = s.ratio();
    s.frame(ms);
    if (s.ratio() > before) ++ups;
    t += ms;
  }
  return ups;
}

// Where the GPU fills at most `budget` (in units of a 1x backing) a period, a frame at a higher scale takes
// two periods, as a browser misses a vsync.
std::function<double(float)> fill_bound(float budget) {
  return [budget](float r) { return r * r <= budget + 1e-4f ? kPeriod : 2 * kPeriod; };
}

TEST(BackingScale, HoldsTheDeviceRatioWhileFramesAreOnTime) {
  eng::BackingScale s;
  s.set_device_ratio(2.0f);
  EXPECT_FLOAT_EQ(s.ratio(), 2.0f);
  run(s, 30, [](float) { return kPeriod; });
  EXPECT_FLOAT_EQ(s.ratio(), 2.0f);
  EXPECT_NEAR(s.period_ms(), kPeriod, 0.01);
  // A handful of late frames now and then (a garbage collection) is not a fill problem.
  for (int i = 0; i < 3000; ++i) s.frame(i % 200 == 0 ? 40 : kPeriod);
  EXPECT_FLOAT_EQ(s.ratio(), 2.0f);
}

TEST(BackingScale, StepsDownToOnePixelPerCssPixelAndNoFurther) {
  eng::BackingScale s;
  s.set_device_ratio(2.0f);
  std::set<float> seen;
  for (double t = 0; t < 10000; t += 2 * kPeriod) {
    s.frame(2 * kPeriod);
    seen.insert(s.ratio());
  }
  EXPECT_FLOAT_EQ(s.ratio(), 1.0f);
  EXPECT_EQ(seen, (std::set<float>{1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));  // in steps, none skipped
}

TEST(BackingScale, SettlesWhereTheFillFitsAndTriesUpLessOftenAfterFailing) {
  eng::BackingScale s;
  s.set_device_ratio(2.0f);
  run(s, 5, fill_bound(2.25f));  // 1.5 x 1.5 fits, 1.75 x 1.75 does not
  EXPECT_FLOAT_EQ(s.ratio(), 1.5f);
  // Each try up fails and is taken back; the waits between tries double, up to about a minute.
  const int early = run(s, 60, fill_bound(2.25f));
  const int late = run(s, 120, fill_bound(2.25f));
  EXPECT_GE(early, 2);
  EXPECT_LE(early, 5);
  EXPECT_LE(late, 3);
  EXPECT_FLOAT_EQ(s.ratio(), 1.5f);
  // Headroom again (the board got simpler): back to the device's ratio, a step at a time.
  run(s, 240, fill_bound(4.0f));
  EXPECT_FLOAT_EQ(s.ratio(), 2.0f);
}

TEST(BackingScale, PausesAndSkippedFramesSayNothing) {
  eng::BackingScale s;
  s.set_device_ratio(2.625f);
  run(s, 1, [](float) { return kPeriod; });
  // A hidden tab's gap, zero or nonsense intervals, and frames marked as one-off work.
  for (double ms : {1000.0, 5000.0, 0.0, -3.0}) EXPECT_FALSE(s.frame(ms));
  for (int i = 0; i < 200; ++i) {
    s.skip_next();
    s.frame(100);
  }
  EXPECT_FLOAT_EQ(s.ratio(), 2.625f);
}

TEST(BackingScale, JudgesLatenessByTheDisplaysOwnPeriod) {
  // At 120 Hz a 12 ms frame misses; at 60 Hz it is early.
  eng::BackingScale fast;
  fast.set_device_ratio(2.0f);
  for (int i = 0; i < 60; ++i) fast.frame(1000.0 / 120);
  for (int i = 0; i < 120; ++i) fast.frame(12);
  EXPECT_LT(fast.ratio(), 2.0f);
  eng::BackingScale slow;
  slow.set_device_ratio(2.0f);
  for (int i = 0; i < 600; ++i) slow.frame(i < 60 ? kPeriod : 12);
  EXPECT_FLOAT_EQ(slow.ratio(), 2.0f);
}

TEST(BackingScale, FollowsTheDeviceRatio) {
  eng::BackingScale s;
  s.set_device_ratio(0.5f);  // a zoomed-out page: never under one pixel per CSS pixel
  EXPECT_FLOAT_EQ(s.ratio(), 1.0f);
  s.set_device_ratio(2.0f);  // onto a denser screen: reached by trying up, as headroom allows
  EXPECT_FLOAT_EQ(s.ratio(), 1.0f);
  run(s, 30, [](float) { return kPeriod; });
  EXPECT_FLOAT_EQ(s.ratio(), 2.0f);
  s.set_device_ratio(1.5f);  // onto a coarser one: at once
  EXPECT_FLOAT_EQ(s.ratio(), 1.5f);
}

}  // namespace
