#pragma once
// The composite state: a block owns named children, its own entry, exit and signal points, and
// the authored transitions between them, and may own a screen cloned from a template.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Ref.h"
#include "Kelvora/HSM/Runtime/ScriptableStateActivator.h"

namespace Zr::Engine {
class Template;
}

namespace Kelvora::HSM {

namespace StateHandlers {
class EngineStateBinding;
}

// --- authored records ---------------------------------------------------------------------------

struct StateTransitionTargetDefinition {
  // A child's unique name, or "Parent" for the block itself.
  std::string TargetStateDefinition;
  // The target's entry point; for "Parent" one of the block's own exit or signal points.
  std::string TargetEntryPoint;
};

struct StateTransitionDefinition {
  // The child's exit point, its signal point, or (entry connections) the block's entry point.
  std::string ExitPoint;
  std::vector<StateTransitionTargetDefinition> StateTransitionTargets;
};

struct StateDefinition {
  std::string m_uniqueName;
  std::shared_ptr<ScriptableStateActivator> m_activator;
  std::string m_instanceData;
  std::vector<StateTransitionDefinition> m_exitTransitions;
  std::vector<StateTransitionDefinition> m_signalTransitions;

  const std::string& ID() const noexcept { return m_uniqueName; }
  const std::vector<StateTransitionDefinition>& Transitions() const noexcept { return m_exitTransitions; }
  const std::vector<StateTransitionDefinition>& Signals() const noexcept { return m_signalTransitions; }
  const std::string& InstanceData() const noexcept { return m_instanceData; }
};

// --- run-time records -------------------------------------------------------------------------

struct StateTransitionTarget {
  IStateBlock* TargetState = nullptr;
  IEntryPoint* TargetEntryPoint = nullptr;
};

struct StateInstance {
  IStateBlock* StateHandler = nullptr;
  const ITransitionPointsMap* TransitionPoints = nullptr;
};

class StateTransitionsHolder {
 public:
  // A second insertion under one point is an ArgumentException.
  void AddTransition(IExitPoint* point, std::vector<StateTransitionTarget> targets);
  void AddSignal(ISignalPoint* point, std::vector<StateTransitionTarget> targets);
  const std::vector<StateTransitionTarget>* GetExitTransitions(IExitPoint* point) const;
  const std::vector<StateTransitionTarget>* GetSignalTransitions(ISignalPoint* point) const;

 private:
  std::unordered_map<IExitPoint*, std::vector<StateTransitionTarget>> m_targetBindings;
  std::unordered_map<ISignalPoint*, std::vector<StateTransitionTarget>> m_signalBindings;
};

struct InternalState {
  std::shared_ptr<IStateBlock> State;
  StateTransitionsHolder Transitions;
};

class InternalStateBinding final : public IStateBinding {
 public:
  InternalStateBinding(ITransitionHandler* handler, int id, std::string name,
                       IHSMContextProvider* contextProvider,
                       std::shared_ptr<IHSMBindingsProvider> bindingsProvider)
      : m_transitionHandler(handler),
        m_contextProvider(contextProvider),
        m_bindingsProvider(std::move(bindingsProvider)),
        m_id(id),
        m_name(std::move(name)) {}

  int ID() const override { return m_id; }
  void RequestExit(IExitPoint* exitPoint) override;
  void InvokeSignal(ISignalPoint* signalPoint) override;
  IHSMContextProvider* ContextProvider() const override { return m_contextProvider; }
  std::shared_ptr<IHSMBindingsProvider> BindingsProvider() const override { return m_bindingsProvider; }
  void SetBindingsProvider(std::shared_ptr<IHSMBindingsProvider> provider) {
    m_bindingsProvider = std::move(provider);
  }
  const std::string& Name() const override { return m_name; }
  void SetName(std::string name) override { m_name = std::move(name); }
  // Cuts the binding from its block: later requests of a dropped state go nowhere.
  void Detach() noexcept { m_transitionHandler = nullptr; }

