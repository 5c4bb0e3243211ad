#pragma once
// The view-side systems of a match as far as the pools see them: each system hears the pools'
// component events from its start to its destruction, and the set-up finds its systems by type.
#include <functional>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/GOCS/GOCSystem.h"

namespace ZibbleRaiders {

class GameplaySystemBase : public Zr::Engine::Behaviour, public virtual GOCS::IComponentReceiver {
 public:
  // The match's pools while the running game holds the set-up, else null.
  std::function<GOCS::GOCSystem*()> GOCSSource;

  void InvokeUpdate() { SystemUpdate(); }
  virtual void SystemInit() {}
  virtual void SystemDestroy() {}
  // Systems without a per-view-update step are switched off at the first one; their component
  // receivers keep working.
  virtual void SystemUpdate() { SetEnabled(false); }

  static void Reflect(Zr::ClassBuilder<GameplaySystemBase>& c) {
    c.Name("ZibbleRaiders.GameplaySystemBase").Base<Zr::Engine::Behaviour>().Abstract().NoConstructor();
  }

 protected:
  GOCS::GOCSystem* GOCS() const { return GOCSSource ? GOCSSource() : nullptr; }
  void Start() override;
  void OnDestroy() override;
};

// The set-up's systems in hierarchy order (depth first, parents before children).
class GameplaySystemList {
 public:
  void Collect(Zr::Engine::GameObject& root);
  const std::vector<GameplaySystemBase*>& Systems() const { return m_systems; }
  // The earliest system that is a T; "System not found: " and T's full name when none is.
  template <class T>
  T& Get() const {
    for (GameplaySystemBase* s : m_systems)
      if (auto* t = dynamic_cast<T*>(s)) return *t;
    const std::string& registered = Zr::TypeOf<T>().FullName();
    throw Zr::InvalidOperationException(
        "System not found: " + (registered.empty() ? GOCS::Detail::TypeName(typeid(T)) : registered));
  }
  // SystemUpdate of every system, in order.
  void InvokeUpdate() const;

 private:
  std::vector<GameplaySystemBase*> m_systems;
};

}  // namespace ZibbleRaiders
