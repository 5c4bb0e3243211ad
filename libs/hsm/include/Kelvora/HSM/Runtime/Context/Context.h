#pragma once
// Context and binder lookups: contexts by exact interface type from the asking state's block
// outward, binders by a regular expression over their names under the enclosing screen.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/GameObject.h"
#include "Engine/Routine.h"
#include "Kelvora/HSM/Runtime/Core.h"

namespace Kelvora::HSM {

// A binder on a screen object; its name is the override when that is not blank, else the object's.
class HSMBinderBase : public Zr::Engine::Behaviour, public virtual IHSMBinder {
 public:
  std::string m_nameOverride;
  std::string Name() const override;
  static void Reflect(Zr::ClassBuilder<HSMBinderBase>& c);
};

// Marks the object under which a block clones its screen when the block's data names it.
class HSMRootBinding final : public HSMBinderBase {
 public:
  static void Reflect(Zr::ClassBuilder<HSMRootBinding>& c);
};

// The binders of a screen: every IHSMBinder component of its root and all descendants, inactive
// ones included, in hierarchy order, taken when the block builds its inside.
class BindingsProvider final : public IHSMBindingsProvider {
 public:
  explicit BindingsProvider(Zr::Engine::GameObject* root);
  void VisitBinders(const BinderPattern& pattern, const std::function<bool(IHSMBinder&)>& visit) override;
  std::size_t Count() const noexcept { return m_binders.size(); }

 private:
  std::vector<BinderHandle<IHSMBinder>> m_binders;
};

// The root of every context search: offers no context, and the service provider of the world the
// runner lives in (the one UseHSM gave it; none without a world or before UseHSM).
class StaticContextProvider final : public IHSMContextProvider {
 public:
  explicit StaticContextProvider(Zr::Engine::World* world = nullptr) : m_world(world) {}
  std::shared_ptr<IServiceProvider> ServiceProvider() const override;
  bool TryGetContextOfType(Zr::TypeId type, TypeCheck isType, std::shared_ptr<IHSMContext>& context) override;

 private:
  Zr::Engine::World* m_world;
};

// An IHSMContext of a component, kept by the component's own lifetime.
template <class T, class C>
std::shared_ptr<IHSMContext> ContextOf(C* component) {
  return std::shared_ptr<IHSMContext>(component->shared_from_this(),
                                      static_cast<IHSMContext*>(static_cast<T*>(component)));
}

namespace Context {

class IHSMRoutineRunner : public IHSMContext {
 public:
  virtual Zr::Engine::RoutineHandle StartRoutine(Zr::Engine::Routine routine) = 0;
  virtual void StopRoutine(Zr::Engine::RoutineHandle handle) = 0;
  static void Reflect(Zr::ClassBuilder<IHSMRoutineRunner>& c) {
    c.Name("Kelvora.HSM.Context.IHSMRoutineRunner").Interface().Base<IHSMContext>();
  }
};

// Placed on a screen's root, runs the routines of every state below that screen.
class HSMRoutineRunner final : public Zr::Engine::Behaviour,
                               public IHSMRoutineRunner,
                               public IHSMContextBinding {
 public:
  Zr::Engine::RoutineHandle StartRoutine(Zr::Engine::Routine routine) override {
    return Behaviour::StartRoutine(std::move(routine));
  }
  void StopRoutine(Zr::Engine::RoutineHandle handle) override { Behaviour::StopRoutine(handle); }
  ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IHSMRoutineRunner>(), ContextOf<IHSMRoutineRunner>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<HSMRoutineRunner>& c);
};

}  // namespace Context

}  // namespace Kelvora::HSM
