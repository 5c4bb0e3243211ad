/*
 * Holds the process-wide objects of the bus as function-local statics and defines the two
 * reflection modules, the second of which lists the abstractions module among its dependencies.
 */
#include "Kelvora/Events/EventManager.h"

namespace Kelvora::Events {

Zr::MulticastDelegate<void()>& EventPoolMemory::OnReleaseMemory() {
  static Zr::MulticastDelegate<void()> event;
  return event;
}

IEventManager& EventManager::Instance() {
  // Built on the first call, so code that registers handlers during static initialization already
  // finds it.
  static EventManagerInstance instance;
  return instance;
}

namespace Abstractions {
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Events.Abstractions", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<IEvent>().Class<IReleaseable>().Class<QueryBase>().Class<IEventManager>();
      });
}
}  // namespace Abstractions

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Events", {&Zr::BaseModule(), &Abstractions::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<Event<>>().Class<EventManagerInstance>(); });
}

}  // namespace Kelvora::Events
