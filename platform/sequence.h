// Timed sequences: C++20 coroutines that wait on game time, real time or the next frame.
// A sequence is owned by the scheduler once started; the component that started it owns its lifetime
// (it stops when that component's object is deactivated or destroyed).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/coro.h"

namespace eng {

class Component;
class Scheduler;
struct Clock;

struct SequenceTask;

class Sequence {
 public:
  struct promise_type;
  using Handle = co::coroutine_handle<promise_type>;

  // No symmetric transfer: WebAssembly without the tail-call feature cannot lower it, so a finished
  // sub-sequence resumes its parent with a nested call instead.
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    SequenceTask* task = nullptr;
    co::coroutine_handle<> continuation;
    bool nested = false;
    Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };

  Sequence() = default;
  explicit Sequence(Handle h) : h_(h) {}
  Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Sequence& operator=(Sequence&& o) noexcept;
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence();

  // Awaiting a sequence runs it as a sub-step of the awaiting one.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  bool await_suspend(Handle parent) noexcept;
  void await_resume() noexcept {}

  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// Waits. Each names its clock; the values are plain data so that shared waits can be kept as constants.
struct RealWait {
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct GameWait {
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

class SequenceHandle {
 public:
  SequenceHandle() = default;
  explicit SequenceHandle(std::weak_ptr<SequenceTask> t) : task_(std::move(t)) {}
  void stop() const;
  bool running() const;
  bool is_set() const { return !task_.expired() || ever_set_; }

 private:
  std::weak_ptr<SequenceTask> task_;
  bool ever_set_ = false;
  friend class Scheduler;
};

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : clock_(clock) {}
  ~Scheduler();
  SequenceHandle start(Sequence s, Component* owner);
  void stop(SequenceTask& t);
  void stop_owned(const Component* owner);
  void stop_all();
  void tick();
  std::size_t running_count() const;
  const Clock& clock() const { return clock_; }

 private:
  void run(const std::shared_ptr<SequenceTask>& t);
  void finish(SequenceTask& t);
  const Clock& clock_;
  std::vector<std::shared_ptr<SequenceTask>> tasks_;
};

struct SequenceTask {
  enum class Wake { Frame, Game, Real };
  Scheduler* scheduler = nullptr;
  Sequence::Handle root;
  co::coroutine_handle<> leaf;
  Wake wake = Wake::Frame;
  double until = 0;
  std::uint64_t suspended_frame = 0;
  const Component* owner = nullptr;
  bool running = false;
  bool done = false;
  bool stopped = false;
};

}  // namespace eng