 private:
  ITransitionHandler* m_transitionHandler;
  IHSMContextProvider* m_contextProvider;
  std::shared_ptr<IHSMBindingsProvider> m_bindingsProvider;
  int m_id;
  std::string m_name;
};

// The pseudo-state "Parent" inside a block: entering it passes the point to the enclosing block.
class InternalInstanceHandler final : public IStateBlock {
 public:
  InternalInstanceHandler(IStateBinding* parentStateBinding, IStateBinding* stateBinding)
      : m_parentStateBinding(parentStateBinding), m_stateBinding(stateBinding) {}
  const ITransitionPointsMap* Initialize(IStateBinding&, Zr::Engine::Transform*, const std::string&) override;
  void StateExit(IExitPoint*) override {}
  void StateEnter(IEntryPoint* entryPoint) override;
  IStateBinding* StateBinding() const override { return m_stateBinding; }

 private:
  IStateBinding* m_parentStateBinding;
  IStateBinding* m_stateBinding;
};

// Given to a block's screen logic: requests act on the block itself, lookups start inside it.
class StateBindingWrapper final : public IStateBinding {
 public:
  StateBindingWrapper(IStateBinding* parent, IStateBinding* inner) : m_parent(parent), m_inner(inner) {}
  int ID() const override { return m_parent ? m_parent->ID() : 0; }
  void RequestExit(IExitPoint* exitPoint) override {
    if (m_parent) m_parent->RequestExit(exitPoint);
  }
  void InvokeSignal(ISignalPoint* signalPoint) override {
    if (m_parent) m_parent->InvokeSignal(signalPoint);
  }
  IHSMContextProvider* ContextProvider() const override { return m_inner->ContextProvider(); }
  std::shared_ptr<IHSMBindingsProvider> BindingsProvider() const override {
    return m_inner->BindingsProvider();
  }
  const std::string& Name() const override;
  void SetName(std::string name) override {
    if (m_parent) m_parent->SetName(std::move(name));
  }

