#pragma once
// The synchronous typed event bus: interfaces and the per-type handler and query slots.
// Handler lists are process-wide per event type (not per bus instance) and are updated with a
// compare-and-swap, so registration is safe from any thread; sending happens on the main thread.
#include <atomic>
#include <memory>

#include <fmt/core.h>

#include "Zr/Delegate.h"
#include "Zr/Exceptions.h"
#include "Zr/Reflection.h"

namespace Kelvora::Events::Abstractions {

// Marker of event types.
class IEvent {
 public:
  virtual ~IEvent() = default;
  static void Reflect(Zr::ClassBuilder<IEvent>& c) {
    c.Name("Kelvora.Events.Abstractions.IEvent").Interface();
  }
};

// Called when an event goes back to its pool; an event that holds references clears them here.
class IReleaseable {
 public:
  virtual ~IReleaseable() = default;
  virtual void Release() = 0;
  static void Reflect(Zr::ClassBuilder<IReleaseable>& c) {
    c.Name("Kelvora.Events.Abstractions.IReleaseable").Interface();
  }
};

// Abstract base of query objects.
class QueryBase {
 public:
  virtual ~QueryBase() = default;
  static void Reflect(Zr::ClassBuilder<QueryBase>& c) {
    c.Name("Kelvora.Events.Abstractions.QueryBase").Abstract();
  }
};

template <class TEventType>
struct EventHandlers {
  // Handlers get the event itself and must not keep it after they return.
  using Handler = Zr::Delegate<void(TEventType&)>;
};

template <class QueryType>
struct QueryHandlers {
  using HandlerType = Zr::Delegate<void(QueryType&)>;
};

// The process-wide handler list of one event type; null until the first registration and again
// after the last handler is removed.
template <class TEventType>
struct EventHandlersImplementation {
  using Signature = void(TEventType&);
  using List = Zr::DelegateList<Signature>;
  static std::atomic<List>& Handlers() {
    static std::atomic<List> handlers;
    return handlers;
  }
  static void Add(const typename EventHandlers<TEventType>::Handler& handler) {
    // An empty handler would make every later Send of the type fail.
    if (!handler) return;
    auto& slot = Handlers();
    List current = slot.load();
    while (!slot.compare_exchange_weak(current, Zr::DelegateLists<Signature>::Added(current, handler))) {}
  }
  static void Remove(const typename EventHandlers<TEventType>::Handler& handler) {
    auto& slot = Handlers();
    List current = slot.load();
    for (;;) {
      List next = Zr::DelegateLists<Signature>::Removed(current, handler);
      if (next == current || slot.compare_exchange_weak(current, next)) return;
    }
  }
};

// The process-wide handler slot of one query type.
template <class QueryType>
struct QueryHandlerImplementations {
  static typename QueryHandlers<QueryType>::HandlerType& Handler() {
    static typename QueryHandlers<QueryType>::HandlerType handler;
    return handler;
  }
};

// The bus face. It keeps no state of its own: everything lives in the per-type slots.
class IEventManager {
 public:
  virtual ~IEventManager() = default;

  template <class T>
  void RegisterHandler(const typename EventHandlers<T>::Handler& handler) {
    EventHandlersImplementation<T>::Add(handler);
  }

  template <class QueryType>
  void RegisterQueryHandler(const typename QueryHandlers<QueryType>::HandlerType& handler) {
    auto& slot = QueryHandlerImplementations<QueryType>::Handler();
    if (!slot.IsEmpty())
      throw Zr::Exception(fmt::format("EventManager: Query handler for query type {0} already registered",
                                      Zr::TypeOf<QueryType>()));
    slot = handler;
  }

  // Calls every handler of T registered when the call starts, in order, then returns the event
  // to its pool. A handler error stops the call and the event is not pooled.
  template <class TEventType>
  void Send(std::shared_ptr<TEventType> eventData);

  template <class T>
  void UnregisterHandler(const typename EventHandlers<T>::Handler& handler) {
    EventHandlersImplementation<T>::Remove(handler);
  }

  template <class QueryType>
  void UnregisterQueryHandler(const typename QueryHandlers<QueryType>::HandlerType& handler) {
    auto& slot = QueryHandlerImplementations<QueryType>::Handler();
    if (slot.IsEmpty() || !(slot == handler))
      throw Zr::Exception(
          fmt::format("EventManager: trying to unregister not registered handler for query type {0}",
                      Zr::TypeOf<QueryType>()));
    slot = {};
  }

  static void Reflect(Zr::ClassBuilder<IEventManager>& c) {
    c.Name("Kelvora.Events.Abstractions.IEventManager").Interface();
  }
};

}  // namespace Kelvora::Events::Abstractions
