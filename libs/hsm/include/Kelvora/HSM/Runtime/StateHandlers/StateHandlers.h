#pragma once
// Leaf-state bases, the screen logic bound to a screen template, and the runner of a root graph.
//
// A code state derives from HSMClassState, is created by the service container (its injected
// members are filled then) and declares its points as fields:
//   class Greet : public HSMClassState {
//       std::shared_ptr<IEntryPoint> m_in;
//       std::shared_ptr<IExitPoint> m_done;
//       static void Reflect(Zr::ClassBuilder<Greet>& c) {
//           c.Name("Game.Greet").Base<HSMClassState>()
//            .Point<&Greet::m_in>("m_in", Attributes::StateInPoint, {"Enter"})
//            .Point<&Greet::m_done>("m_done", Attributes::StateOutPoint, {"Done"});
//       }
//       void OnStateEnter(IEntryPoint*) override { StateBinding()->RequestExit(m_done.get()); }
//   };
#include <memory>
#include <string>

#include <Zr/Delegate.h>

#include "Engine/Events.h"
#include "Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h"
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/ScriptableStateActivator.h"

namespace Kelvora::HSM {
class HSMStateBlockBase;
}

namespace Kelvora::HSM::StateHandlers {

class Utilities {
 public:
  // The points of a state object (of exactly `type`) from its marked fields: a preset field
  // keeps its object, an empty one gets a new SimpleConnectionPoint named after its attribute.
  static void CreateTransitionPoints(Zr::TypeId type, void* state, TransitionPoints& points);
  // The points of a state object by its dynamic type (none when the class is not registered).
  template <class S>
  static void CreateTransitionPoints(S& state, TransitionPoints& points) {
    Zr::TypeId type = Zr::Registry::Instance().FindType(typeid(state));
    if (type) CreateTransitionPoints(type, dynamic_cast<void*>(&state), points);
  }
  // (name) of every marked field of one kind of `type` and its bases.
  static std::vector<std::string> GetConnectionPoint(const char* kind, Zr::TypeId type);
  // By full name through the state name map; "Requested type {name} not mapped to static references".
  static std::vector<std::string> GetConnectionPoint(const char* kind, const std::string& typeName);
  static PointNames DeclaredPoints(Zr::TypeId type);
};

// Marker of container-created states.
class IClassStateBlock {
 public:
  virtual ~IClassStateBlock() = default;
};

class HSMClassState : public IStateBlock, public IClassStateBlock {
 public:
  const ITransitionPointsMap* Initialize(IStateBinding& binding, Zr::Engine::Transform* rootObject,
                                         const std::string& instanceData) override;
  void StateExit(IExitPoint* exitPoint) override { OnStateExit(exitPoint); }
  void StateEnter(IEntryPoint* entryPoint) override { OnStateEnter(entryPoint); }
  IStateBinding* StateBinding() const override { return m_stateBinding; }
  const TransitionPoints& Points() const noexcept { return m_transitionPoints; }

  static void Reflect(Zr::ClassBuilder<HSMClassState>& c) {
    c.Name("Kelvora.HSM.StateHandlers.HSMClassState").Base<IStateBlock>().Abstract();
  }

 protected:
  virtual void OnInitialize(const std::string& /*instanceData*/, Zr::Engine::Transform* /*rootObject*/) {}
  virtual void OnStateEnter(IEntryPoint* /*entryPoint*/) {}
  virtual void OnStateExit(IExitPoint* /*exitPoint*/) {}
  TransitionPoints m_transitionPoints;

 private:
  IStateBinding* m_stateBinding = nullptr;
};

class HSMClassStateWithData : public HSMClassState {
 public:
  static void Reflect(Zr::ClassBuilder<HSMClassStateWithData>& c) {
    c.Name("Kelvora.HSM.StateHandlers.HSMClassStateWithData").Base<HSMClassState>().Abstract();
  }
};

// An authored leaf asset: each use in a graph is a clone; Active while entered.
class HSMScriptableState : public ScriptableStateActivator, public IStateBlock {
 public:
  const ITransitionPointsMap* Initialize(IStateBinding& binding, Zr::Engine::Transform* rootObject,
                                         const std::string& instanceData) override;
  void StateExit(IExitPoint* exitPoint) override;
  void StateEnter(IEntryPoint* entryPoint) override;
  IStateBinding* StateBinding() const override { return m_stateBinding; }
  bool Active() const noexcept { return m_active; }
  const TransitionPoints& Points() const noexcept { return m_transitionPoints; }

  static void Reflect(Zr::ClassBuilder<HSMScriptableState>& c) {
    c.Name("Kelvora.HSM.StateHandlers.HSMScriptableState")
        .Base<ScriptableStateActivator>()
        .Base<IStateBlock>()
        .Abstract();
  }

 protected:
  virtual void OnInitialize(const std::string& /*instanceData*/, Zr::Engine::Transform* /*rootObject*/) {}
  virtual void OnStateEnter(IEntryPoint* /*entryPoint*/) {}
  virtual void OnStateExit(IExitPoint* /*exitPoint*/) {}
  TransitionPoints m_transitionPoints;

 private:
  IStateBinding* m_stateBinding = nullptr;
  bool m_active = false;
};

class HSMScriptableStateWithData : public HSMScriptableState {
 public:
  static void Reflect(Zr::ClassBuilder<HSMScriptableStateWithData>& c) {
    c.Name("Kelvora.HSM.StateHandlers.HSMScriptableStateWithData").Base<HSMScriptableState>().Abstract();
  }
};

// The screen logic: a behaviour on the root of a screen template that enters and exits with its
// block, shown while entered. Also a binder, found by name.
class EngineStateBinding : public HSMBinderBase, public IStateBlock {
 public:
  bool m_toggleSceneObject = true;
  // Authored callbacks: the instance data, nothing, the entry point's name, the exit point's name
  // (empty when the block is left as a whole).
  Zr::Engine::EventList<std::string> m_onStateInitialized;
  Zr::Engine::EventList<> m_onStateBound;
  Zr::Engine::EventList<std::string> m_onStateEnter;
  Zr::Engine::EventList<std::string> m_onStateExit;