 private:
  IStateBinding* m_parent;
  IStateBinding* m_inner;
};

// --- the block ----------------------------------------------------------------------------------

class HSMStateBlockBase : public ScriptableStateActivator,
                          public IStateBlock,
                          public ITransitionHandler,
                          public IHSMContextProvider,
                          public DependencyInjection::IInject,
                          public IHSMServiceContainer {
 public:
  HSMStateBlockBase();
  ~HSMStateBlockBase() override;

  // Authored.
  std::vector<StateDefinition> m_stateDefinitions;
  std::vector<StateTransitionDefinition> m_entryPointsConnections;
  std::vector<std::string> m_entryPoints;
  std::vector<std::string> m_exitPoints;
  std::vector<std::string> m_signalPoints;
  bool m_deferredLoading = false;
  bool m_unloadOnExit = false;

  // IStateBlock
  const ITransitionPointsMap* Initialize(IStateBinding& binding, Zr::Engine::Transform* rootObject,
                                         const std::string& instanceData) override;
  void StateExit(IExitPoint* exitPoint) override;
  void StateEnter(IEntryPoint* entryPoint) override;
  IStateBinding* StateBinding() const override { return m_stateBinding; }

  // ITransitionHandler
  void HandleExitTransition(IStateBinding& exitingStateBinding, IExitPoint* exitPoint) override;
  void HandleSignal(IStateBinding& signallingStateBinding, ISignalPoint* signalPoint) override;

  // IHSMContextProvider / IHSMServiceContainer
  std::shared_ptr<IServiceProvider> ServiceProvider() const override;
  void SetServiceProvider(std::shared_ptr<IServiceProvider> provider) override {
    m_serviceProvider = std::move(provider);
  }
  bool TryGetContextOfType(Zr::TypeId type, TypeCheck isType, std::shared_ptr<IHSMContext>& context) override;

  virtual bool HasValidStateBindingReference() const = 0;
  virtual const Zr::Engine::Template* GetStateBindingTemplate() const = 0;
  // Called before every routed transition; does nothing here.
  virtual void LogTransition(const std::string& prefix, const std::string& exitingStateName,
                             const std::string& exitPoint,
                             const std::vector<StateTransitionTarget>* transitionTargets);

  bool DeferredLoading() const noexcept { return m_deferredLoading; }
  bool UnloadOnExit() const noexcept { return m_deferredLoading && m_unloadOnExit; }

  // Inspection (tools, traces): the block's path from the root ("Root/Menu"), whether it is
  // entered, its children by name and the names of its active children in entry order.
  const std::string& Path() const noexcept { return m_path; }
  bool IsEntered() const noexcept { return m_stateEntered; }
  StateInstance FindChild(std::string_view name) const;
  std::vector<std::string> ActiveChildNames() const;
  const ITransitionPointsMap& ExternalPoints() const noexcept { return m_externalTransitionPointsMap; }
  StateHandlers::EngineStateBinding* ScreenLogic() const;

  void LogError(const std::string& message) const;

  static void Reflect(Zr::ClassBuilder<HSMStateBlockBase>& c);

 protected:
  std::shared_ptr<DependencyInjection::IEngine> m_engine;
  void CopyAuthoredFrom(const HSMStateBlockBase& other);

 private:
  void BuildInside(Zr::Engine::Transform* rootObject, const std::string& instanceData);
  Zr::Engine::Transform* SetUpScreenLogic(Zr::Engine::Transform* rootObject, const std::string& instanceData);
  std::vector<StateTransitionTarget> BindTargets(
      const std::map<std::string, StateInstance, std::less<>>& definitions,
      const std::vector<StateTransitionTargetDefinition>& targets) const;
  void EnterTargets(std::vector<StateTransitionTarget> targets);
  // Exits an active child through `exitPoint` and hands out the targets bound to it; false when
  // the binding is no active child.
  bool ExitChild(IStateBinding& binding, IExitPoint* exitPoint, std::vector<StateTransitionTarget>& targets);
  void Unload();
  std::string ChildPath(const IStateBinding& binding) const;

  std::shared_ptr<InternalStateBinding> m_selfStateBinding;
  std::vector<IStateBinding*> m_activeChildren;
  std::unordered_map<IEntryPoint*, std::vector<StateTransitionTarget>> m_entryConnections;
  std::unordered_map<IStateBinding*, InternalState> m_childrenStatesBinding;
  std::vector<std::shared_ptr<InternalStateBinding>> m_childBindings;
  std::map<std::string, StateInstance, std::less<>> m_definitions;
  IStateBinding* m_stateBinding = nullptr;
  IStateBlock* m_logicBindingInstance = nullptr;
  Zr::Engine::Ref<Zr::Engine::Component> m_logicBindingObject;
  std::shared_ptr<StateBindingWrapper> m_logicWrapper;
  std::shared_ptr<IServiceProvider> m_serviceProvider;
  bool m_unloadBindingInstance = false;
  bool m_stateEntered = false;
  std::function<void()> m_deferredLoadingInitialization;
  TransitionPoints m_externalTransitionPointsMap;
  TransitionPoints m_internalTransitionsMap;
  std::vector<std::shared_ptr<IStateConnectionPoint>> m_ownPoints;
  std::unique_ptr<std::unordered_map<Zr::TypeId, std::shared_ptr<IHSMContext>>> m_contextObjects;
  std::string m_path;
  // The child whose StateEnter this block is running, and the exit it asked for meanwhile:
  // that exit is routed once the entry returns, so chains of states that leave during their
  // own entry take no stack.
  IStateBinding* m_entering = nullptr;
  IExitPoint* m_enteringExit = nullptr;
  bool m_enteringExited = false;
};

class HSMStateBlock final : public HSMStateBlockBase {
 public:
  // The screen template (optional) and the address it was loaded from.
  std::shared_ptr<Zr::Engine::Template> m_stateBindingReference;
  std::string m_stateBindingAddress;

  bool HasValidStateBindingReference() const override { return m_stateBindingReference != nullptr; }
  const Zr::Engine::Template* GetStateBindingTemplate() const override {
    return m_stateBindingReference.get();
  }
  void AddAuthoredPoints(PointNames& names) const override;

  static void Reflect(Zr::ClassBuilder<HSMStateBlock>& c);

 protected:
  std::shared_ptr<ScriptableStateActivator> CloneAsset() const override;
};

}  // namespace Kelvora::HSM
