#pragma once
// The identity client's asynchronous pieces: cancellation, tasks that complete once and run
// their continuations on the completing thread, and the worker threads with a monotonic clock
// and cancellable delays that the refresh loop and the clock synchronisation run on.
//
// Main-thread code never blocks on a task: it adds a continuation. Only worker threads Wait,
// always with a cancellation token, so a stopped loop never hangs on an answer that does not come.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

namespace Kelvora::Identity::Client::Threading {

// A wait or an operation was cancelled.
class OperationCanceledException : public Zr::Exception {
 public:
  OperationCanceledException() : Zr::Exception("The operation was canceled.") {}
  using Zr::Exception::Exception;
  const char* KindName() const noexcept override { return "OperationCanceledException"; }
};

namespace detail {
struct CancelState {
  std::mutex Mutex;
  bool Cancelled = false;
  std::uint64_t NextId = 1;
  std::map<std::uint64_t, std::function<void()>> Callbacks;
};
}  // namespace detail

class CancellationToken {
 public:
  // A token that is never cancelled.
  CancellationToken() = default;
  bool IsCancellationRequested() const;
  void ThrowIfCancellationRequested() const;
  // Calls `callback` once when cancelled (at once when already cancelled); returns a handle for
  // Unregister (0 when nothing was registered).
  std::uint64_t Register(std::function<void()> callback) const;
  void Unregister(std::uint64_t registration) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) {}
  std::shared_ptr<detail::CancelState> m_state;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource() : m_state(std::make_shared<detail::CancelState>()) {}
  // Runs the registered callbacks on the calling thread; later calls do nothing.
  void Cancel();
  bool IsCancellationRequested() const;
  CancellationToken Token() const { return CancellationToken(m_state); }

 private:
  std::shared_ptr<detail::CancelState> m_state;
};

enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

template <class T>
class TaskCompletionSource;

namespace detail {
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct ResultOf {
  using Type = const T&;
};
template <>
struct ResultOf<void> {
  using Type = void;
};

template <class T>
struct TaskState {
  std::mutex Mutex;
  std::condition_variable Changed;
  TaskStatus Status = TaskStatus::Running;
  std::optional<Stored<T>> Value;
  std::exception_ptr Error;
  std::vector<std::function<void()>> Continuations;

  // False when the task had completed already.
  bool Complete(TaskStatus status, std::optional<Stored<T>> value, std::exception_ptr error) {
    std::vector<std::function<void()>> continuations;
    {
      std::lock_guard lock(Mutex);
      if (Status != TaskStatus::Running) return false;
      Status = status;
      Value = std::move(value);
      Error = std::move(error);
      continuations.swap(Continuations);
    }
    Changed.notify_all();
    // Every continuation runs; the first error among them reaches the completing caller.
    std::exception_ptr first;
    for (auto& c : continuations) {
      try {
        c();
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return true;
  }
};

// Blocks until `done` holds or `token` is cancelled; waiters sleep on `changed`. `owner` keeps the
// mutex and the condition alive for a cancellation that fires while the waiter is leaving.
void WaitOn(const std::shared_ptr<void>& owner, std::mutex& mutex, std::condition_variable& changed,
            const std::function<bool()>& done, const CancellationToken& token);
}  // namespace detail

// The result of an asynchronous operation. A default-constructed task is "no task".
template <class T>
class Task {
 public:
  using Result_t = typename detail::ResultOf<T>::Type;

  Task() = default;

  bool IsValid() const noexcept { return m_state != nullptr; }
  // Copies of one task share this; distinct tasks differ.
  const void* StateId() const noexcept { return m_state.get(); }
  TaskStatus Status() const {
    if (!m_state) return TaskStatus::Running;
    std::lock_guard lock(m_state->Mutex);
    return m_state->Status;
  }
  bool IsCompleted() const { return IsValid() && Status() != TaskStatus::Running; }
  bool IsCompletedSuccessfully() const { return IsValid() && Status() == TaskStatus::RanToCompletion; }
  bool IsFaulted() const { return IsValid() && Status() == TaskStatus::Faulted; }
  bool IsCanceled() const { return IsValid() && Status() == TaskStatus::Canceled; }
  // The error of a faulted task; null otherwise.
  std::exception_ptr Exception() const {
    if (!m_state) return nullptr;
    std::lock_guard lock(m_state->Mutex);
    return m_state->Error;
  }

  // The value of a completed task; rethrows the error of a faulted one and raises
  // OperationCanceledException for a cancelled one. InvalidOperationException while it runs.
  Result_t Result() const {
    if (!m_state) throw Zr::InvalidOperationException("There is no task");
    std::unique_lock lock(m_state->Mutex);
    switch (m_state->Status) {
      case TaskStatus::Running:
        throw Zr::InvalidOperationException("The task has not completed");
      case TaskStatus::Faulted:
        std::rethrow_exception(m_state->Error);
      case TaskStatus::Canceled:
        throw OperationCanceledException();
      case TaskStatus::RanToCompletion:
        break;
    }
    if constexpr (!std::is_void_v<T>) return *m_state->Value;
  }

