/*
 * Reads the connection points a state type declares through reflection and fills in the maps that
 * blocks route by, then drives the states and the root runner with them. A state gets its binding
 * and points in Initialize, is entered and left with point pointers taken from those maps, and
 * asks to leave through its binding. EngineStateBinding declares no points itself and works on a
 * map handed over by BindState. HSMRunner sits on top: Awake wires its binding to the transition
 * handler, and Start, which needs that wiring, loads, initializes and enters the root block.
 */
#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"

#include <fmt/format.h>

#include <Zr/Log.h>

#include "Engine/Assets.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "Routing.h"

namespace Kelvora::HSM::StateHandlers {

// --- points -----------------------------------------------------------------------------------

namespace {

// A member's first attribute is its point name. Without attributes the result refers to a
// function-local static, so the reference stays valid after the call.
const std::string& PointName(const Zr::MemberInfo& member) {
  static const std::string none;
  return member.Attributes.empty() ? none : member.Attributes.front();
}

// Fills the field on first use and keeps a point that is already there, so initializing a state
// again hands out the same pointers. The field keeps ownership, so the returned pointer is good
// only while the state holds that point.
template <class I>
I* NewConnectionPoint(const Zr::MemberInfo& member, void* owner) {
  auto& field = member.Ref<std::shared_ptr<I>>(owner);
  if (!field) field = std::make_shared<SimpleConnectionPoint>(PointName(member));
  return field.get();
}

}  // namespace

// `state` must really be an object of `type`: the void pointer carries no type of its own, and the
// casts below rely on the pair matching.
void Utilities::CreateTransitionPoints(Zr::TypeId type, void* state, TransitionPoints& points) {
  auto members = type->Members(Zr::MemberKind::Point);
  auto each = [&](const char* kind, auto add) {
    for (const Zr::BoundMember& bound : members) {
      if (bound.Member->PointKind != kind) continue;
      // The member may come from a base class whose subobject lies at another address, so the
      // field must be reached through a pointer adjusted to the declaring type.
      void* owner = Zr::Registry::Upcast(state, type, bound.Member->DeclaringType);
      // Stops before a field is written through a wrong address. Points added earlier in the pass
      // remain in `points`.
      if (!owner) Zr::ThrowInvalidCast(type, bound.Member->DeclaringType);
      add(*bound.Member, owner);
    }
  };
  // The map key comes from the attribute, even when the field already held a point that reports
  // another name.
  each(Attributes::StateInPoint, [&](const Zr::MemberInfo& m, void* o) {
    points.AddEntryPoint(PointName(m), NewConnectionPoint<IEntryPoint>(m, o));
  });
  each(Attributes::StateOutPoint, [&](const Zr::MemberInfo& m, void* o) {
    points.AddExitPoint(PointName(m), NewConnectionPoint<IExitPoint>(m, o));
  });
  each(Attributes::StateSignalPoint, [&](const Zr::MemberInfo& m, void* o) {
    points.AddSignalPoint(PointName(m), NewConnectionPoint<ISignalPoint>(m, o));
  });
}

// Lists names without needing an instance. A null type gives an empty list, and repeated names are
// kept as they are.
std::vector<std::string> Utilities::GetConnectionPoint(const char* kind, Zr::TypeId type) {
  std::vector<std::string> names;
  if (!type) return names;
  for (const Zr::BoundMember& bound : type->Members(Zr::MemberKind::Point))
    if (bound.Member->PointKind == kind) names.push_back(PointName(*bound.Member));
  return names;
}

// An unknown type name throws here, unlike a null type in the overload above, which yields no
// names.
std::vector<std::string> Utilities::GetConnectionPoint(const char* kind, const std::string& typeName) {
  auto& map = StaticReferences::StateBlockNameToTypeMap();
  auto it = map.find(typeName);
  if (it == map.end()) throw Zr::Exception("Requested type " + typeName + " not mapped to static references");
  return GetConnectionPoint(kind, it->second);
}

// PointNames is filled by position, so the order in, out, signal has to match its fields.
PointNames Utilities::DeclaredPoints(Zr::TypeId type) {
  return {GetConnectionPoint(Attributes::StateInPoint, type),
          GetConnectionPoint(Attributes::StateOutPoint, type),
          GetConnectionPoint(Attributes::StateSignalPoint, type)};
}

// --- leaf states ------------------------------------------------------------------------------

const ITransitionPointsMap* HSMClassState::Initialize(IStateBinding& binding,
                                                      Zr::Engine::Transform* rootObject,
                                                      const std::string& instanceData) {
  // Only the address of the binding is kept, so it must outlive its use by the state. The points
  // are rebuilt before OnInitialize so that the hook can already find them, and the returned map
  // belongs to the state.
  m_stateBinding = &binding;
  m_transitionPoints.Clear();
  Utilities::CreateTransitionPoints(*this, m_transitionPoints);
  OnInitialize(instanceData, rootObject);
  return &m_transitionPoints;
}

// Follows the same order as HSMClassState: binding, points, then the hook.
const ITransitionPointsMap* HSMScriptableState::Initialize(IStateBinding& binding,
                                                           Zr::Engine::Transform* rootObject,
                                                           const std::string& instanceData) {
  m_stateBinding = &binding;
  m_transitionPoints.Clear();
  Utilities::CreateTransitionPoints(*this, m_transitionPoints);
  OnInitialize(instanceData, rootObject);
  return &m_transitionPoints;
}

// The flag is raised before the hook, so code run by OnStateEnter already sees the state as
// active.
void HSMScriptableState::StateEnter(IEntryPoint* entryPoint) {
  m_active = true;
  OnStateEnter(entryPoint);
}

// The flag drops before the hook, so the state counts as inactive during its own exit.
// EngineStateBinding does the opposite and stays active until its exit hooks are done.
void HSMScriptableState::StateExit(IExitPoint* exitPoint) {
  m_active = false;
  OnStateExit(exitPoint);
}

// --- screen logic -----------------------------------------------------------------------------

void EngineStateBinding::SetActive(bool active) {
  // The scene object follows the state only when toggling is on and the component is attached. The
  // flag is updated regardless, after the object, so code run by the toggle still sees the old
  // value.
  if (m_toggleSceneObject && IsAttached()) GetGameObject().SetActive(active);
  m_active = active;
}

const ITransitionPointsMap* EngineStateBinding::Initialize(IStateBinding& binding,
                                                           Zr::Engine::Transform* rootObject,
                                                           const std::string& instanceData) {
  // The state starts out inactive before the hook and listeners run, whatever the scene object was
  // set to.
  m_stateBinding = &binding;
  SetActive(false);
  OnStateInitialized(binding, rootObject, instanceData);
  m_onStateInitialized.Invoke(instanceData);
  // Null because this state has no points of its own; the map it uses arrives in BindState.
  return nullptr;
}

// The pointers are stored before the event fires, so listeners can already call GetEntryPoint and
// GetExitPoint. Neither object is owned here.
void EngineStateBinding::BindState(const ITransitionPointsMap* transitionPointsMap,
                                   IHSMServiceContainer* serviceContainer) {
  m_transitionPointsMap = transitionPointsMap;
  m_serviceContainer = serviceContainer;
  m_onStateBound.Invoke();
}

// With the pointers null, later exit and signal requests return early and point lookups give null.
void EngineStateBinding::Unbind() noexcept {
  m_stateBinding = nullptr;
  m_transitionPointsMap = nullptr;
  m_serviceContainer = nullptr;
}

// Activation comes first because OnExitState and OnInvokeSignal ignore an inactive state; this way
// the hook or a listener may ask to leave during entry. A null entry point is reported as an empty
// name.
void EngineStateBinding::StateEnter(IEntryPoint* entryPoint) {
  SetActive(true);
  OnStateEntered(entryPoint);
  m_onStateEnter.Invoke(entryPoint ? entryPoint->Name() : std::string());
}

// Mirrors StateEnter: the hook and listeners run while the object is still active, and
// deactivation comes last.
void EngineStateBinding::StateExit(IExitPoint* exitPoint) {
  OnStateExit(exitPoint);
  m_onStateExit.Invoke(exitPoint ? exitPoint->Name() : std::string());
  SetActive(false);
}

void EngineStateBinding::Update() {
  // With toggling off, leaving the state does not switch the object off, so this flag is what
  // stops the hook.
  if (m_active) OnStateUpdate();
}

// A request is dropped silently when the state is unbound, inactive or has no exit of that name. A
// button event that arrives after StateExit therefore starts no transition.
void EngineStateBinding::OnExitState(const std::string& exitName) {
  if (!m_stateBinding || !m_transitionPointsMap || !m_active) return;
  auto it = m_transitionPointsMap->ExitPoints().find(exitName);
  if (it != m_transitionPointsMap->ExitPoints().end()) m_stateBinding->RequestExit(it->second);
}

void EngineStateBinding::OnInvokeSignal(const std::string& signalName) {
  if (!m_stateBinding || !m_transitionPointsMap || !m_active) return;
  auto it = m_transitionPointsMap->SignalPoints().find(signalName);
  if (it != m_transitionPointsMap->SignalPoints().end()) m_stateBinding->InvokeSignal(it->second);
}

// Needs the map but not an active state, so points can be looked up from BindState on.
IEntryPoint* EngineStateBinding::GetEntryPoint(const std::string& entryName) const {
  if (!m_transitionPointsMap) return nullptr;
  auto it = m_transitionPointsMap->EntryPoints().find(entryName);
  return it == m_transitionPointsMap->EntryPoints().end() ? nullptr : it->second;
}

IExitPoint* EngineStateBinding::GetExitPoint(const std::string& exitName) const {
  if (!m_transitionPointsMap) return nullptr;
  auto it = m_transitionPointsMap->ExitPoints().find(exitName);
  return it == m_transitionPointsMap->ExitPoints().end() ? nullptr : it->second;
}

void EngineStateBinding::Reflect(Zr::ClassBuilder<EngineStateBinding>& c) {
  c.Name("Kelvora.HSM.StateHandlers.EngineStateBinding")
      .Base<HSMBinderBase>()
      .Base<IStateBlock>()
      .Field<&EngineStateBinding::m_toggleSceneObject>("m_toggleSceneObject")
      .Field<&EngineStateBinding::m_onStateInitialized>("m_onStateInitialized")
      .Field<&EngineStateBinding::m_onStateBound>("m_onStateBound")
      .Field<&EngineStateBinding::m_onStateEnter>("m_onStateEnter")
      .Field<&EngineStateBinding::m_onStateExit>("m_onStateExit")
      .Method<&EngineStateBinding::OnExitState>("OnExitState")
      .Method<&EngineStateBinding::OnInvokeSignal>("OnInvokeSignal");
}

// --- runner -----------------------------------------------------------------------------------

void HSMSimpleStateBinding::RequestExit(IExitPoint* exitPoint) {
  // Locking keeps the handler alive for the call; once it is gone or detached, the request is
  // dropped.
  if (auto handler = TransitionHandler.lock()) handler->HandleExitTransition(*this, exitPoint);
}
void HSMSimpleStateBinding::InvokeSignal(ISignalPoint* signalPoint) {
  if (auto handler = TransitionHandler.lock()) handler->HandleSignal(*this, signalPoint);
}

// This name is the first segment of the paths that HSMHarness::FindState accepts.
HSMRunner::HSMRunner() : m_transitionHandler(std::make_shared<HSMSimpleTransitionHandler>()) {
  m_machineBinding.SetName("Root");
}

// Detaches the binding first, so requests made while the members are destroyed reach no handler.
HSMRunner::~HSMRunner() { m_machineBinding.TransitionHandler.reset(); }

void HSMRunner::Awake() {
  if (m_dontDestroyOnLoad) GetWorld().DontDestroyOnLoad(GetGameObject());
  // The listener is added before the binding gets the handler, so no exit request can pass through
  // without OnRootExit hearing it.
  m_transitionHandler->OnRequestExit +=
      Zr::Delegate<void(IStateBinding&, IExitPoint*)>::Bind<&HSMRunner::OnRootExit>(this);
  m_machineBinding.TransitionHandler = m_transitionHandler;
  m_machineBinding.SetContextProvider(std::make_shared<StaticContextProvider>(&GetWorld()));
}

void HSMRunner::Start() {
  // A root that is already set, as the harness does with SetRoot, skips loading. Otherwise the
  // scriptable address wins when both addresses are filled in.
  if (!m_root) {
    const std::string& address =
        m_scriptableStateMachineRoot.empty() ? m_stateMachineRoot : m_scriptableStateMachineRoot;
    if (address.empty())
      throw Zr::InvalidOperationException(fmt::format("State machine runner '{0}' has no root", Name()));
    HSMGraphLoader loader(GetWorld().Assets());
    m_root = loader.LoadBlock(address);
  }
  m_stateMachineInstance = m_root->Instantiate(HSMServices::Of(GetWorld()));
  const ITransitionPointsMap* points =
      m_stateMachineInstance->Initialize(m_machineBinding, &GetTransform(), "");
  if (points) {
    auto it = points->EntryPoints().find(m_entryPoint);
    if (it != points->EntryPoints().end()) {
      // Entry runs as a routing step, so blocks retired while states enter and leave stay alive
      // until it has finished.
      Detail::RoutingScope scope;
      // Traced before the call, so lines written during the root's entry follow the root's own.
      HSMDiagnostics::Trace(TraceKind::Enter, m_machineBinding.Name(), m_entryPoint);
      m_stateMachineInstance->StateEnter(it->second);
      return;
    }
  }
  // Reached when the root offers no points or none named m_entryPoint; the instance then stays
  // initialized but not entered.
  Zr::LogWarning("No Entry Point");
}

void HSMRunner::OnRootExit(IStateBinding& binding, IExitPoint* exitPoint) {
  if (&binding != &m_machineBinding) {
    Zr::LogWarning("Strange binding requested exit");
    return;
  }
  Zr::LogInfo(fmt::format("State machine root state requested exit ({0})'{1}'",
                          exitPoint ? exitPoint->ID() : std::string(),
                          exitPoint ? exitPoint->Name() : std::string()));
  if (!m_stateMachineInstance) return;
  // A local owner keeps the block alive through StateExit even if the member changes meanwhile.
  // The trace follows the call, so lines from the exit itself come before the root's.
  std::shared_ptr<IStateBlock> root = m_stateMachineInstance;
  root->StateExit(exitPoint);
  HSMDiagnostics::Trace(TraceKind::Exit, m_machineBinding.Name(),
                        exitPoint ? exitPoint->Name() : std::string());
}

void HSMRunner::Reflect(Zr::ClassBuilder<HSMRunner>& c) {
  c.Name("Kelvora.HSM.StateHandlers.HSMRunner")
      .Base<Zr::Engine::Behaviour>()
      .Field<&HSMRunner::m_scriptableStateMachineRoot>("m_scriptableStateMachineRoot")
      .Field<&HSMRunner::m_stateMachineRoot>("m_stateMachineRoot")
      .Field<&HSMRunner::m_entryPoint>("m_entryPoint")
      .Field<&HSMRunner::m_dontDestroyOnLoad>("m_dontDestroyOnLoad");
}

}  // namespace Kelvora::HSM::StateHandlers
