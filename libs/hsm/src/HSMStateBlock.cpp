/*
 * Builds a state block's children from their definitions and routes entries, exits and signals
 * among them. Initialize creates the block's connection points; BuildInside, run at once or on
 * first entry, sets up the screen, instantiates the children and resolves target names to
 * pointers. Afterwards a child reports through its InternalStateBinding to HandleExitTransition or
 * HandleSignal, and the targets found go to EnterTargets. Targets named "Parent" pass through
 * InternalInstanceHandler to the block's own outer binding. m_activeChildren records who is
 * entered, and these steps all rely on it.
 */
#include "Kelvora/HSM/Runtime/HSMStateBlock.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include <Zr/Log.h>

#include "Engine/Assets.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"
#include "Routing.h"

namespace Kelvora::HSM {

namespace {
// An empty string counts as blank, since all_of is true for an empty range. The unsigned char
// parameter matters: isspace is undefined for negative char values.
bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}
// Returns a reference, so the fallback must outlive the call. kNoPoint is a namespace constant for
// that reason.
const std::string& NameOf(const IStateConnectionPoint* point, const std::string& fallback) {
  return point ? point->Name() : fallback;
}
const std::string kNoPoint;
}  // namespace

// --- records ----------------------------------------------------------------------------------

void StateTransitionsHolder::AddTransition(IExitPoint* point, std::vector<StateTransitionTarget> targets) {
  // Keyed by the point object, not its name. A second definition for the same point throws; its
  // targets are not merged with the first.
  if (!m_targetBindings.emplace(point, std::move(targets)).second) ThrowDuplicateKey(point->Name());
}
void StateTransitionsHolder::AddSignal(ISignalPoint* point, std::vector<StateTransitionTarget> targets) {
  if (!m_signalBindings.emplace(point, std::move(targets)).second) ThrowDuplicateKey(point->Name());
}
// Null means the point was never wired. An empty list means it was wired but none of its targets
// could be resolved.
const std::vector<StateTransitionTarget>* StateTransitionsHolder::GetExitTransitions(
    IExitPoint* point) const {
  auto it = m_targetBindings.find(point);
  return it == m_targetBindings.end() ? nullptr : &it->second;
}
const std::vector<StateTransitionTarget>* StateTransitionsHolder::GetSignalTransitions(
    ISignalPoint* point) const {
  auto it = m_signalBindings.find(point);
  return it == m_signalBindings.end() ? nullptr : &it->second;
}

void InternalStateBinding::RequestExit(IExitPoint* exitPoint) {
  if (m_transitionHandler) m_transitionHandler->HandleExitTransition(*this, exitPoint);
}
void InternalStateBinding::InvokeSignal(ISignalPoint* signalPoint) {
  if (m_transitionHandler) m_transitionHandler->HandleSignal(*this, signalPoint);
}

const ITransitionPointsMap* InternalInstanceHandler::Initialize(IStateBinding&, Zr::Engine::Transform*,
                                                                const std::string&) {
  throw Zr::NotSupportedException("The Parent state cannot be initialized");
}

// Seen from inside, entering the parent means leaving or signalling outward. If a child's
// transition targets "Parent" at the block's exit point Done, this call becomes RequestExit(Done)
// on the block's own binding, and the routing goes on one level up.
void InternalInstanceHandler::StateEnter(IEntryPoint* entryPoint) {
  if (auto* signal = dynamic_cast<ISignalPoint*>(entryPoint)) {
    if (m_parentStateBinding) m_parentStateBinding->InvokeSignal(signal);
  } else if (auto* exit = dynamic_cast<IExitPoint*>(entryPoint)) {
    if (m_parentStateBinding) m_parentStateBinding->RequestExit(exit);
  } else {
    throw Zr::NotSupportedException("The Parent state takes only exit and signal points");
  }
}

const std::string& StateBindingWrapper::Name() const { return m_parent ? m_parent->Name() : m_inner->Name(); }

// --- block ------------------------------------------------------------------------------------

HSMStateBlockBase::HSMStateBlockBase() = default;
HSMStateBlockBase::~HSMStateBlockBase() {
  for (auto& binding : m_childBindings) binding->Detach();
  // A screen outlives nothing of its block: it forgets the block, and a cloned one goes.
  if (auto* screen = ScreenLogic()) {
    screen->Unbind();
    if (m_unloadBindingInstance) screen->GetWorld().Destroy(screen->GetGameObject());
  }
}

