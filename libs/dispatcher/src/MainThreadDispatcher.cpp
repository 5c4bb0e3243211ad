#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "Engine/Module.h"
#include "Engine/World.h"

namespace Kelvora::Engine::MainThreadDispatcher {

namespace {
struct Ticketed {
  std::uint64_t ticket = 0;
  Action action;
};
}  // namespace

// The lock-free queue keeps order per producer only; a ticket taken in Dispatch restores the
// order in which Dispatch calls completed across producers. Everything visible at one pull
// completed before anything that shows up later, so sorting each pull by ticket is enough, and
// an action queued by an action runs after the actions that were already queued.
struct MainThreadDispatcher::Impl {
  moodycamel::ConcurrentQueue<Ticketed> queue;
  std::atomic<std::uint64_t> nextTicket{0};
  std::vector<Ticketed> pending;  // owned by the main thread; [next, size) still to run
  std::size_t next = 0;
  bool draining = false;
  std::atomic<bool> closed{false};

  void Discard() {
    pending.clear();
    next = 0;
    Ticketed dropped;
    while (queue.try_dequeue(dropped)) dropped.action = nullptr;
  }

  // Takes everything queued so far, in ticket order; false when nothing was queued.
  bool Pull() {
    pending.clear();
    next = 0;
    Ticketed batch[64];
    for (;;) {
      std::size_t n = queue.try_dequeue_bulk(batch, 64);
      if (n == 0) break;
      for (std::size_t i = 0; i < n; ++i) pending.push_back(std::move(batch[i]));
    }
    if (pending.empty()) return false;
    std::sort(pending.begin(), pending.end(),
              [](const Ticketed& a, const Ticketed& b) { return a.ticket < b.ticket; });
    return true;
  }
};

MainThreadDispatcher::MainThreadDispatcher() : m_mainThreadQueue(std::make_unique<Impl>()) {}
MainThreadDispatcher::~MainThreadDispatcher() = default;

void MainThreadDispatcher::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }

void MainThreadDispatcher::Dispatch(Action action) {
  if (!action) return;
  Impl& q = *m_mainThreadQueue;
  if (q.closed.load()) return;
  q.queue.enqueue(Ticketed{q.nextTicket.fetch_add(1, std::memory_order_relaxed), std::move(action)});
  // Closed meanwhile: what was just queued goes too.
  if (q.closed.load()) {
    Ticketed dropped;
    while (q.queue.try_dequeue(dropped)) dropped.action = nullptr;
  }
}

void MainThreadDispatcher::OnDestroy() {
  Impl& q = *m_mainThreadQueue;
  q.closed = true;
  if (!q.draining) q.Discard();
}

std::size_t MainThreadDispatcher::Drain() {
  Impl& q = *m_mainThreadQueue;
  if (q.draining) return 0;  // an action that drains runs nothing twice
  q.draining = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{q.draining};
  std::size_t ran = 0;
  for (;;) {
    if (q.closed.load()) {
      q.Discard();
      return ran;
    }
    if (q.next == q.pending.size() && !q.Pull()) return ran;
    Action action = std::move(q.pending[q.next].action);
    ++q.next;  // before running: an action that fails is not run again
    ++ran;
    action();
  }
}

void Extension::AddMainThreadDispatcher(DependencyInjection::Abstractions::IServiceCollection& collection,
                                        Zr::Engine::World& world) {
  Zr::Engine::World* target = &world;
  collection.AddSingleton<IMainThreadDispatcher, MainThreadDispatcher>(
      [target](DependencyInjection::Abstractions::IServiceProvider&) {
        Zr::Engine::GameObject& object = target->CreateGameObject("MainThreadDispatcher");
        MainThreadDispatcher& dispatcher = object.AddComponent<MainThreadDispatcher>();
        return std::static_pointer_cast<MainThreadDispatcher>(dispatcher.shared_from_this());
      });
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.MainThreadDispatcher", {&Zr::BaseModule(), &Zr::Engine::EngineModule()},
      [](Zr::ModuleBuilder& m) { m.Class<IMainThreadDispatcher>().Class<MainThreadDispatcher>(); });
}

}  // namespace Kelvora::Engine::MainThreadDispatcher