  const ITransitionPointsMap* Initialize(IStateBinding& binding, Zr::Engine::Transform* rootObject,
                                         const std::string& instanceData) override;
  void StateExit(IExitPoint* exitPoint) override;
  void StateEnter(IEntryPoint* entryPoint) override;
  IStateBinding* StateBinding() const override { return m_stateBinding; }

  IHSMContextProvider* ContextProvider() const {
    return m_stateBinding ? m_stateBinding->ContextProvider() : nullptr;
  }
  std::shared_ptr<IHSMBindingsProvider> BindingsProvider() const {
    return m_stateBinding ? m_stateBinding->BindingsProvider() : nullptr;
  }
  IHSMServiceContainer* ServiceContainer() const noexcept { return m_serviceContainer; }
  bool Active() const noexcept { return m_active; }
  void SetActive(bool active);
  void BindState(const ITransitionPointsMap* transitionPointsMap, IHSMServiceContainer* serviceContainer);
  // Called by a block that drops this screen: it no longer reaches the block.
  void Unbind() noexcept;
  // Takes the block's exit (or raises its signal) of that name while the screen is active.
  void OnExitState(const std::string& exitName);
  void OnInvokeSignal(const std::string& signalName);
  IEntryPoint* GetEntryPoint(const std::string& entryName) const;
  IExitPoint* GetExitPoint(const std::string& exitName) const;

  static void Reflect(Zr::ClassBuilder<EngineStateBinding>& c);

 protected:
  virtual void OnStateInitialized(IStateBinding& /*binding*/, Zr::Engine::Transform* /*rootObject*/,
                                  const std::string& /*instanceData*/) {}
  virtual void OnStateEntered(IEntryPoint* /*entryPoint*/) {}
  virtual void OnStateExit(IExitPoint* /*exitPoint*/) {}
  virtual void OnStateUpdate() {}
  void Update() override;

 private:
  const ITransitionPointsMap* m_transitionPointsMap = nullptr;
  IStateBinding* m_stateBinding = nullptr;
  IHSMServiceContainer* m_serviceContainer = nullptr;
  bool m_active = false;
};

// The binding of a root state: reaches its handler only while the handler exists.
class HSMSimpleStateBinding final : public IStateBinding {
 public:
  int ID() const override { return m_id; }
  void SetID(int id) { m_id = id; }
  void RequestExit(IExitPoint* exitPoint) override;
  void InvokeSignal(ISignalPoint* signalPoint) override;
  IHSMContextProvider* ContextProvider() const override { return m_contextProvider.get(); }
  void SetContextProvider(std::shared_ptr<IHSMContextProvider> provider) {
    m_contextProvider = std::move(provider);
  }
  std::shared_ptr<IHSMBindingsProvider> BindingsProvider() const override { return m_bindingsProvider; }
  void SetBindingsProvider(std::shared_ptr<IHSMBindingsProvider> provider) {
    m_bindingsProvider = std::move(provider);
  }
  const std::string& Name() const override { return m_name; }
  void SetName(std::string name) override { m_name = std::move(name); }
  std::weak_ptr<ITransitionHandler> TransitionHandler;

 private:
  int m_id = 0;
  std::string m_name;
  std::shared_ptr<IHSMContextProvider> m_contextProvider;
  std::shared_ptr<IHSMBindingsProvider> m_bindingsProvider;
};

class HSMSimpleTransitionHandler final : public ITransitionHandler {
 public:
  Zr::MulticastDelegate<void(IStateBinding&, IExitPoint*)> OnRequestExit;
  Zr::MulticastDelegate<void(IStateBinding&, ISignalPoint*)> OnSignal;
  void HandleExitTransition(IStateBinding& binding, IExitPoint* exitPoint) override {
    OnRequestExit.Invoke(binding, exitPoint);
  }
  void HandleSignal(IStateBinding& binding, ISignalPoint* signalPoint) override {
    OnSignal.Invoke(binding, signalPoint);
  }
};

// Owns a root graph and its binding; enters the root through m_entryPoint when started.
class HSMRunner final : public Zr::Engine::Behaviour {
 public:
  // The root state asset by address (data written under "m_stateMachineRoot" is read too).
  std::string m_scriptableStateMachineRoot;
  std::string m_stateMachineRoot;
  std::string m_entryPoint;
  bool m_dontDestroyOnLoad = true;

  HSMRunner();
  ~HSMRunner() override;
  // A root asset given directly instead of by address (tools, tests); before Start.
  void SetRoot(std::shared_ptr<ScriptableStateActivator> root) { m_root = std::move(root); }
  IStateBlock* Instance() const noexcept { return m_stateMachineInstance.get(); }
  HSMSimpleStateBinding& MachineBinding() noexcept { return m_machineBinding; }

  static void Reflect(Zr::ClassBuilder<HSMRunner>& c);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void OnRootExit(IStateBinding& binding, IExitPoint* exitPoint);
  std::shared_ptr<ScriptableStateActivator> m_root;
  std::shared_ptr<IStateBlock> m_stateMachineInstance;
  std::shared_ptr<HSMSimpleTransitionHandler> m_transitionHandler;
  HSMSimpleStateBinding m_machineBinding;
};

}  // namespace Kelvora::HSM::StateHandlers