// Takes over authored data only; bindings, active children and the screen start empty in the copy.
// The engine is not copied either, as it is injected into each clone. A new authored field has to
// be added here or clones will lack it.
void HSMStateBlockBase::CopyAuthoredFrom(const HSMStateBlockBase& other) {
  m_stateDefinitions = other.m_stateDefinitions;
  m_entryPointsConnections = other.m_entryPointsConnections;
  m_entryPoints = other.m_entryPoints;
  m_exitPoints = other.m_exitPoints;
  m_signalPoints = other.m_signalPoints;
  m_deferredLoading = other.m_deferredLoading;
  m_unloadOnExit = other.m_unloadOnExit;
  m_customContextPath = other.m_customContextPath;
  SetName(other.Name());
}

void HSMStateBlockBase::LogError(const std::string& message) const { Zr::LogError(message); }

// Writes nothing in this class. Callers pass a null list for a point without wiring, so an unwired
// point can be told from one whose targets were dropped.
void HSMStateBlockBase::LogTransition(const std::string&, const std::string&, const std::string&,
                                      const std::vector<StateTransitionTarget>*) {}

// Only the address of the binding is kept, so it must outlive its use by this block. The returned
// map is a member and stays valid as long as the block, even when the inside is unloaded.
const ITransitionPointsMap* HSMStateBlockBase::Initialize(IStateBinding& binding,
                                                          Zr::Engine::Transform* rootObject,
                                                          const std::string& instanceData) {
  m_stateBinding = &binding;
  auto* parentBlock = dynamic_cast<HSMStateBlockBase*>(binding.ContextProvider());
  // A block "Shop" inside a block with path "Main" gets "Main/Shop". Without an enclosing block
  // the path is just the binding's name.
  m_path = parentBlock ? parentBlock->Path() + "/" + binding.Name() : binding.Name();
  m_externalTransitionPointsMap.Clear();
  m_internalTransitionsMap.Clear();
  m_ownPoints.clear();

  // One counter runs through all three lists, so numbers are unique within the block: two entries,
  // one exit and one signal get 1, 2, 3 and 4.
  int hash = 1;
  for (const std::string& name : m_entryPoints) {
    auto point = std::make_shared<StateConnectionPoint>(name, hash++);
    m_externalTransitionPointsMap.AddEntryPoint(name, point.get());
    // Roles turn round on the inside. What the outer block enters is something the parent emits to
    // its children, so it is listed as a signal; exits and signals are what children may target,
    // so they are listed as entries.
    m_internalTransitionsMap.AddSignalPoint(name, point.get());
    // The maps receive raw pointers; this list is what owns the points.
    m_ownPoints.push_back(point);
  }
  for (const std::string& name : m_exitPoints) {
    auto point = std::make_shared<StateConnectionExitPoint>(name, hash++);
    m_externalTransitionPointsMap.AddExitPoint(name, point.get());
    m_internalTransitionsMap.AddEntryPoint(name, point.get());
    m_ownPoints.push_back(point);
  }
  for (const std::string& name : m_signalPoints) {
    auto point = std::make_shared<StateConnectionSignalPoint>(name, hash++);
    m_externalTransitionPointsMap.AddSignalPoint(name, point.get());
    m_internalTransitionsMap.AddEntryPoint(name, point.get());
    m_ownPoints.push_back(point);
  }

  if (m_deferredLoading) {
    // The points above already exist, so the outer block can wire its transitions to this one
    // before the inside is built. The instance data is captured by value because the caller's
    // string may be gone by the first entry.
    m_deferredLoadingInitialization = [this, rootObject, instanceData] {
      BuildInside(rootObject, instanceData);
    };
  } else {
    BuildInside(rootObject, instanceData);
  }
  return &m_externalTransitionPointsMap;
}

