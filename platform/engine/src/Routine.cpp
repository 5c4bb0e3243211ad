/*
 * Runs coroutines as tasks that wait for frames, times or conditions. Start takes over a routine's
 * frame and steps it at once; a wait inside it reaches SetWait through Detail::Suspend, and a
 * later Resume steps the task when its wait is over. Routines awaited by other routines share one
 * task, whose Current is the innermost frame. Finished tasks are only marked Dead; Compact removes
 * them once no pass is under way.
 */
#include "Engine/Routine.h"

#include "Engine/Log.h"
#include "Engine/Time.h"

#include <Zr/Exceptions.h>

#include <algorithm>

namespace Zr::Engine {

// The old frame is destroyed before the new one is taken. Clearing the source handle keeps its
// destructor from destroying the same frame twice.
Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (m_handle) m_handle.destroy();
    m_handle = other.m_handle;
    other.m_handle = {};
  }
  return *this;
}

Routine::~Routine() {
  if (m_handle) m_handle.destroy();
}

// Starts the awaited routine by returning its handle, which the language resumes next. Current
// moves to the child, so that the next Step resumes it and not the waiting parent.
std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  auto& child = m_handle.promise();
  child.Parent = parent;
  child.Task = parent.promise().Task;
  if (child.Task) child.Task->Current = m_handle;
  return m_handle;
}

// An exception that ended the child surfaces in the parent, at its co_await.
void Routine::await_resume() const {
  if (m_handle && m_handle.promise().Error) std::rethrow_exception(m_handle.promise().Error);
}

// Goes back to the parent, with Current moved first. A top-level routine has none, and the no-op
// handle returns control to Step.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.Parent) {
    if (p.Task) p.Task->Current = p.Parent;
    return p.Parent;
  }
  return std::noop_coroutine();
}

namespace Detail {
void Suspend(Routine::Handle h, WaitKind kind, double seconds, const std::function<bool()>* until) {
  RoutineTask* task = h.promise().Task;
  // A routine only waits under a scheduler; outside one the wait is meaningless.
  if (!task) throw Zr::InvalidOperationException("A routine can only wait while it is run by a scheduler");
  task->Scheduler->SetWait(*task, kind, seconds, until);
}
}  // namespace Detail

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

// Runs the routine up to its first wait before returning, so the handle may belong to a routine
// that has already ended. The handle is made before Step because Compact may free the task.
RoutineHandle RoutineScheduler::Start(Routine routine, const Behaviour* owner, std::string ownerName) {
  if (!routine.IsValid()) throw Zr::ArgumentNullException("routine");
  auto task = std::make_unique<RoutineTask>();
  task->Id = m_nextId++;
  task->Scheduler = this;
  task->Owner = owner;
  task->OwnerName = std::move(ownerName);
  task->Top = routine.Release();
  task->Top.promise().Task = task.get();
  task->Current = task->Top;
  RoutineTask& ref = *task;
  m_tasks.push_back(std::move(task));
  RoutineHandle handle{ref.Id};
  ++m_passDepth;
  Step(ref);
  --m_passDepth;
  Compact();
  return handle;
}

// Deadlines count from now: at time 2.0, a wait of 0.5 seconds ends at 2.5. The condition is kept
// as a pointer, so the function must outlive the wait.
void RoutineScheduler::SetWait(RoutineTask& task, WaitKind kind, double seconds,
                               const std::function<bool()>* until) {
  task.Wait = kind;
  task.Frame = m_time.FrameCount;
  task.Until = until;
  if (kind == WaitKind::Seconds)
    task.Deadline = m_time.Time + seconds;
  else if (kind == WaitKind::RealSeconds)
    task.Deadline = m_time.UnscaledTime + seconds;
}

void RoutineScheduler::Step(RoutineTask& task) {
  // Cleared before resuming, because the resumed code may set its next wait.
  task.Wait = WaitKind::None;
  // While this is set, Stop only flags the task: a frame must not be destroyed while it is
  // executing.
  task.Running = true;
  task.Current.resume();
  task.Running = false;
  if (task.Stopped) {
    Finish(task);
    return;
  }
  if (task.Top.done()) {
    if (task.Top.promise().Error)
      m_log.Exception(task.Top.promise().Error, "routine of '" + task.OwnerName + "'");
    Finish(task);
  }
}

