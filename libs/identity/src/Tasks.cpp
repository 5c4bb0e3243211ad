/*
 * Carries the cancellation, waiting and background work of the client. A source shares its state
 * with its tokens, and cancelling it runs the registered callbacks, which wake threads blocked in
 * a wait or a delay. The scheduler runs each piece of work on its own thread and reports the end
 * through a task.
 */
#include "Kelvora/Identity/Client/Threading/Tasks.h"

#include <list>
#include <thread>

namespace Kelvora::Identity::Client::Threading {

bool CancellationToken::IsCancellationRequested() const {
  // A token without state can never be cancelled.
  if (!m_state) return false;
  std::lock_guard lock(m_state->Mutex);
  return m_state->Cancelled;
}

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledException();
}

// Returns an id for Unregister, or 0 when nothing was stored. On a token that is already cancelled
// the callback runs at once, on the calling thread, before this returns.
std::uint64_t CancellationToken::Register(std::function<void()> callback) const {
  if (!m_state || !callback) return 0;
  {
    std::lock_guard lock(m_state->Mutex);
    // Test and insertion share one lock, so a cancellation either finds the callback in the map or
    // is seen here.
    if (!m_state->Cancelled) {
      const std::uint64_t id = m_state->NextId++;
      m_state->Callbacks.emplace(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

// This does not stop a callback that Cancel has already taken out of the map; it may still run
// afterwards. Whatever a callback uses must therefore be kept alive by the callback itself.
void CancellationToken::Unregister(std::uint64_t registration) const {
  if (!m_state || registration == 0) return;
  std::lock_guard lock(m_state->Mutex);
  m_state->Callbacks.erase(registration);
}

void CancellationTokenSource::Cancel() {
  std::map<std::uint64_t, std::function<void()>> callbacks;
  {
    std::lock_guard lock(m_state->Mutex);
    // Only the first call gets past this, so each callback runs at most once.
    if (m_state->Cancelled) return;
    m_state->Cancelled = true;
    callbacks.swap(m_state->Callbacks);
  }
  // Runs outside the lock, so a callback may query the token or unregister itself.
  for (auto& [id, callback] : callbacks) callback();
}

bool CancellationTokenSource::IsCancellationRequested() const {
  std::lock_guard lock(m_state->Mutex);
  return m_state->Cancelled;
}

namespace detail {
void WaitOn(const std::shared_ptr<void>& owner, std::mutex& mutex, std::condition_variable& changed,
            const std::function<bool()>& done, const CancellationToken& token) {
  // The cancellation wakes the waiter through the same mutex, so the wake-up cannot be missed.
  const std::uint64_t registration = token.Register([owner, &mutex, &changed] {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done() || token.IsCancellationRequested(); });
  }
  token.Unregister(registration);
  std::unique_lock lock(mutex);
  // The condition is tested once more, so work that finished wins over a cancellation that came at
  // the same time.
  if (!done()) throw OperationCanceledException();
}
}  // namespace detail

Task<void> CompletedTask() {
  TaskCompletionSource<void> source;
  source.SetResult();
  return source.GetTask();
}

// No exception of the work leaves this function. That matters on a worker thread, where an
// escaping one would end the process.
void RunInto(const std::function<void()>& work, TaskCompletionSource<void>& source) {
  try {
    work();
    source.TrySetResult();
  } catch (const OperationCanceledException&) {
    source.TrySetCanceled();
  } catch (...) {
    source.TrySetException(std::current_exception());
  }
}

struct ThreadScheduler::Impl {
  struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::mutex Mutex;
  std::list<Worker> Workers;
  // Zero point of Monotonic, so its values count from the creation of this scheduler.
  const std::chrono::steady_clock::time_point Origin = std::chrono::steady_clock::now();

  // Joins workers that have finished, so a long run does not collect threads.
  void Sweep() {
    // The caller must hold the mutex, as Run does.
    for (auto it = Workers.begin(); it != Workers.end();) {
      // The flag is the last thing a worker sets, so this join hardly blocks.
      if (it->Done->load()) {
        it->Thread.join();
        it = Workers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

ThreadScheduler::ThreadScheduler() : m_impl(std::make_unique<Impl>()) {}

// Blocks until the workers have ended, since destroying a joinable thread would terminate the
// process. Long work should be cancelled first, and a worker must not destroy its own scheduler.
ThreadScheduler::~ThreadScheduler() {
  std::list<Impl::Worker> workers;
  {
    std::lock_guard lock(m_impl->Mutex);
    workers.swap(m_impl->Workers);
  }
  for (auto& w : workers) w.Thread.join();
}

std::chrono::nanoseconds ThreadScheduler::Monotonic() const {
  return std::chrono::steady_clock::now() - m_impl->Origin;
}

void ThreadScheduler::Delay(std::chrono::milliseconds delay, const CancellationToken& token) {
  struct Sleep {
    std::mutex Mutex;
    std::condition_variable Changed;
  };
  // Shared with the cancellation callback, which may still run while this returns.
  auto sleep = std::make_shared<Sleep>();
  const auto until = std::chrono::steady_clock::now() + delay;
  const std::uint64_t registration = token.Register([sleep] {
    { std::lock_guard lock(sleep->Mutex); }
    sleep->Changed.notify_all();
  });
  {
    std::unique_lock lock(sleep->Mutex);
    // The predicate sends spurious wake-ups back to sleep until the deadline. A zero or negative
    // delay has already passed it and returns without sleeping.
    sleep->Changed.wait_until(lock, until, [&] { return token.IsCancellationRequested(); });
  }
  token.Unregister(registration);
  token.ThrowIfCancellationRequested();
}

Task<void> ThreadScheduler::Run(std::function<void()> work) {
  TaskCompletionSource<void> source;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(m_impl->Mutex);
  m_impl->Sweep();
  // The task completes inside RunInto, shortly before the flag is set. A finished worker stays
  // listed until a later Run sweeps it or the destructor joins it.
  m_impl->Workers.push_back({std::thread([work = std::move(work), source, done]() mutable {
                               RunInto(work, source);
                               done->store(true);
                             }),
                             done});
  return source.GetTask();
}

}  // namespace Kelvora::Identity::Client::Threading