// Returns the transform the children are built under. With a screen reference the template is
// cloned, and instance data names the HSMRootBinding to put it under. Without one, instance data
// names an EngineStateBinding already present, which is adopted. If it is blank or not found,
// there is no screen and rootObject is returned.
Zr::Engine::Transform* HSMStateBlockBase::SetUpScreenLogic(Zr::Engine::Transform* rootObject,
                                                           const std::string& instanceData) {
  std::shared_ptr<IHSMBindingsProvider> outer = m_stateBinding ? m_stateBinding->BindingsProvider() : nullptr;
  if (HasValidStateBindingReference()) {
    Zr::Engine::Transform* parent = rootObject;
    if (!IsBlank(instanceData)) {
      auto* root = outer ? outer->GetBinder<HSMRootBinding>(instanceData) : nullptr;
      // A named root that is not found gives a null parent, not rootObject.
      parent = root ? &root->GetTransform() : nullptr;
    }
    if (!m_engine)
      throw Zr::InvalidOperationException(
          fmt::format("State block '{0}' has no engine: it was not cloned through its activator", Name()));
    Zr::Engine::GameObject& clone = m_engine->Instantiate(*GetStateBindingTemplate(), parent);
    auto* logic = clone.GetComponent<StateHandlers::EngineStateBinding>();
    if (!logic) {
      // No member refers to the clone yet, so Unload would not find it; it has to be destroyed
      // before the throw.
      clone.GetWorld().Destroy(clone);
      throw Zr::RequiredComponentMissingException(
          fmt::format("The screen of state block '{0}' has no EngineStateBinding on its root", Name()));
    }
    m_logicBindingInstance = logic;
    m_logicBindingObject = Zr::Engine::Ref<Zr::Engine::Component>(logic);
    // Marks the screen as made by this block. Unload and the destructor destroy such a screen,
    // while an adopted one is only unbound.
    m_unloadBindingInstance = true;
    return &clone.GetTransform();
  }
  if (IsBlank(instanceData)) return rootObject;
  auto* adopted = outer ? outer->GetBinder<StateHandlers::EngineStateBinding>(instanceData) : nullptr;
  if (!adopted) return rootObject;
  m_logicBindingInstance = adopted;
  m_logicBindingObject = Zr::Engine::Ref<Zr::Engine::Component>(adopted);
  return &adopted->GetTransform();
}