// Dead is set and Top cleared before the frame is destroyed, since its destructors may call back
// into the scheduler and must find the task already finished.
void RoutineScheduler::Finish(RoutineTask& task) {
  if (task.Dead) return;
  task.Dead = true;
  task.Stopped = true;
  if (task.Top) {
    auto top = task.Top;
    task.Top = {};
    top.destroy();
  }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  // Destroying a frame runs destructors that may stop routines again: no compaction meanwhile.
  ++m_passDepth;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    auto& t = m_tasks[i];
    if (t->Id != handle.Id || t->Dead) continue;
    if (t->Running)
      t->Stopped = true;  // finished once its current step returns
    else
      Finish(*t);
  }
  --m_passDepth;
  Compact();
}

void RoutineScheduler::StopAll(const Behaviour* owner) {
  ++m_passDepth;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    auto& t = *m_tasks[i];
    if (t.Owner != owner || t.Dead) continue;
    if (t.Running)
      t.Stopped = true;
    else
      Finish(t);
  }
  --m_passDepth;
  Compact();
}

void RoutineScheduler::StopEverything() {
  ++m_passDepth;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    auto& t = *m_tasks[i];
    if (t.Running)
      t.Stopped = true;
    else
      Finish(t);
  }
  --m_passDepth;
  Compact();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  for (auto& t : m_tasks)
    if (t->Id == handle.Id) return !t->Dead && !t->Stopped;
  return false;
}

// A task stopped during its own step still counts until that step returns, though IsRunning
// already says false.
std::size_t RoutineScheduler::Count() const {
  return static_cast<std::size_t>(
      std::count_if(m_tasks.begin(), m_tasks.end(), [](auto& t) { return !t->Dead; }));
}

void RoutineScheduler::Resume(WaitKind phase) {
  ++m_passDepth;
  // Routines started during the pass are appended and not resumed in it.
  const std::size_t n = m_tasks.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Tasks are held by pointer, so this reference stays valid when a step starts a routine and
    // the vector grows.
    RoutineTask& t = *m_tasks[i];
    if (t.Dead || t.Running) continue;
    bool ready = false;
    switch (phase) {
      case WaitKind::NextFrame:
        // The routine pass also serves the timed and conditional waits.
        if (t.Wait == WaitKind::NextFrame)
          ready = m_time.FrameCount > t.Frame;
        else if (t.Wait == WaitKind::Seconds)
          ready = m_time.FrameCount > t.Frame && m_time.Time >= t.Deadline;
        else if (t.Wait == WaitKind::RealSeconds)
          ready = m_time.FrameCount > t.Frame && m_time.UnscaledTime >= t.Deadline;
        else if (t.Wait == WaitKind::Until) {
          // Leaves the switch with ready still false, so a condition is first tested in the frame
          // after the wait began.
          if (m_time.FrameCount <= t.Frame) break;
          try {
            // A missing or empty condition counts as met.
            ready = !t.Until || !*t.Until || (*t.Until)();
          } catch (...) {
            m_log.Exception(std::current_exception(), "wait condition of a routine of '" + t.OwnerName + "'");
            // A condition that throws ends its routine; the pass goes on with the next task.
            Finish(t);
            continue;
          }
        }
        break;
      case WaitKind::EndOfFrame:
        ready = t.Wait == WaitKind::EndOfFrame;
        break;
      case WaitKind::FixedStep:
        ready = t.Wait == WaitKind::FixedStep;
        break;
      default:
        break;
    }
    if (ready) Step(t);
  }
  --m_passDepth;
  Compact();
}

// Outer passes still hold indexes and references into m_tasks, so nothing is erased until the
// outermost one has ended.
void RoutineScheduler::Compact() {
  if (m_passDepth > 0) return;
  std::erase_if(m_tasks, [](const std::unique_ptr<RoutineTask>& t) { return t->Dead; });
}

}  // namespace Zr::Engine
