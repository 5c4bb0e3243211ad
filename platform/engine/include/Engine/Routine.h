#pragma once
// Frame-stepped routines as C++20 coroutines.
//
//   Engine::Routine Blink(Engine::GameObject& go) {
//       for (;;) {
//           go.SetActive(!go.ActiveSelf());
//           co_await Engine::WaitForSeconds{0.5f};
//       }
//   }
//   auto handle = behaviour.StartRoutine(Blink(go));
//
// A routine runs at once up to its first wait. The wait objects are plain data, so shared
// constants (static const WaitForSeconds) can be awaited by any number of routines. Awaiting
// another Routine runs it nested: its first step runs immediately and the caller continues when
// it ends; an error in it is rethrown into the caller.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

class Behaviour;
class Logger;
struct TimeState;
class RoutineScheduler;
struct RoutineTask;

enum class WaitKind { None, NextFrame, EndOfFrame, FixedStep, Seconds, RealSeconds, Until };

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineTask* Task = nullptr;
    std::coroutine_handle<> Parent;
    std::exception_ptr Error;

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { Error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : m_handle(other.m_handle) { other.m_handle = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool IsValid() const noexcept { return static_cast<bool>(m_handle); }

  // Nested routine.
  bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const;

  // The scheduler takes over the frame.
  Handle Release() noexcept {
    Handle h = m_handle;
    m_handle = {};
    return h;
  }

 private:
  explicit Routine(Handle h) noexcept : m_handle(h) {}
  Handle m_handle;
};

namespace Detail {
void Suspend(Routine::Handle h, WaitKind kind, double seconds, const std::function<bool()>* until);
}

// Until the next frame's routine pass (after Update).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::NextFrame, 0, nullptr); }
  void await_resume() const noexcept {}
};
// Until the end of the current frame (after LateUpdate and the layout pass).
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::EndOfFrame, 0, nullptr); }
  void await_resume() const noexcept {}
};
// Until the next fixed step.
struct FixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::FixedStep, 0, nullptr); }
  void await_resume() const noexcept {}
};
// Scaled game seconds; at least one frame.
struct WaitForSeconds {
  float Seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::Seconds, Seconds, nullptr); }
  void await_resume() const noexcept {}
};
// Real (unscaled) seconds; at least one frame.
struct WaitForSecondsRealtime {
  float Seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::RealSeconds, Seconds, nullptr); }
  void await_resume() const noexcept {}
};
// Checked once per frame in the routine pass; continues when the predicate is true.
struct WaitUntil {
  std::function<bool()> Predicate;
  bool await_ready() const { return Predicate && Predicate(); }
  void await_suspend(Routine::Handle h) const { Detail::Suspend(h, WaitKind::Until, 0, &Predicate); }
  void await_resume() const noexcept {}
};

struct RoutineHandle {
  std::uint64_t Id = 0;
  bool IsValid() const noexcept { return Id != 0; }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

struct RoutineTask {
  std::uint64_t Id = 0;
  RoutineScheduler* Scheduler = nullptr;
  const Behaviour* Owner = nullptr;
  std::string OwnerName;
  Routine::Handle Top;
  std::coroutine_handle<> Current;
  WaitKind Wait = WaitKind::None;
  double Deadline = 0.0;
  std::uint64_t Frame = 0;
  const std::function<bool()>* Until = nullptr;
  bool Running = false;
  bool Stopped = false;
  bool Dead = false;
};

// Owns every running routine of a world and resumes them in the frame's phases.
class RoutineScheduler {
 public:
  RoutineScheduler(Logger& log, const TimeState& time) : m_log(log), m_time(time) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine to its first wait; the handle stays valid (and stops nothing) once it ends.
  RoutineHandle Start(Routine routine, const Behaviour* owner = nullptr, std::string ownerName = {});
  void Stop(RoutineHandle handle);
  void StopAll(const Behaviour* owner);
  void StopEverything();
  bool IsRunning(RoutineHandle handle) const;
  std::size_t Count() const;

  // Resumes the routines waiting on `phase` whose wait is over.
  void Resume(WaitKind phase);

  void SetWait(RoutineTask& task, WaitKind kind, double seconds, const std::function<bool()>* until);

 private:
  void Step(RoutineTask& task);
  void Finish(RoutineTask& task);
  void Compact();

  Logger& m_log;
  const TimeState& m_time;
  std::vector<std::unique_ptr<RoutineTask>> m_tasks;
  std::uint64_t m_nextId = 1;
  int m_passDepth = 0;
};

}  // namespace Zr::Engine