void HSMStateBlockBase::BuildInside(Zr::Engine::Transform* rootObject, const std::string& instanceData) {
  // What a failed earlier build left behind goes first, so a retry starts clean.
  if (m_selfStateBinding || !m_childrenStatesBinding.empty() || m_logicBindingInstance) Unload();
  std::shared_ptr<IHSMBindingsProvider> outer = m_stateBinding ? m_stateBinding->BindingsProvider() : nullptr;
  // This binding stands for the block as its children see it. EnterTargets compares against it to
  // recognise targets that lead upward.
  m_selfStateBinding =
      std::make_shared<InternalStateBinding>(nullptr, 0, "Parent (InternalStateBinding)", this, outer);
  auto parentState = std::make_shared<InternalInstanceHandler>(m_stateBinding, m_selfStateBinding.get());
  // This table owns the handler. m_definitions, filled next, holds only raw pointers and must not
  // be used after the table is cleared.
  m_childrenStatesBinding[m_selfStateBinding.get()] = InternalState{parentState, {}};
  m_definitions.clear();
  // "Parent" is thereby a reserved name: a child definition that uses it fails the duplicate check
  // below.
  m_definitions.emplace("Parent", StateInstance{parentState.get(), &m_internalTransitionsMap});

  // A binder pattern that does not compile is a load error of this graph.
  auto namingGraph = [this](const BinderPatternException& e) {
    return Zr::FormatException(fmt::format("State block '{0}' at '{1}': {2}", Name(), m_path, e.Message()));
  };
  Zr::Engine::Transform* inner = nullptr;
  try {
    inner = SetUpScreenLogic(rootObject, instanceData);
  } catch (const BinderPatternException& e) {
    throw namingGraph(e);
  }
  // True only when a screen was cloned or adopted. Children then look up binders within that
  // screen; otherwise they share the outer provider.
  if (inner != rootObject && inner) {
    m_selfStateBinding->SetBindingsProvider(std::make_shared<BindingsProvider>(&inner->GetGameObject()));
    for (const auto& component : inner->GetGameObject().Components()) {
      auto* provider = dynamic_cast<IHSMContextBinding*>(component.get());
      if (!provider) continue;
      // Stays null when the screen offers no context, and lookups then go straight to the
      // enclosing block.
      if (!m_contextObjects)
        m_contextObjects = std::make_unique<std::unordered_map<Zr::TypeId, std::shared_ptr<IHSMContext>>>();
      for (auto& [type, context] : provider->ProvidedContext())
        if (!m_contextObjects->emplace(type, context).second)
          throw Zr::InvalidOperationException(
              fmt::format("Context of this type {0} is already present!", type));
    }
  }
  if (m_logicBindingInstance) {
    m_logicWrapper = std::make_shared<StateBindingWrapper>(m_stateBinding, m_selfStateBinding.get());
    m_logicBindingInstance->Initialize(*m_logicWrapper, rootObject, instanceData);
    // The cast holds because SetUpScreenLogic stores nothing but an EngineStateBinding in this
    // pointer. The screen is bound before any child exists.
    static_cast<StateHandlers::EngineStateBinding*>(m_logicBindingInstance)
        ->BindState(&m_externalTransitionPointsMap, this);
  }

  int number = 1;
  std::vector<std::pair<const StateDefinition*, IStateBinding*>> created;
  for (const StateDefinition& definition : m_stateDefinitions) {
    if (!definition.m_activator) throw Zr::Exception("Invalid activator on node " + definition.m_uniqueName);
    // Checked before Instantiate, so no state is created for a name already taken.
    if (m_definitions.count(definition.m_uniqueName)) ThrowDuplicateKey(definition.m_uniqueName);
    std::shared_ptr<IStateBlock> child = definition.m_activator->Instantiate(ServiceProvider());
    auto binding = std::make_shared<InternalStateBinding>(this, number++, definition.m_uniqueName, this,
                                                          m_selfStateBinding->BindingsProvider());
    // Binding and child are stored before Initialize, which keeps the binding's address. If it
    // throws, a later Unload still finds both.
    m_childBindings.push_back(binding);
    m_childrenStatesBinding[binding.get()] = InternalState{child, {}};
    const ITransitionPointsMap* points = nullptr;
    try {
      points = child->Initialize(*binding, inner, definition.m_instanceData);
    } catch (const BinderPatternException& e) {
      throw namingGraph(e);
    }
    m_definitions.emplace(definition.m_uniqueName, StateInstance{child.get(), points});
    created.emplace_back(&definition, binding.get());
  }

  // Wiring needs a second pass, since a transition may target a sibling defined further down,
  // whose points exist only once it has been initialized.
  for (auto& [definition, binding] : created) {
    StateTransitionsHolder holder;
    const ITransitionPointsMap* points =
        m_definitions.find(definition->m_uniqueName)->second.TransitionPoints;
    // A child that returned no map is treated as having no points, so its transitions are logged
    // as missing and skipped.
    static const TransitionPoints none;
    if (!points) points = &none;
    for (const StateTransitionDefinition& t : definition->m_exitTransitions) {
      auto it = points->ExitPoints().find(t.ExitPoint);
      if (it == points->ExitPoints().end()) {
        LogError("Missing exit point (state:" + definition->m_uniqueName + ", point:" + t.ExitPoint + ")");
        continue;
      }
      holder.AddTransition(it->second, BindTargets(m_definitions, t.StateTransitionTargets));
    }
    for (const StateTransitionDefinition& t : definition->m_signalTransitions) {
      auto it = points->SignalPoints().find(t.ExitPoint);
      if (it == points->SignalPoints().end()) {
        LogError("Missing signal point (state:" + definition->m_uniqueName + ", point:" + t.ExitPoint + ")");
        continue;
      }
      holder.AddSignal(it->second, BindTargets(m_definitions, t.StateTransitionTargets));
    }
    m_childrenStatesBinding[binding].Transitions = std::move(holder);
  }

  // These records reuse the transition type, so the field ExitPoint here holds the name of one of
  // the block's entry points.
  for (const StateTransitionDefinition& connection : m_entryPointsConnections) {
    auto it = m_externalTransitionPointsMap.EntryPoints().find(connection.ExitPoint);
    if (it == m_externalTransitionPointsMap.EntryPoints().end()) {
      LogError("Missing entry point connection point:" + connection.ExitPoint + ")");
      continue;
    }
    // Unlike AddTransition, a second connection for the same entry point replaces the first.
    m_entryConnections[it->second] = BindTargets(m_definitions, connection.StateTransitionTargets);
  }

  // A block that unloads on exit keeps its definitions, because a later BuildInside reads them
  // again. For others they have served their purpose.
  if (!UnloadOnExit()) m_stateDefinitions.clear();
}

