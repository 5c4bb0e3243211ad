#pragma once
// Pooled event classes. An event type X derives from Event<X>; its static Create takes an idle
// instance from X's pool (or builds one with X's constructor function) and fills it; Send returns
// it to the pool. Pattern:
//
//   class EventScoreChanged : public Kelvora::Events::Event<EventScoreChanged>,
//                             public Kelvora::Events::Abstractions::IReleaseable {
//   public:
//       std::shared_ptr<Player> Player;
//       int Score = 0;
//       static std::shared_ptr<EventScoreChanged> Create(std::shared_ptr<Player> p, int score) {
//           auto e = EventPool::Create(Constructor(&New));
//           e->Player = std::move(p);
//           e->Score = score;
//           return e;
//       }
//       void Release() override { Player.reset(); }
//   private:
//       static std::shared_ptr<EventScoreChanged> New() { return std::make_shared<EventScoreChanged>(); }
//   };
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "Kelvora/Events/Abstractions/IEventManager.h"

namespace Kelvora::Events {

using Abstractions::IEvent;
using Abstractions::IReleaseable;

// Raising OnReleaseMemory empties every pool created so far.
class EventPoolMemory {
 public:
  static Zr::MulticastDelegate<void()>& OnReleaseMemory();
};

// The process-wide first-in-first-out pool of idle events of one type.
template <class TEventType>
class EventPool {
 public:
  using Constructor = Zr::Delegate<std::shared_ptr<TEventType>()>;
  using Activator = Zr::Delegate<void(TEventType&)>;

  // The oldest idle event, or a new one from `constructor` when the pool is empty; then
  // `activator` runs on it when given.
  static std::shared_ptr<TEventType> Create(const Constructor& constructor, const Activator& activator = {}) {
    Ring& pool = Pool();
    std::shared_ptr<TEventType> e;
    if (pool.count == 0) {
      if (constructor.IsEmpty())
        throw Zr::Exception(
            fmt::format("No constructor provided for EventType: {0}", Zr::TypeOf<TEventType>()));
      e = constructor();
    } else {
      e = pool.PopFront();
    }
    if (activator) activator(*e);
    return e;
  }

  // Clears the event's references (IReleaseable) and appends it to the pool; null does nothing.
  static void Release(std::shared_ptr<TEventType> e) {
    if (!e) return;
    if constexpr (std::is_base_of_v<IReleaseable, TEventType>) static_cast<IReleaseable&>(*e).Release();
    Pool().PushBack(std::move(e));
  }

  static std::size_t IdleCount() { return Pool().count; }

 private:
  // A growable ring, so that taking and returning events allocates nothing once it has room.
  struct Ring {
    std::vector<std::shared_ptr<TEventType>> items;
    std::size_t head = 0;
    std::size_t count = 0;
    void PushBack(std::shared_ptr<TEventType> e) {
      if (count == items.size()) {
        std::vector<std::shared_ptr<TEventType>> grown(items.empty() ? 4 : items.size() * 2);
        for (std::size_t i = 0; i < count; ++i) grown[i] = std::move(items[(head + i) % items.size()]);
        items = std::move(grown);
        head = 0;
      }
      items[(head + count) % items.size()] = std::move(e);
      ++count;
    }
    std::shared_ptr<TEventType> PopFront() {
      std::shared_ptr<TEventType> e = std::move(items[head]);
      head = (head + 1) % items.size();
      --count;
      return e;
    }
    void Clear() {
      items.clear();
      head = count = 0;
    }
  };
  static void Clear() { Pool().Clear(); }
  static Ring& Pool() {
    static Ring& ring = Make();
    return ring;
  }
  static Ring& Make() {
    static Ring ring;
    EventPoolMemory::OnReleaseMemory() += Zr::Delegate<void()>::template Bind<&EventPool::Clear>();
    return ring;
  }
};

template <class TEventType = void>
class Event;

// Abstract base of all events.
template <>
class Event<void> : public IEvent {
 public:
  static void Reflect(Zr::ClassBuilder<Event<void>>& c) {
    c.Name("Kelvora.Events.Event").Abstract().Base<IEvent>();
  }

 protected:
  Event() = default;
};

// Base of the event class TEventType (class X : public Event<X>).
template <class TEventType>
class Event : public Event<void> {
 public:
  using Constructor = typename Events::EventPool<TEventType>::Constructor;

  struct EventPool {
    static std::shared_ptr<TEventType> Create(const Constructor& constructor) {
      return Events::EventPool<TEventType>::Create(constructor);
    }
  };

  // Leaves one idle event in an empty pool.
  static void Preload(const Constructor& constructor) {
    Events::EventPool<TEventType>::Release(Events::EventPool<TEventType>::Create(constructor));
  }
};

template <class TEventType>
void Abstractions::IEventManager::Send(std::shared_ptr<TEventType> eventData) {
  if (!eventData)
    throw Zr::Exception(
        fmt::format("It is not allowed to pass null as eventData! EventType:{0}", Zr::TypeOf<TEventType>()));
  {
    typename EventHandlersImplementation<TEventType>::List snapshot =
        EventHandlersImplementation<TEventType>::Handlers().load();
    if (snapshot)
      for (const auto& handler : *snapshot) handler(*eventData);
  }
  EventPool<TEventType>::Release(std::move(eventData));
}

}  // namespace Kelvora::Events
