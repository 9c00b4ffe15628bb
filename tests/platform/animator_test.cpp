// Animator clips: a clip that does not loop rests at its end pose, events fire once per pass however long
// the clip rests, and the trigger history keeps the newest triggers in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/platform.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Clips : ::testing::Test {
  eng::Platform platform;
  eng::Engine e{platform};
  eng::Object& obj = e.create("o");
  eng::Animator& anim = obj.add<eng::Animator>();
  std::vector<float> applied;  // t of every apply
  std::vector<std::string> fired;

  Clips() { e.frame(kFrame); }  // the animator starts
  eng::AnimClip clip(float length, bool loop) {
    eng::AnimClip c;
    c.length = length;
    c.loop = loop;
    c.apply = [this](eng::Object&, float t) { applied.push_back(t); };
    return c;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kFrame);
  }
};

TEST_F(Clips, AClipThatDoesNotLoopIsAppliedAtItsEndOnceAndRestsUntilTriggeredAgain) {
  anim.add_clip("grow", clip(0.1f, false));
  anim.trigger("grow");
  frames(60);
  // The trigger's t = 0, one per frame up to the end (about six), the end itself once.
  const std::size_t applies = applied.size();
  EXPECT_LE(applies, 8u);
  EXPECT_FLOAT_EQ(applied.back(), 0.1f);
  frames(60);
  EXPECT_EQ(applied.size(), applies);
  EXPECT_NEAR(anim.state_time(), 2.0f, 1e-3);  // the clock keeps running while it rests
  applied.clear();
  anim.trigger("grow");
  frames(2);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_FLOAT_EQ(applied.front(), 0.0f);
}

TEST_F(Clips, ALoopingClipAndAClipOfNoLengthBehaveAsBefore) {
  anim.add_clip("pulse", clip(0.1f, true));
  anim.trigger("pulse");
  frames(30);
  EXPECT_EQ(applied.size(), 31u);  // never rests
  applied.clear();
  anim.add_clip("set", clip(0, false));
  anim.trigger("set");
  frames(30);
  EXPECT_EQ(applied, (std::vector<float>{0, 0}));  // at the trigger and on the first frame
}

TEST_F(Clips, EventsFireOncePerPassEvenPastTheClipsEnd) {
  eng::AnimClip c = clip(0.1f, false);
  c.events.push_back({0, [this] { fired.push_back("start"); }});
  c.events.push_back({0.05f, [this] { fired.push_back("mid"); }});
  c.events.push_back({0.5f, [this] { fired.push_back("late"); }});  // after the pose has stopped changing
  anim.add_clip("go", std::move(c));
  anim.trigger("go");
  frames(120);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "mid", "late"}));
  EXPECT_FLOAT_EQ(applied.back(), 0.1f);
  const std::size_t applies = applied.size();
  frames(30);
  EXPECT_EQ(applied.size(), applies);
}

TEST_F(Clips, AnEventThatTriggersAnotherClipEndsThePass) {
  eng::AnimClip first = clip(0.1f, false);
  first.events.push_back({0.05f, [this] { anim.trigger("second"); }});
  first.events.push_back({0.05f, [this] { fired.push_back("not reached"); }});
  anim.add_clip("first", std::move(first));
  eng::AnimClip second = clip(0.2f, false);
  second.events.push_back({0.1f, [this] { fired.push_back("second"); }});
  anim.add_clip("second", std::move(second));
  anim.trigger("first");
  frames(60);
  EXPECT_EQ(anim.state(), "second");
  EXPECT_EQ(fired, std::vector<std::string>{"second"});
}

TEST_F(Clips, AClipAddedForTheCurrentStatePlaysAndATriggerWithoutAClipDoesNothing) {
  anim.trigger("later");
  frames(3);
  EXPECT_TRUE(applied.empty());
  anim.add_clip("later", clip(0.5f, false));
  frames(1);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_NEAR(applied[0], kFrame, 1e-5);  // a state without a clip keeps no time
}

TEST_F(Clips, HistoryKeepsTheNewestTriggersOldestFirst) {
  for (int i = 0; i < 70; ++i) anim.trigger("t" + std::to_string(i));
  const auto h = anim.history();
  ASSERT_EQ(h.size(), eng::Animator::kHistory);
  EXPECT_EQ(h.front(), "t6");
  EXPECT_EQ(h.back(), "t69");
  anim.clear_history();
  EXPECT_TRUE(anim.history().empty());
  anim.trigger("a long trigger name that no short string holds");
  anim.trigger("b");
  EXPECT_EQ(anim.history(), (std::vector<std::string>{"a long trigger name that no short string holds", "b"}));
}

}  // namespace