// Keeps the authored order and leaves out what cannot be resolved: for A, Missing, B the result is
// A, B and one logged error. One bad name thus does not disable the rest of the transition.
std::vector<StateTransitionTarget> HSMStateBlockBase::BindTargets(
    const std::map<std::string, StateInstance, std::less<>>& definitions,
    const std::vector<StateTransitionTargetDefinition>& targets) const {
  std::vector<StateTransitionTarget> result;
  for (const auto& target : targets) {
    auto state = definitions.find(target.TargetStateDefinition);
    if (state == definitions.end()) {
      LogError("MissingStateTransition target state: " + target.TargetStateDefinition);
      continue;
    }
    const ITransitionPointsMap* points = state->second.TransitionPoints;
    IEntryPoint* entry = nullptr;
    if (points) {
      auto e = points->EntryPoints().find(target.TargetEntryPoint);
      if (e != points->EntryPoints().end()) entry = e->second;
    }
    if (!entry) {
      LogError("MissingStateTransition entry point: (state:" + target.TargetStateDefinition + ", entryPoint" +
               target.TargetEntryPoint + ")");
      continue;
    }
    result.push_back({state->second.StateHandler, entry});
  }
  return result;
}

std::string HSMStateBlockBase::ChildPath(const IStateBinding& binding) const {
  return m_path + "/" + binding.Name();
}

// Suppose the targets are A and B, and A exits during its own entry towards C. The order is then
// enter A, exit A, enter C, enter B. Targets that lead to the parent wait until the other targets
// of their frame, and the frames these opened, are done.
void HSMStateBlockBase::EnterTargets(std::vector<StateTransitionTarget> targets) {
  // One frame per transition being entered, kept on the heap: when a child leaves during its
  // own entry, the targets of that exit are a new frame, entered before the rest of the frame
  // that entered the child (the order synchronous routing gives).
  struct Frame {
    std::vector<StateTransitionTarget> Targets;
    std::size_t Next = 0;
    std::vector<std::size_t> Upward;
    bool InChain = false;
  };
  struct Frames {
    std::vector<Frame> Stack;
    // Matters when an exception leaves the loop: frames still on the stack give back their chain
    // entries here. Frames that finished normally have been popped and have done so already.
    ~Frames() {
      for (const Frame& f : Stack)
        if (f.InChain) Detail::LeaveChain();
    }
  } frames;
  frames.Stack.push_back({std::move(targets), 0, {}, false});
  const IStateBinding* self = m_selfStateBinding.get();
  while (!frames.Stack.empty()) {
    // This reference is invalid after any push or pop on the stack, so it is not used past either.
    Frame& frame = frames.Stack.back();
    if (frame.Next == frame.Targets.size()) {
      // Every ordinary target is in; now the exits and signals passed upward.
      Frame done = std::move(frame);
      frames.Stack.pop_back();
      if (done.InChain) Detail::LeaveChain();
      // An upward exit may make the outer block leave this one, which can unload it. The raw
      // target pointers still hold then, as Unload retires the states instead of destroying them
      // at once.
      for (std::size_t i : done.Upward)
        done.Targets[i].TargetState->StateEnter(done.Targets[i].TargetEntryPoint);
      continue;
    }
    const std::size_t index = frame.Next++;
    const StateTransitionTarget target = frame.Targets[index];
    IStateBinding* binding = target.TargetState->StateBinding();
    if (binding == self) {
      // With the targets Parent and A, in that order, A is entered first and the parent's point is
      // triggered last.
      frame.Upward.push_back(index);
      continue;
    }
    // Marked active before the entry runs, so routing started from within it finds the child in
    // the set. A child already active is not added twice, yet its StateEnter is still called.
    if (std::find(m_activeChildren.begin(), m_activeChildren.end(), binding) == m_activeChildren.end())
      m_activeChildren.push_back(binding);
    std::string path = binding ? ChildPath(*binding) : m_path + "/?";
    // A child may raise a signal while it is entered, which brings control back into EnterTargets
    // of this same block. The three fields are therefore saved and restored around each entry,
    // also when it throws.
    IStateBinding* outerEntering = m_entering;
    IExitPoint* outerExit = m_enteringExit;
    const bool outerExited = m_enteringExited;
    m_entering = binding;
    m_enteringExited = false;
    m_enteringExit = nullptr;
    bool exited = false;
    IExitPoint* exitPoint = nullptr;
    try {
      Detail::RoutingScope scope(&path);
      HSMDiagnostics::Trace(TraceKind::Enter, path, target.TargetEntryPoint->Name());
      target.TargetState->StateEnter(target.TargetEntryPoint);
    } catch (...) {
      m_entering = outerEntering;
      m_enteringExit = outerExit;
      m_enteringExited = outerExited;
      throw;
    }
    // HandleExitTransition set these during the entry above. They have to be read before the outer
    // values are put back.
    exited = m_enteringExited;
    exitPoint = m_enteringExit;
    m_entering = outerEntering;
    m_enteringExit = outerExit;
    m_enteringExited = outerExited;
    if (!exited || !binding) continue;
    std::vector<StateTransitionTarget> next;
    // False when something routed during the entry has already made the child inactive; its exit
    // targets are then not entered.
    if (!ExitChild(*binding, exitPoint, next)) continue;
    // The child stays in the chain while what its exit leads to is entered.
    Detail::EnterChain(path);
    // If A exits on entry towards B and B does the same towards A, the chain holds A and B when A
    // is due again. The RoutingScope for that entry then throws "A -> B -> A", with full paths,
    // instead of looping for ever.
    frames.Stack.push_back({std::move(next), 0, {}, true});
  }
}

