#pragma once
#include <memory>

#include "Kelvora/Events/Event.h"

namespace Kelvora::Events {

using Abstractions::IEventManager;

// The instance face of the bus; it has no per-instance handler state.
class EventManagerInstance final : public IEventManager {
 public:
  static void Reflect(Zr::ClassBuilder<EventManagerInstance>& c) {
    c.Name("Kelvora.Events.EventManagerInstance").Base<IEventManager>();
  }
};

// Static face over one bus instance kept for the whole run.
class EventManager {
 public:
  static IEventManager& Instance();

  template <class T>
  static void RegisterHandler(const typename Abstractions::EventHandlers<T>::Handler& handler) {
    Instance().RegisterHandler<T>(handler);
  }
  template <class T>
  static void UnregisterHandler(const typename Abstractions::EventHandlers<T>::Handler& handler) {
    Instance().UnregisterHandler<T>(handler);
  }
  template <class T>
  static void Send(std::shared_ptr<T> eventData) {
    Instance().Send<T>(std::move(eventData));
  }
  template <class Q>
  static void RegisterQueryHandler(const typename Abstractions::QueryHandlers<Q>::HandlerType& handler) {
    Instance().RegisterQueryHandler<Q>(handler);
  }
  template <class Q>
  static void UnregisterQueryHandler(const typename Abstractions::QueryHandlers<Q>::HandlerType& handler) {
    Instance().UnregisterQueryHandler<Q>(handler);
  }
};

// The modules "Kelvora.Events.Abstractions" and "Kelvora.Events".
namespace Abstractions {
const Zr::Module& Module();
}
const Zr::Module& Module();

}  // namespace Kelvora::Events
