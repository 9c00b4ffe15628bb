// Coroutine scheduler of the engine stand-in.
#include "platform/sequence.h"

#include <algorithm>

#include "platform/engine.h"

namespace eng {

namespace {
// Frame steps are sums of doubles; a wait of 0.1 s must end after six 1/60 s frames, not seven.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void Sequence::FinalAwaiter::await_suspend(Handle h) noexcept {
  // Copy what is needed first: resuming the parent may destroy this frame.
  co::coroutine_handle<> parent = h.promise().continuation;
  // A sub-sequence that finishes without waiting has no continuation yet, so the nested flag is
  // what keeps it from marking the whole task done while its parent still has steps to run.
  SequenceTask* task = h.promise().task;
  const bool nested = h.promise().nested;
  if (parent) {
    parent.resume();
    return;
  }
  if (!nested && task) task->done = true;
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    // Ownership moves with the handle: clearing o leaves one owner, where two would destroy the
    // same frame twice.
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Sequence::~Sequence() {
  if (h_) h_.destroy();
}

// The task pointer must be set before the resume, since any wait inside the sub-sequence reaches
// the scheduler through it. The continuation is set only afterwards, so a sub-sequence that ends
// at once returns false here instead of resuming a parent that is still being suspended.
bool Sequence::await_suspend(Handle parent) noexcept {
  auto& p = h_.promise();
  p.task = parent.promise().task;
  p.nested = true;
  h_.resume();
  if (h_.done()) return false;  // finished without waiting: the parent goes straight on
  p.continuation = parent;
  return true;
}

namespace {
// Records the innermost waiting coroutine as the leaf, so the scheduler resumes that one directly
// and not the root. The frame number lets tick skip a wait that began in the same frame.
void suspend_on(Sequence::Handle h, SequenceTask::Wake wake, double until) {
  SequenceTask* t = h.promise().task;
  t->leaf = h;
  t->wake = wake;
  t->until = until;
  t->suspended_frame = t->scheduler->clock().frame;
}
}  // namespace

void RealWait::await_suspend(Sequence::Handle h) const noexcept {
  const Clock& c = h.promise().task->scheduler->clock();
  suspend_on(h, SequenceTask::Wake::Real, c.real_time + seconds);
}
void GameWait::await_suspend(Sequence::Handle h) const noexcept {
  const Clock& c = h.promise().task->scheduler->clock();
  suspend_on(h, SequenceTask::Wake::Game, c.time + seconds);
}
void NextFrame::await_suspend(Sequence::Handle h) const noexcept { suspend_on(h, SequenceTask::Wake::Frame, 0); }

void SequenceHandle::stop() const {
  if (auto t = task_.lock()) t->scheduler->stop(*t);
}
bool SequenceHandle::running() const {
  auto t = task_.lock();
  return t && !t->done && !t->stopped;
}

Scheduler::~Scheduler() { stop_all(); }

// Runs the sequence up to its first wait before returning, so the handle may already report not
// running. An empty sequence gives a handle that is set but finished.
SequenceHandle Scheduler::start(Sequence s, Component* owner) {
  auto t = std::make_shared<SequenceTask>();
  t->scheduler = this;
  t->root = s.release();
  t->owner = owner;
  if (!t->root) {
    t->done = true;
    SequenceHandle h(t);
    h.ever_set_ = true;
    return h;
  }
  t->root.promise().task = t.get();
  t->leaf = t->root;
  // Listed before it runs, so a stop_owned or stop_all made by its first steps can find it.
  tasks_.push_back(t);
  SequenceHandle h(t);
  h.ever_set_ = true;
  run(t);
  return h;
}

void Scheduler::run(const std::shared_ptr<SequenceTask>& t) {
  // While this flag is set, stop only marks the task; destroying a frame that is executing would
  // be undefined behaviour. The stop is completed once control comes back here.
  t->running = true;
  t->leaf.resume();
  t->running = false;
  if (t->done || t->stopped) finish(*t);
}

void Scheduler::finish(SequenceTask& t) {
  // Destroying the root frame also destroys any sub-sequence frames it is awaiting.
  if (t.root) {
    Sequence::Handle r = t.root;
    // Cleared before the destroy, so a stop made by a destructor inside the frame finds no root
    // and cannot destroy it twice.
    t.root = {};
    r.destroy();
  }
  t.done = true;
}

void Scheduler::stop(SequenceTask& t) {
  if (t.done) return;
  t.stopped = true;
  // A sequence that stops itself runs on to its next wait, as the engine's sequences do.
  if (!t.running) finish(t);
}

void Scheduler::stop_owned(const Component* owner) {
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    auto t = tasks_[i];
    if (t->owner == owner && !t->done) stop(*t);
  }
}

void Scheduler::stop_all() {
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    auto t = tasks_[i];
    if (!t->done) stop(*t);
  }
  tasks_.clear();
}

void Scheduler::tick() {
  // Sequences started during this pass lie beyond n and have already run to their first wait in
  // start.
  const std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto t = tasks_[i];
    if (t->done || t->stopped) continue;
    // Even a wait of 0 seconds therefore ends no earlier than the next frame.
    if (clock_.frame <= t->suspended_frame) continue;
    bool due = false;
    switch (t->wake) {
      case SequenceTask::Wake::Frame: due = true; break;
      case SequenceTask::Wake::Game: due = clock_.time + kTimeEpsilon >= t->until; break;
      case SequenceTask::Wake::Real: due = clock_.real_time + kTimeEpsilon >= t->until; break;
    }
    if (due) run(t);
  }
  // Finished tasks are removed only after the loop, which keeps its indices valid while tasks run.
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->done; }), tasks_.end());
}

std::size_t Scheduler::running_count() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->done && !t->stopped; }));
}

}  // namespace eng