// Returns false for a child that is unknown or not active, and callers then ignore the targets.
// State and targets are copied out of the table because StateExit can lead to an Unload that
// clears it.
bool HSMStateBlockBase::ExitChild(IStateBinding& binding, IExitPoint* exitPoint,
                                  std::vector<StateTransitionTarget>& targets) {
  auto it = m_childrenStatesBinding.find(&binding);
  if (it == m_childrenStatesBinding.end()) return false;
  std::shared_ptr<IStateBlock> child = it->second.State;
  const auto* bound = it->second.Transitions.GetExitTransitions(exitPoint);
  targets = bound ? *bound : std::vector<StateTransitionTarget>{};
  LogTransition(Name(), binding.Name(), exitPoint ? exitPoint->Name() : "<PARENT EXIT>",
                bound ? &targets : nullptr);
  auto active = std::find(m_activeChildren.begin(), m_activeChildren.end(), &binding);
  if (active == m_activeChildren.end()) return false;
  // Removed before StateExit, so an exit requested again from the child's exit code finds it
  // inactive and has no effect.
  m_activeChildren.erase(active);
  child->StateExit(exitPoint);
  HSMDiagnostics::Trace(TraceKind::Exit, ChildPath(binding), NameOf(exitPoint, kNoPoint));
  return true;
}

// The scope has no path, since the enclosing block pushed it already, but it keeps retired objects
// alive while this runs. Re-entry of a block that is already entered does not build again.
void HSMStateBlockBase::StateEnter(IEntryPoint* entryPoint) {
  Detail::RoutingScope scope;
  if (m_deferredLoading && !m_stateEntered && m_deferredLoadingInitialization) {
    // A copy is run because the member may be reset on the next line, and a function object must
    // not be destroyed while it executes. A block that unloads on exit keeps the member for its
    // next entry.
    auto build = m_deferredLoadingInitialization;
    if (!UnloadOnExit()) m_deferredLoadingInitialization = nullptr;
    build();
  }
  m_stateEntered = true;
  // The screen is entered before the children; StateExit goes the other way round.
  if (m_logicBindingInstance && m_logicBindingObject.Alive()) m_logicBindingInstance->StateEnter(entryPoint);
  auto it = m_entryConnections.find(entryPoint);
  if (it == m_entryConnections.end()) return;
  // Copied because routing below may unload this block and clear m_entryConnections.
  std::vector<StateTransitionTarget> targets = it->second;
  LogTransition("", Name(), NameOf(entryPoint, kNoPoint), &targets);
  EnterTargets(std::move(targets));
}

