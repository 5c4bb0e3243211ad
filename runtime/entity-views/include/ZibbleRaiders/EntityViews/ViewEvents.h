#pragma once
// Simulation events routed to the handlers of the entity they name, and the client events that
// vehicle and buildable views send. Pooled: a handler must not keep a client event.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <Kelvora/Events/Event.h>
#include <Zr/Delegate.h>
#include <simkit/EntityRef.h>
#include <simkit/Session.h>

namespace Simkit {
class Frame;
}

namespace ZibbleRaiders {

class VehicleView;
class BuildableView;

// The handlers of one simulation event type, per entity the event names (GetEntity()).
template <class T>
class SimEntityEvent {
 public:
  using Handler = Zr::Delegate<void(const T&)>;

  static void Subscribe(Simkit::EntityRef entity, const Handler& handler) {
    EnsureListening();
    Table()[Key(entity)].push_back(handler);
  }
  static void Unsubscribe(Simkit::EntityRef entity, const Handler& handler) {
    auto& table = Table();
    auto it = table.find(Key(entity));
    if (it == table.end()) return;
    auto& handlers = it->second;
    for (auto h = handlers.begin(); h != handlers.end(); ++h)
      if (*h == handler) {
        handlers.erase(h);
        break;
      }
    if (handlers.empty()) table.erase(it);
  }
  static std::size_t HandlerCount(Simkit::EntityRef entity) {
    auto it = Table().find(Key(entity));
    return it == Table().end() ? 0 : it->second.size();
  }
  // Passes the event to every handler of its entity, in subscription order.
  static void Raise(const T& e) {
    auto it = Table().find(Key(e.GetEntity()));
    if (it == Table().end()) return;
    const std::vector<Handler> handlers = it->second;  // a handler may unsubscribe
    for (const Handler& h : handlers) h(e);
  }

 private:
  static uint64_t Key(Simkit::EntityRef e) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(e.Version)) << 32) | static_cast<uint32_t>(e.Index);
  }
  static std::unordered_map<uint64_t, std::vector<Handler>>& Table() {
    static std::unordered_map<uint64_t, std::vector<Handler>> table;
    return table;
  }
  static void EnsureListening() {
    static const bool listening = [] {
      Simkit::SessionCallbacks::Events().Subscribe<T>(nullptr,
                                                      [](const T& e, const Simkit::EventInfo&) { Raise(e); });
      return true;
    }();
    (void)listening;
  }
};

#define ZR_VIEW_EVENT(Name, ViewType, Field)                                                             \
  class Name : public Kelvora::Events::Event<Name>, public Kelvora::Events::Abstractions::IReleaseable { \
   public:                                                                                               \
    Simkit::Frame* Frame = nullptr;                                                                      \
    ::ZibbleRaiders::ViewType* Field = nullptr;                                                          \
    static std::shared_ptr<Name> Create(Simkit::Frame* frame, ::ZibbleRaiders::ViewType* view);          \
    void Release() override;                                                                             \
    static void Reflect(Zr::ClassBuilder<Name>& c);                                                      \
                                                                                                         \
   private:                                                                                              \
    static std::shared_ptr<Name> New() { return std::make_shared<Name>(); }                              \
  };

// A vehicle's view was bound (with the verified frame) or released.
ZR_VIEW_EVENT(EventVehicleInit, VehicleView, VehicleView)
ZR_VIEW_EVENT(EventVehicleDestroyed, VehicleView, VehicleView)
// A buildable's view was bound or released.
ZR_VIEW_EVENT(EventBuildableInit, BuildableView, BuildableView)
ZR_VIEW_EVENT(EventBuildableDestroyed, BuildableView, BuildableView)

#undef ZR_VIEW_EVENT

}  // namespace ZibbleRaiders