  // Runs `continuation` once the task has completed: at once on this thread when it already has,
  // otherwise on the thread that completes it.
  void ContinueWith(std::function<void(const Task& task)> continuation) const {
    if (!m_state) throw Zr::InvalidOperationException("There is no task");
    Task self = *this;
    {
      std::lock_guard lock(m_state->Mutex);
      if (m_state->Status == TaskStatus::Running) {
        m_state->Continuations.push_back(
            [self, continuation = std::move(continuation)] { continuation(self); });
        return;
      }
    }
    continuation(self);
  }

  // Blocks the calling worker until the task has completed; OperationCanceledException when
  // `token` is cancelled first. Never call it on the main thread.
  void Wait(const CancellationToken& token = {}) const {
    if (!m_state) throw Zr::InvalidOperationException("There is no task");
    auto state = m_state;
    detail::WaitOn(
        state, state->Mutex, state->Changed, [state] { return state->Status != TaskStatus::Running; }, token);
  }

  static Task FromException(std::exception_ptr error) {
    TaskCompletionSource<T> source;
    source.SetException(std::move(error));
    return source.GetTask();
  }

 private:
  friend class TaskCompletionSource<T>;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}
  std::shared_ptr<detail::TaskState<T>> m_state;
};

// Completes its task once; later completions are ignored (the Try forms say whether they won).
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : m_state(std::make_shared<detail::TaskState<T>>()) {}
  Task<T> GetTask() const { return Task<T>(m_state); }

  template <class... V>
  bool TrySetResult(V&&... value) {
    if constexpr (std::is_void_v<T>) {
      static_assert(sizeof...(V) == 0);
      return m_state->Complete(TaskStatus::RanToCompletion, std::monostate{}, nullptr);
    } else {
      return m_state->Complete(TaskStatus::RanToCompletion, detail::Stored<T>(std::forward<V>(value)...),
                               nullptr);
    }
  }
  bool TrySetException(std::exception_ptr error) {
    return m_state->Complete(TaskStatus::Faulted, std::nullopt, std::move(error));
  }
  bool TrySetCanceled() { return m_state->Complete(TaskStatus::Canceled, std::nullopt, nullptr); }

  template <class... V>
  void SetResult(V&&... value) {
    if (!TrySetResult(std::forward<V>(value)...)) ThrowCompleted();
  }
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) ThrowCompleted();
  }

 private:
  [[noreturn]] static void ThrowCompleted() {
    throw Zr::InvalidOperationException(
        "An attempt was made to transition a task to a final state when it had already completed.");
  }
  std::shared_ptr<detail::TaskState<T>> m_state;
};

template <class T>
Task<T> FromResult(T value) {
  TaskCompletionSource<T> source;
  source.SetResult(std::move(value));
  return source.GetTask();
}
Task<void> CompletedTask();

// Completes when every task of `tasks` has completed, whatever their outcome; at once for none.
template <class T>
Task<void> WhenAll(const std::vector<Task<T>>& tasks) {
  TaskCompletionSource<void> all;
  if (tasks.empty()) {
    all.SetResult();
    return all.GetTask();
  }
  auto left = std::make_shared<std::atomic<std::size_t>>(tasks.size());
  for (const auto& task : tasks)
    task.ContinueWith([all, left](const Task<T>&) mutable {
      if (left->fetch_sub(1) == 1) all.TrySetResult();
    });
  return all.GetTask();
}

// Worker threads, a monotonic clock and cancellable delays.
class IScheduler {
 public:
  virtual ~IScheduler() = default;
  // Monotonic time from an arbitrary origin; unaffected by changes of the device clock.
  virtual std::chrono::nanoseconds Monotonic() const = 0;
  // Blocks the calling worker for `delay`; OperationCanceledException as soon as `token` is
  // cancelled.
  virtual void Delay(std::chrono::milliseconds delay, const CancellationToken& token) = 0;
  // Runs `work` on a worker thread of its own. The task completes with its end: faulted with
  // what it throws, cancelled when that is an OperationCanceledException.
  virtual Task<void> Run(std::function<void()> work) = 0;

  static void Reflect(Zr::ClassBuilder<IScheduler>& c) {
    c.Name("Kelvora.Identity.Client.Threading.IScheduler").Interface();
  }
};

// Real threads and the steady clock. Destroying it waits for the workers it started, so their
// owners stop them first.
class ThreadScheduler final : public IScheduler {
 public:
  ThreadScheduler();
  ~ThreadScheduler() override;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

  std::chrono::nanoseconds Monotonic() const override;
  void Delay(std::chrono::milliseconds delay, const CancellationToken& token) override;
  Task<void> Run(std::function<void()> work) override;

  static void Reflect(Zr::ClassBuilder<ThreadScheduler>& c) {
    c.Name("Kelvora.Identity.Client.Threading.ThreadScheduler").Base<IScheduler>();
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Runs `work` and completes `source` with how it ended (shared by the schedulers).
void RunInto(const std::function<void()>& work, TaskCompletionSource<void>& source);

}  // namespace Kelvora::Identity::Client::Threading