// Only the child whose entry is innermost has its request put off, to be picked up by
// EnterTargets. Any other child is exited, and its targets entered, before this returns.
void HSMStateBlockBase::HandleExitTransition(IStateBinding& exitingStateBinding, IExitPoint* exitPoint) {
  Detail::RoutingScope scope;
  if (&exitingStateBinding == m_entering) {
    // Asked during its own entry: routed as soon as the entry returns. A second request of
    // the same entry finds the child already leaving and is ignored, as for an inactive child.
    if (!m_enteringExited) {
      m_enteringExited = true;
      m_enteringExit = exitPoint;
    }
    return;
  }
  std::vector<StateTransitionTarget> targets;
  if (ExitChild(exitingStateBinding, exitPoint, targets)) EnterTargets(std::move(targets));
}

// The signalling child stays active and the targets are entered beside it. A signal raised during
// an entry is routed at once, not put off as an exit is.
void HSMStateBlockBase::HandleSignal(IStateBinding& signallingStateBinding, ISignalPoint* signalPoint) {
  Detail::RoutingScope scope;
  auto it = m_childrenStatesBinding.find(&signallingStateBinding);
  if (it == m_childrenStatesBinding.end()) return;
  std::shared_ptr<IStateBlock> child = it->second.State;
  const auto* bound = it->second.Transitions.GetSignalTransitions(signalPoint);
  std::vector<StateTransitionTarget> targets = bound ? *bound : std::vector<StateTransitionTarget>{};
  LogTransition(Name() + " (SIGNAL)", signallingStateBinding.Name(), NameOf(signalPoint, kNoPoint),
                bound ? &targets : nullptr);
  HSMDiagnostics::Trace(TraceKind::Signal, ChildPath(signallingStateBinding), NameOf(signalPoint, kNoPoint));
  EnterTargets(std::move(targets));
}

// Leaves the children first, then the screen, and unloads last, because Unload unbinds the screen
// that still has to receive its StateExit.
void HSMStateBlockBase::StateExit(IExitPoint* exitPoint) {
  Detail::RoutingScope scope;
  // Over a copy: an exit hook may route again and change the set. Children it already exited
  // are skipped; children it entered are exited by the next pass.
  for (std::size_t pass = 0; !m_activeChildren.empty(); ++pass) {
    // Limits the passes for children that keep entering others as they are left; without it this
    // loop might not end.
    if (pass == HSMDiagnostics::MaxRoutingDepth)
      throw Zr::InvalidOperationException(
          fmt::format("State block '{0}' keeps entering children while it is exited", m_path));
    std::vector<IStateBinding*> active = m_activeChildren;
    for (IStateBinding* binding : active) {
      auto still = std::find(m_activeChildren.begin(), m_activeChildren.end(), binding);
      if (still == m_activeChildren.end()) continue;
      m_activeChildren.erase(still);
      auto it = m_childrenStatesBinding.find(binding);
      if (it == m_childrenStatesBinding.end()) {
        Zr::LogWarning("Exiting active not registered");
        continue;
      }
      std::shared_ptr<IStateBlock> child = it->second.State;
      // A null exit point tells the child that its parent is leaving. None of the child's own
      // transitions are followed.
      child->StateExit(nullptr);
      HSMDiagnostics::Trace(TraceKind::Exit, ChildPath(*binding), kNoPoint);
    }
  }
  if (m_logicBindingInstance && m_logicBindingObject.Alive()) m_logicBindingInstance->StateExit(exitPoint);
  m_activeChildren.clear();
  if (UnloadOnExit()) Unload();
  m_stateEntered = false;
}

// Drops the inside but not m_ownPoints or the external map, as the outer block's wiring still
// refers to those points. States and bindings are retired, not freed, since this may run in a call
// that came from one of them.
void HSMStateBlockBase::Unload() {
  m_contextObjects.reset();
  for (auto& [binding, state] : m_childrenStatesBinding) Detail::Retire(state.State);
  for (auto& binding : m_childBindings) {
    binding->Detach();
    Detail::Retire(binding);
  }
  m_childrenStatesBinding.clear();
  m_childBindings.clear();
  m_definitions.clear();
  m_entryConnections.clear();
  Detail::Retire(m_selfStateBinding);
  Detail::Retire(m_logicWrapper);
  m_selfStateBinding.reset();
  m_logicWrapper.reset();
  // Has to come before the fields below are cleared, because ScreenLogic reads them.
  if (auto* screen = ScreenLogic()) {
    screen->Unbind();
    if (m_unloadBindingInstance) screen->GetWorld().Destroy(screen->GetGameObject());
  }
  m_logicBindingInstance = nullptr;
  m_logicBindingObject = nullptr;
  m_unloadBindingInstance = false;
}

