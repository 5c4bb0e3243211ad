#pragma once
// Authored event lists: a multicast event whose calls can come from a template
// ("m_onClick": [{"target": {"ref": "Body"}, "method": "OnExitState", "argument": "Exit"}]).
// The authored calls join the listeners added in code; they are kept so that a clone of the
// object gets them too (pointing into the clone), while listeners added in code are not cloned.
#include "Engine/GameObject.h"
#include "Engine/Ref.h"

#include <Zr/Delegate.h>

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace Zr::Engine {

class Component;

struct PersistentCall {
  Ref<Component> Target;
  std::string Method;
  std::string ArgumentJson;  // empty: the event's own arguments (or none) are passed
};

namespace Detail {
using EventFill = void (*)(void* field, const std::vector<PersistentCall>& calls);
void RegisterEventField(Zr::TypeId type, std::vector<PersistentCall>& (*records)(void*), EventFill fill);
// Builds the handler of one authored call; throws Zr::FormatException when the method does not fit.
void* BindPersistentCall(const PersistentCall& call, std::span<const Zr::TypeId> eventArguments,
                         void (**invoke)(void* state, void* const* args));
void ReleasePersistentCall(void* state);
}  // namespace Detail

template <class... A>
class EventList : public Zr::MulticastDelegate<void(A...)> {
 public:
  EventList() { Registered(); }
  EventList(const EventList& other) : Zr::MulticastDelegate<void(A...)>(other), m_calls(other.m_calls) {}
  EventList& operator=(const EventList& other) {
    Zr::MulticastDelegate<void(A...)>::operator=(other);
    m_calls = other.m_calls;
    return *this;
  }

  const std::vector<PersistentCall>& PersistentCalls() const noexcept { return m_calls; }

 private:
  struct Bound {
    void* State = nullptr;
    void (*Call)(void*, void* const*) = nullptr;
    Bound() = default;
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    ~Bound() { Detail::ReleasePersistentCall(State); }
    void operator()(A... args) const {
      void* pointers[] = {const_cast<void*>(static_cast<const void*>(&args))..., nullptr};
      Call(State, pointers);
    }
  };

  static std::vector<PersistentCall>& Records(void* field) { return static_cast<EventList*>(field)->m_calls; }
  static void Fill(void* field, const std::vector<PersistentCall>& calls) {
    auto& self = *static_cast<EventList*>(field);
    const Zr::TypeId arguments[] = {Zr::TypeOf<std::remove_cvref_t<A>>()..., Zr::TypeId()};
    for (auto& call : calls) {
      auto bound = std::make_shared<Bound>();
      bound->State = Detail::BindPersistentCall(call, std::span<const Zr::TypeId>(arguments, sizeof...(A)),
                                                &bound->Call);
      self.Add(Zr::Delegate<void(A...)>([bound](A... args) { (*bound)(args...); }));
      self.m_calls.push_back(call);
    }
  }
  static void Registered() {
    static const bool once = (Detail::RegisterEventField(Zr::TypeOf<EventList>(), &Records, &Fill), true);
    (void)once;
  }

  std::vector<PersistentCall> m_calls;
};

}  // namespace Zr::Engine
