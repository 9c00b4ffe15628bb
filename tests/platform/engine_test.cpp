// The engine stand-in: activation hooks, sequences on both clocks, stopping, and tweens.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace {

// Drives an engine by hand in fixed steps and checks what its hooks, sequences, tweens and camera
// lookup have done after a known number of them. The fixture owns one platform, one engine and one
// object, whose plain component starts the sequences. A test changes that state, calls frames() to
// let time pass, then reads a log, a counter or a transform. Expected times are therefore counts
// of steps: 0.1 s is six of them.
constexpr double kFrame = 1.0 / 60.0;

struct Recorder : eng::Component {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void awake() override { log->push_back("awake"); }
  void on_enable() override { log->push_back("enable"); }
  void start() override { log->push_back("start"); }
  void on_disable() override { log->push_back("disable"); }
};

struct Fixture : ::testing::Test {
  // Members are built in this order and each needs the one before: the engine takes the platform,
  // obj comes from the engine and owner from obj.
  eng::Platform platform;
  eng::Engine e{platform};
  eng::Object& obj = e.create("o");
  eng::Component& owner = obj.add<eng::Component>();
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kFrame);
  }
};

TEST_F(Fixture, ActivationRunsHooksOnTheWholeSubtree) {
  std::vector<std::string> log;
  eng::Object& child = obj.add_child("c");
  obj.set_active(false);
  child.add<Recorder>(&log);
  EXPECT_TRUE(log.empty());  // nothing runs on an inactive object
  obj.set_active(true);
  frames(1);
  obj.set_active(false);
  obj.set_active(true);
  // The second activation adds only "enable", as awake and start have already had their one run.
  EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable", "start", "disable", "enable"}));
}

eng::Sequence waits(std::vector<std::string>& log) {
  log.push_back("begin");
  co_await eng::RealWait{0.1};
  log.push_back("real");
  co_await eng::GameWait{0.1};
  log.push_back("game");
  co_await eng::NextFrame{};
  log.push_back("frame");
}

TEST_F(Fixture, SequencesRunAtOnceAndWaitOnTheirOwnClock) {
  std::vector<std::string> log;
  owner.start_sequence(waits(log));
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  e.clock().time_scale = 0;
  // Five frames make about 0.083 s, short of the 0.1 s wait, so the log still holds "begin" alone.
  frames(5);
  EXPECT_EQ(log.size(), 1u);
  frames(1);  // six frames of 1/60 s make 0.1 s of real time
  EXPECT_EQ(log.back(), "real");
  frames(100);
  EXPECT_EQ(log.back(), "real");  // game time stands still at scale 0
  e.clock().time_scale = 1;
  frames(6);
  EXPECT_EQ(log.back(), "game");
  frames(1);
  EXPECT_EQ(log.back(), "frame");
}

eng::Sequence inner(std::vector<std::string>& log, bool wait) {
  log.push_back("inner");
  // With wait false nothing suspends here, so the whole chain, outer included, finishes inside
  // start_sequence.
  if (wait) co_await eng::NextFrame{};
  log.push_back("inner done");
}
eng::Sequence outer(std::vector<std::string>& log, bool wait) {
  co_await inner(log, wait);
  log.push_back("outer done");
}

TEST_F(Fixture, AwaitedSequencesRunAsSubSteps) {
  for (bool wait : {false, true}) {
    std::vector<std::string> log;
    owner.start_sequence(outer(log, wait));
    if (wait) {
      EXPECT_EQ(log, std::vector<std::string>{"inner"});
      // One frame is enough for both: outer goes on in the same frame in which inner ends.
      frames(1);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "inner done", "outer done"}));
  }
  EXPECT_EQ(e.sequences().running_count(), 0u);
}

// The handle comes by pointer because the first step runs inside start_sequence, before the caller
// has a handle to store. The second step is the first to use it, and by then it is set.
eng::Sequence self_stopping(eng::SequenceHandle* self, int* steps) {
  for (;;) {
    ++*steps;
    if (*steps == 2) {
      self->stop();
      ++*steps;  // runs on to the next wait, then ends
    }
    co_await eng::NextFrame{};
  }
}

TEST_F(Fixture, StoppingEndsASequenceAndDeactivationEndsItsOwners) {
  int steps = 0;
  eng::SequenceHandle h;
  h = owner.start_sequence(self_stopping(&h, &steps));
  frames(5);
  // Step 1 is counted at the start, 2 and 3 in the first frame, and the other four frames add
  // nothing.
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(h.running());
  EXPECT_TRUE(h.is_set());
  std::vector<std::string> log;
  auto h2 = owner.start_sequence(waits(log));
  obj.set_active(false);
  frames(20);
  EXPECT_FALSE(h2.running());
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
}

TEST_F(Fixture, TweensEaseOnTheirClockAndCanBeKilled) {
  bool done = false;
  eng::tween_move(obj, {3, 0, 0}, 0.5f).set_ease(eng::Ease::Linear).set_real_time().on_complete([&] { done = true; });
  e.clock().time_scale = 0;
  frames(15);
  // Half of the 30 frames that 0.5 s takes, so a linear move to 3 stands at 1.5 even with game
  // time stopped.
  EXPECT_NEAR(obj.local_position.x, 1.5f, 1e-3);
  frames(15);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(obj.local_position.x, 3.0f);
  e.clock().time_scale = 1;
  eng::Object& other = e.create("p");
  auto t = eng::tween_scale(other, {2, 2, 2}, 0.2f).set_delay(0.1f);
  frames(6);
  EXPECT_FLOAT_EQ(other.local_scale.x, 1.0f);  // still in its delay
  frames(3);
  t.kill();
  const float at = other.local_scale.x;
  // Far more frames than the tween had left, so an unchanged scale shows that kill() stopped it
  // where it was.
  frames(30);
  EXPECT_FLOAT_EQ(other.local_scale.x, at);
  EXPECT_GT(at, 1.0f);
  // Curves end where they should; back-in pulls back first.
  for (auto ease : {eng::Ease::Linear, eng::Ease::InBack, eng::Ease::OutBack, eng::Ease::OutQuad}) {
    EXPECT_NEAR(eng::evaluate(ease, 0), 0, 1e-6);
    EXPECT_NEAR(eng::evaluate(ease, 1), 1, 1e-6);
  }
  EXPECT_LT(eng::evaluate(eng::Ease::InBack, 0.2f), 0);
  EXPECT_GT(eng::evaluate(eng::Ease::OutBack, 0.8f), 1);
}

TEST_F(Fixture, TheMainCameraIsTheFirstActiveOneAndIsLookedForAgainWhenItGoes) {
  EXPECT_EQ(eng::main_camera(e), nullptr);
  eng::Object& a = e.create("a");
  eng::Object& b = e.create("b");
  auto& second = b.add<eng::Camera>();
  EXPECT_EQ(eng::main_camera(e), &second);
  auto& first = a.add<eng::Camera>();  // earlier in scene order
  EXPECT_EQ(eng::main_camera(e), &first);
  a.set_active(false);
  EXPECT_EQ(eng::main_camera(e), &second);
  a.set_active(true);
  EXPECT_EQ(eng::main_camera(e), &first);
  e.destroy(a);
  frames(1);
  EXPECT_EQ(eng::main_camera(e), &second);
  b.set_active(false);
  EXPECT_EQ(eng::main_camera(e), nullptr);
}

}  // namespace
