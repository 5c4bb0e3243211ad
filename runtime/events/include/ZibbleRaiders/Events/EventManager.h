#pragma once
// The client's one static face of the event bus: every client part registers, unregisters and
// sends through it.
#include <memory>

#include <Kelvora/Events/EventManager.h>

namespace ZibbleRaiders::Managers {

class EventManager {
 public:
  // The bus, created on first use and kept for the whole run.
  static Kelvora::Events::IEventManager& Instance();

  template <class T>
  static void RegisterHandler(
      const typename Kelvora::Events::Abstractions::EventHandlers<T>::Handler& handler) {
    Instance().RegisterHandler<T>(handler);
  }
  template <class T>
  static void UnregisterHandler(
      const typename Kelvora::Events::Abstractions::EventHandlers<T>::Handler& handler) {
    Instance().UnregisterHandler<T>(handler);
  }
  template <class T>
  static void Send(std::shared_ptr<T> eventData) {
    Instance().Send<T>(std::move(eventData));
  }
  template <class Q>
  static void RegisterQueryHandler(
      const typename Kelvora::Events::Abstractions::QueryHandlers<Q>::HandlerType& handler) {
    Instance().RegisterQueryHandler<Q>(handler);
  }
  template <class Q>
  static void UnregisterQueryHandler(
      const typename Kelvora::Events::Abstractions::QueryHandlers<Q>::HandlerType& handler) {
    Instance().UnregisterQueryHandler<Q>(handler);
  }
};

}  // namespace ZibbleRaiders::Managers