// A nested block without a provider of its own asks outward through its context provider. If the
// result is null, the activators turn it into an exception.
std::shared_ptr<IServiceProvider> HSMStateBlockBase::ServiceProvider() const {
  if (m_serviceProvider) return m_serviceProvider;
  if (m_stateBinding && m_stateBinding->ContextProvider())
    return m_stateBinding->ContextProvider()->ServiceProvider();
  return nullptr;
}

// The nearest block that offers the type wins, so an inner context hides an outer one. When there
// is no provider further out, the search ends in an exception and not in a false result.
bool HSMStateBlockBase::TryGetContextOfType(Zr::TypeId type, TypeCheck isType,
                                            std::shared_ptr<IHSMContext>& context) {
  if (m_contextObjects) {
    auto it = m_contextObjects->find(type);
    if (it != m_contextObjects->end() && it->second && isType(it->second.get())) {
      context = it->second;
      return true;
    }
  }
  if (m_stateBinding && m_stateBinding->ContextProvider())
    return m_stateBinding->ContextProvider()->TryGetContextOfType(type, isType, context);
  throw Zr::Exception(fmt::format("context of type {0} does not exist!!!", type));
}

// An unknown name gives a default StateInstance. "Parent" is found as well, once the inside is
// built.
StateInstance HSMStateBlockBase::FindChild(std::string_view name) const {
  auto it = m_definitions.find(name);
  return it == m_definitions.end() ? StateInstance{} : it->second;
}

std::vector<std::string> HSMStateBlockBase::ActiveChildNames() const {
  std::vector<std::string> names;
  for (IStateBinding* binding : m_activeChildren) names.push_back(binding->Name());
  return names;
}

// The raw pointer alone cannot show that the engine destroyed the component, so the Ref is asked
// first.
StateHandlers::EngineStateBinding* HSMStateBlockBase::ScreenLogic() const {
  if (!m_logicBindingObject.Alive()) return nullptr;
  return static_cast<StateHandlers::EngineStateBinding*>(m_logicBindingInstance);
}

// m_engine is filled by injection when an activator clones the block; SetUpScreenLogic refuses to
// clone a screen without it.
void HSMStateBlockBase::Reflect(Zr::ClassBuilder<HSMStateBlockBase>& c) {
  c.Name("Kelvora.HSM.HSMStateBlockBase")
      .Base<ScriptableStateActivator>()
      .Base<IStateBlock>()
      .Base<DependencyInjection::IInject>()
      .Abstract()
      .NoConstructor()
      .Inject<&HSMStateBlockBase::m_engine>("m_engine");
}

void HSMStateBlock::Reflect(Zr::ClassBuilder<HSMStateBlock>& c) {
  c.Name("Kelvora.HSM.HSMStateBlock").Base<HSMStateBlockBase>();
}

// Copies the members directly instead of going through the registry and the authored JSON as the
// base version does. Authored fields added to this class must be copied here.
std::shared_ptr<ScriptableStateActivator> HSMStateBlock::CloneAsset() const {
  auto clone = std::make_shared<HSMStateBlock>();
  clone->CopyAuthoredFrom(*this);
  clone->m_stateBindingReference = m_stateBindingReference;
  clone->m_stateBindingAddress = m_stateBindingAddress;
  return clone;
}

// Appends to the lists, so names already collected by the caller are kept.
void HSMStateBlock::AddAuthoredPoints(PointNames& names) const {
  names.Entries.insert(names.Entries.end(), m_entryPoints.begin(), m_entryPoints.end());
  names.Exits.insert(names.Exits.end(), m_exitPoints.begin(), m_exitPoints.end());
  names.Signals.insert(names.Signals.end(), m_signalPoints.begin(), m_signalPoints.end());
}

}  // namespace Kelvora::HSM
