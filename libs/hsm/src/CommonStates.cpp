/*
 * Implements ready-made state machine states and the scene-side binders they drive. On
 * initialization a state turns its instance data into a message, a delay, a target object or a
 * list of binders; on entry it does its work and usually asks its binding to leave through an exit
 * point. States that wait request their exit later, from a button event, a resumed routine or an
 * animation completion. Binders raise the events and are found through the binding's provider, so
 * states must be initialized before they are entered. Event subscriptions and running routines
 * refer back to the state, which is why destructors undo them.
 */
#include "Kelvora/HSM/Runtime/CommonStates/CommonStates.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <Zr/Log.h>
#include <Zr/ReflectionJson.h>

#include "Engine/Input.h"
#include "Engine/Transform.h"

namespace Kelvora::HSM {

// Computes 32-bit FNV-1a over the raw bytes: XOR first, then multiply, with unsigned wrap-around.
// Reading through unsigned char keeps bytes above 127 from being sign-extended, which would change
// the hash of non-ASCII names. For "a" the result is 0xE40C292C, returned as -468965076.
std::int32_t HSMUtils::StringToHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  // The bit pattern is kept, so hashes of 2^31 and above come back negative. An empty name yields
  // -2128831035, not zero.
  return static_cast<std::int32_t>(hash);
}

namespace CommonStates {

using namespace Attributes;

namespace {
// Turns use of a state that has no binding into an exception instead of a null dereference. Code
// that requests an exit goes through here.
IStateBinding& Binding(IStateBinding* binding) {
  if (!binding) throw Zr::InvalidOperationException("The state is not initialized");
  return *binding;
}
// Unlike Binding, this tolerates a missing binding and returns null, so a state can be initialized
// without binders.
std::shared_ptr<IHSMBindingsProvider> BindersOf(IStateBinding* binding) {
  return binding ? binding->BindingsProvider() : nullptr;
}
}  // namespace

// --- binders ----------------------------------------------------------------------------------

void HSMActionBinder::TriggerAction() { m_action.Invoke(); }

void HSMActionBinder::Reflect(Zr::ClassBuilder<HSMActionBinder>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMActionBinder")
      .Base<HSMBinderBase>()
      .Base<IHSMActionBinder>()
      .Field<&HSMActionBinder::m_action>("m_action")
      .Method<&HSMActionBinder::TriggerAction>("TriggerAction");
}

void HSMButtonBinder::Reflect(Zr::ClassBuilder<HSMButtonBinder>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMButtonBinder")
      .Base<HSMBinderBase>()
      .Base<IHSMButtonBinder>()
      .Field<&HSMButtonBinder::m_selectable>("m_selectable")
      .Method<&HSMButtonBinder::OnButtonClickedEvent>("OnButtonClickedEvent");
}

// Detects the moment the key goes down by comparing with the previous update. Readings of 0, 1, 1,
// 0 raise one click, at the second update; holding the key does not repeat it. Without an input
// object the key counts as released.
void HSMBackButtonHandling::Update() {
  bool down = m_input && m_input->ControlValue("<Keyboard>/escape").x > 0.5f;
  bool pressed = down && !m_wasDown;
  // Stored before the click is raised, so the handlers already run with the new key state
  // recorded.
  m_wasDown = down;
  if (pressed) OnButtonClicked().Invoke();
}

void HSMBackButtonHandling::Reflect(Zr::ClassBuilder<HSMBackButtonHandling>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMBackButtonHandling")
      .Base<HSMButtonBinder>()
      .Base<DependencyInjection::IInject>()
      .Inject<&HSMBackButtonHandling::m_input>("m_input");
}

void HSMAdvancedAnimatorBinder::Play(std::int32_t, int) {
  // The engine layer has no animator yet, so every binder is one without an animator.
  Zr::LogWarning(fmt::format("Animator binder has no animator ({0})", Name()));
  // Completion is raised before Play returns, so subscribers run inside the caller's call to Play.
  // HSMAnimatorController::OnStateEnter depends on having reset its flags before that happens.
  m_onAnimationCompleted.Invoke();
}

void HSMAdvancedAnimatorBinder::RaiseAnimationEvent(const std::string& stringParameter) {
  m_onHSMAnimationEvent.Invoke(HSMAnimationEvent{stringParameter});
}

void HSMAdvancedAnimatorBinder::AnimationCompleted(const std::string& stringParameter) {
  // The event goes out before the completion. Completion can make HSMAnimatorController request
  // its exit, and its event handler ignores whatever arrives once the state is no longer active.
  // An empty parameter means there is no event to raise.
  if (!stringParameter.empty()) m_onHSMAnimationEvent.Invoke(HSMAnimationEvent{stringParameter});
  m_onAnimationCompleted.Invoke();
}

void HSMAdvancedAnimatorBinder::Reflect(Zr::ClassBuilder<HSMAdvancedAnimatorBinder>& c) {
  // RaiseAnimationEvent is registered under the name OnHSMAnimationEvent, so a lookup by name
  // through reflection must use that one, not the C++ method name.
  c.Name("Kelvora.HSM.CommonStates.HSMAdvancedAnimatorBinder")
      .Base<HSMBinderBase>()
      .Base<IHSMAnimatorBinder>()
      .Method<&HSMAdvancedAnimatorBinder::RaiseAnimationEvent>("OnHSMAnimationEvent")
      .Method<&HSMAdvancedAnimatorBinder::AnimationCompleted>("AnimationCompleted");
}

// --- Connector, logging -----------------------------------------------------------------------

Connector::Connector()
    : m_in(std::make_shared<SimpleConnectionPoint>("In")),
      m_out(std::make_shared<SimpleConnectionPoint>("Out")) {}

// Passes straight through: entering by any point immediately requests the single exit.
void Connector::OnStateEnter(IEntryPoint*) { Binding(StateBinding()).RequestExit(m_out.get()); }

void Connector::Reflect(Zr::ClassBuilder<Connector>& c) {
  c.Name("Kelvora.HSM.CommonStates.Connector")
      .Base<HSMScriptableState>()
      .Point<&Connector::m_in>("m_in", StateInPoint, {"In"})
      .Point<&Connector::m_out>("m_out", StateOutPoint, {"Out"});
}

void DebugLog::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  m_message = instanceData;
}
// Logs but requests no exit, and the state declares no exit point. HSMMessageState is the
// counterpart that logs and then moves on.
void DebugLog::OnStateEnter(IEntryPoint*) { Zr::LogInfo(m_message); }
void DebugLog::Reflect(Zr::ClassBuilder<DebugLog>& c) {
  c.Name("Kelvora.HSM.CommonStates.DebugLog")
      .Base<HSMScriptableStateWithData>()
      .Point<&DebugLog::m_entry>("m_entry", StateInPoint, {"Entry"});
}

void HSMMessageState::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  m_message = instanceData;
}
// The message is logged before the exit is requested, so it precedes any log output of the states
// that follow.
void HSMMessageState::OnStateEnter(IEntryPoint*) {
  Zr::LogInfo(m_message);
  Binding(StateBinding()).RequestExit(m_exit.get());
}
void HSMMessageState::Reflect(Zr::ClassBuilder<HSMMessageState>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMMessageState")
      .Base<HSMClassStateWithData>()
      .Point<&HSMMessageState::m_entry>("m_entry", StateInPoint, {"Entry"})
      .Point<&HSMMessageState::m_exit>("m_exit", StateOutPoint, {"Exit"});
}

// --- actions and buttons ----------------------------------------------------------------------

void HSMActionTrigger::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  // Starting from an empty list keeps a repeated initialization from triggering the same binder
  // twice.
  m_binders.clear();
  // With no provider the list stays empty, and entering the state merely passes through to its
  // exit.
  if (auto provider = BindersOf(StateBinding()))
    for (IHSMActionBinder* binder : provider->GetBindersNow<IHSMActionBinder>(instanceData))
      m_binders.emplace_back(binder);
}
void HSMActionTrigger::OnStateEnter(IEntryPoint*) {
  // Binders are held through handles and looked up at the time of use; one whose handle yields
  // null is skipped without stopping the rest.
  for (const auto& handle : m_binders)
    if (IHSMActionBinder* binder = handle.Get()) binder->TriggerAction();
  // Requested after the actions have been invoked, and also when no binder was found, so a pattern
  // without matches cannot hold up the machine.
  Binding(StateBinding()).RequestExit(m_exit.get());
}
void HSMActionTrigger::Reflect(Zr::ClassBuilder<HSMActionTrigger>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMActionTrigger")
      .Base<HSMScriptableStateWithData>()
      .Point<&HSMActionTrigger::m_trigger>("m_trigger", StateInPoint, {"Trigger"})
      .Point<&HSMActionTrigger::m_exit>("m_exit", StateOutPoint, {"Exit"});
}

// The binders' events hold a handler that points at this object. Without this removal, a later
// click would call into a destroyed listener.
HSMButtonListener::~HSMButtonListener() {
  // The handler is built again rather than stored. Removal relies on handlers bound to the same
  // method and object comparing equal.
  auto handler = HSMUtils::HSMLogicEvent::Handler::Bind<&HSMButtonListener::OnClicked>(this);
  for (const auto& handle : m_binders)
    if (IHSMButtonBinder* binder = handle.Get()) binder->OnButtonClicked() -= handler;
}
void HSMButtonListener::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  auto provider = BindersOf(StateBinding());
  if (!provider) return;
  auto handler = HSMUtils::HSMLogicEvent::Handler::Bind<&HSMButtonListener::OnClicked>(this);
  // Instance data is the pattern that selects the buttons, and several may match. A click on any
  // one of them is enough to leave the state.
  for (IHSMButtonBinder* binder : provider->GetBindersNow<IHSMButtonBinder>(instanceData)) {
    binder->OnButtonClicked() += handler;
    m_binders.emplace_back(binder);
  }
}
void HSMButtonListener::OnClicked() {
  // The subscription lasts the state's whole life; only an entered listener reacts.
  if (Active()) Binding(StateBinding()).RequestExit(m_onButtonClicked.get());
}
void HSMButtonListener::Reflect(Zr::ClassBuilder<HSMButtonListener>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMButtonListener")
      .Base<HSMScriptableStateWithData>()
      .Point<&HSMButtonListener::m_startListening>("m_startListening", StateInPoint, {"StartListening"})
      .Point<&HSMButtonListener::m_onButtonClicked>("m_onButtonClicked", StateOutPoint, {"OnButtonClicked"});
}

void HSMSetActive::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  // Instance data is what gets looked up beneath the root object. If there is no root or nothing
  // is found, the target stays null and entering the state only requests the exit.
  Zr::Engine::Transform* found = rootObject ? rootObject->Find(instanceData) : nullptr;
  m_target = found ? &found->GetGameObject() : nullptr;
}
void HSMSetActive::OnStateEnter(IEntryPoint* entryPoint) {
  // The entry point carries the choice: "Set Active" activates the target, and entering by any
  // other point deactivates it. A target that no longer resolves is skipped.
  if (Zr::Engine::GameObject* target = m_target.Get()) target->SetActive(entryPoint == m_setActive.get());
  Binding(StateBinding()).RequestExit(m_exit.get());
}
void HSMSetActive::Reflect(Zr::ClassBuilder<HSMSetActive>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMSetActive")
      .Base<HSMClassStateWithData>()
      .Point<&HSMSetActive::m_setActive>("m_setActive", StateInPoint, {"Set Active"})
      .Point<&HSMSetActive::m_setInactive>("m_setInactive", StateInPoint, {"Set Inactive"})
      .Point<&HSMSetActive::m_exit>("m_exit", StateOutPoint, {"Exit"});
}

void HSMSetInteractable::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  MakePattern(instanceData);
  // The binders are not touched here; OnStateEnter evaluates this query and applies the flag to
  // whatever it yields.
  m_binders = GetBinders<IHSMButtonBinder>(BindersOf(StateBinding()), instanceData);
}
void HSMSetInteractable::OnStateEnter(IEntryPoint* entryPoint) {
  // Same scheme as HSMSetActive: just one entry point means true, any other means false.
  const bool interactable = entryPoint == m_setInteractable.get();
  for (IHSMButtonBinder* binder : m_binders.Evaluate()) binder->SetInteractable(interactable);
  Binding(StateBinding()).RequestExit(m_exit.get());
}
void HSMSetInteractable::Reflect(Zr::ClassBuilder<HSMSetInteractable>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMSetInteractable")
      .Base<HSMClassStateWithData>()
      .Point<&HSMSetInteractable::m_setInteractable>("m_setInteractable", StateInPoint, {"Set interactable"})
      .Point<&HSMSetInteractable::m_setNonInteractable>("m_setNonInteractable", StateInPoint,
                                                        {"Set non interactable"})
      .Point<&HSMSetInteractable::m_exit>("m_exit", StateOutPoint, {"exit"});
}

// --- wait -------------------------------------------------------------------------------------

std::optional<float> HSMWait::ParseSeconds(std::string_view text) {
  // Trims only these four characters, independent of the locale. An all-blank text becomes empty
  // and is rejected below.
  auto notSpace = [](char ch) { return ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r'; };
  while (!text.empty() && !notSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && !notSpace(text.back())) text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus, so one leading plus is dropped. "+1.5" gives
  // 1.5, while "++1" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // The whole text must be consumed: "2e1" gives 20, but "1.5s" stops at the "s" and is rejected.
  // from_chars also accepts spellings of infinity and NaN, which is why the result is tested for
  // being finite.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A finite decimal beyond the float range counts as no number, like any other bad text.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value) ||
      std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  // The range check has to come before this narrowing, because converting a double outside the
  // float range is undefined behaviour.
  return static_cast<float>(value);
}

// A waiting routine resumes into this object's members, so it must be stopped before they are
// gone.
HSMWait::~HSMWait() {
  if (m_routine.IsValid() && m_runner) {
    // Holding the shared pointer does not prove that an engine object is still alive, so a runner
    // that is an Object is asked first. A runner of another kind has no such state and is used
    // directly.
    auto* object = dynamic_cast<Zr::Engine::Object*>(m_runner.get());
    if (!object || object->IsAlive()) m_runner->StopRoutine(m_routine);
  }
}

void HSMWait::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  // Text that is not a number falls back to one second: "2.5" waits 2.5 seconds, while "soon" or
  // an empty text waits 1.
  m_wait = Zr::Engine::WaitForSeconds{ParseSeconds(instanceData).value_or(1.0f)};
}

// Looks the runner up through the binding on each call and throws if the hierarchy offers none.
// Both entering and leaving the state therefore need the context to be available.
Context::IHSMRoutineRunner& HSMWait::Runner() {
  IHSMContextProvider* provider = Binding(StateBinding()).ContextProvider();
  std::shared_ptr<Context::IHSMRoutineRunner> runner;
  if (!provider || !provider->TryGetContext(runner))
    throw Zr::Exception("Missing IHSMRoutineRunner context in HSM hierarchy");
  // Keeping shared ownership makes the returned reference outlive this call, and lets the
  // destructor stop the routine without another lookup that could throw.
  m_runner = runner;
  return *m_runner;
}

Zr::Engine::Routine HSMWait::WaitAndExit() {
  co_await m_wait;
  // The handle is cleared before the exit is requested. Otherwise OnStateExit would find it valid
  // and try to stop the very routine that is running this code.
  m_routine = {};
  Binding(StateBinding()).RequestExit(m_exit.get());
}

void HSMWait::OnStateEnter(IEntryPoint*) {
  Context::IHSMRoutineRunner& runner = Runner();
  // Entering again while waiting restarts the delay. With a one-second wait, entries at 0 s and
  // 0.4 s lead to a single exit at about 1.4 s.
  if (m_routine.IsValid()) runner.StopRoutine(m_routine);
  // Cleared first so that, if StartRoutine throws, no handle to the stopped routine remains.
  m_routine = {};
  m_routine = runner.StartRoutine(WaitAndExit());
}

void HSMWait::OnStateExit(IExitPoint*) {
  Context::IHSMRoutineRunner& runner = Runner();
  // Cancels a wait that was cut short, which would otherwise request an exit from a state already
  // left. After a completed wait the handle is already empty and nothing is stopped.
  if (m_routine.IsValid()) runner.StopRoutine(m_routine);
  m_routine = {};
}

void HSMWait::Reflect(Zr::ClassBuilder<HSMWait>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMWait")
      .Base<HSMClassStateWithData>()
      .Point<&HSMWait::m_waitPoint>("m_waitPoint", StateInPoint, {"Wait"})
      .Point<&HSMWait::m_exit>("m_exit", StateOutPoint, {"Exit"});
}

// --- checks and routing -----------------------------------------------------------------------

void HSMCheckState::OnStateEnter(IEntryPoint*) {
  // The test is made once per entry and decides between the two exits; the state does not wait for
  // the condition to change.
  Binding(StateBinding()).RequestExit(ShallTestPass() ? m_passed.get() : m_notPassed.get());
}
// Registered as abstract and without a constructor, so only derived classes with their own test
// can be created. The graph loader checks this flag before it makes an asset state.
void HSMCheckState::Reflect(Zr::ClassBuilder<HSMCheckState>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMCheckState")
      .Base<HSMScriptableState>()
      .Abstract()
      .NoConstructor()
      .Point<&HSMCheckState::m_check>("m_check", StateInPoint, {"Check"})
      .Point<&HSMCheckState::m_passed>("m_passed", StateOutPoint, {"Passed"})
      .Point<&HSMCheckState::m_notPassed>("m_notPassed", StateOutPoint, {"Not Passed"});
}
void HSMCheckStateWithData::Reflect(Zr::ClassBuilder<HSMCheckStateWithData>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMCheckStateWithData").Base<HSMCheckState>().Abstract().NoConstructor();
}

void ConnectionPair::Reflect(Zr::ClassBuilder<ConnectionPair>& c) {
  c.Name("Kelvora.HSM.CommonStates.ConnectionPair")
      .Field<&ConnectionPair::m_entry>("m_entry")
      .Field<&ConnectionPair::m_exit>("m_exit");
}

// Reports the same names that OnInitialize turns into points, so both must keep walking
// m_connectionsMap.
void HSMEntryRouter::AddAuthoredPoints(PointNames& names) const {
  for (const ConnectionPair& pair : m_connectionsMap) {
    names.Entries.push_back(pair.m_entry);
    names.Exits.push_back(pair.m_exit);
  }
}

void HSMEntryRouter::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  for (const ConnectionPair& pair : m_connectionsMap) {
    auto entry = std::make_shared<SimpleConnectionPoint>(pair.m_entry);
    auto exit = std::make_shared<SimpleConnectionPoint>(pair.m_exit);
    // Adding a name that is already present throws, so two pairs can share neither an entry name
    // nor an exit name.
    m_transitionPoints.AddEntryPoint(pair.m_entry, entry.get());
    m_transitionPoints.AddExitPoint(pair.m_exit, exit.get());
    // Routes are keyed by the point's address, since OnStateEnter receives a pointer and not a
    // name.
    m_routes[entry.get()] = exit.get();
    // The routes and transition maps hold raw pointers; this list keeps the points alive for them.
    m_pairPoints.push_back(entry);
    m_pairPoints.push_back(exit);
  }
}

// An exit needs two things, in either order: a selected route and the trigger. With a pair A to X,
// entering by A only remembers X, and the later trigger leaves through X; if the trigger came
// first, entering by A leaves at once. Selecting another entry before the trigger replaces the
// earlier choice.
void HSMEntryRouter::OnStateEnter(IEntryPoint* entryPoint) {
  if (entryPoint == m_triggerExit.get()) {
    m_triggered = true;
    if (m_selected) Binding(StateBinding()).RequestExit(m_selected);
    return;
  }
  auto it = m_routes.find(entryPoint);
  // An entry point without a route changes nothing, so an earlier selection survives.
  if (it == m_routes.end()) return;
  m_selected = it->second;
  if (m_triggered) Binding(StateBinding()).RequestExit(m_selected);
}

void HSMEntryRouter::OnStateExit(IExitPoint*) {
  // Both halves are forgotten, so the next visit again needs its own selection and its own
  // trigger.
  m_selected = nullptr;
  m_triggered = false;
}

void HSMEntryRouter::Reflect(Zr::ClassBuilder<HSMEntryRouter>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMEntryRouter")
      .Base<HSMScriptableState>()
      .Field<&HSMEntryRouter::m_connectionsMap>("m_connectionsMap")
      .Point<&HSMEntryRouter::m_triggerExit>("m_triggerExit", StateInPoint, {"Trigger Exit"});
}

// --- animator controller ----------------------------------------------------------------------

void HSMAnimatorController::StateData::Reflect(Zr::ClassBuilder<StateData>& c) {
  // These names are the JSON members of the instance data: Pattern selects the animator binders,
  // while ClipName, once hashed, and Layer are passed to Play.
  c.Name("Kelvora.HSM.CommonStates.HSMAnimatorController.StateData")
      .Field<&StateData::Pattern>("Pattern")
      .Field<&StateData::ClipName>("ClipName")
      .Field<&StateData::Layer>("Layer");
}

HSMAnimatorController::~HSMAnimatorController() {
  auto eventHandler =
      Zr::Delegate<void(const HSMAnimationEvent&)>::Bind<&HSMAnimatorController::HandleAnimationEvent>(this);
  // Each binder has its own completion handler, made from a lambda, so the stored copy is needed
  // to remove it. The animation event handler is the same for all of them and can simply be bound
  // again.
  for (const auto& state : m_binders) {
    if (IHSMAnimatorBinder* binder = state->Binder.Get()) {
      binder->OnAnimationCompleted() -= state->CompletedHandler;
      binder->OnHSMAnimationEvent() -= eventHandler;
    }
  }
}

void HSMAnimatorController::AddAuthoredPoints(PointNames& names) const {
  names.Exits.insert(names.Exits.end(), m_extraExits.begin(), m_extraExits.end());
  names.Signals.insert(names.Signals.end(), m_extraSignals.begin(), m_extraSignals.end());
}

void HSMAnimatorController::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  for (const std::string& name : m_extraExits) {
    auto point = std::make_shared<SimpleConnectionPoint>(name);
    m_transitionPoints.AddExitPoint(name, point.get());
    // The transition maps keep only raw pointers, so ownership of the extra points lies here.
    m_extraPoints.push_back(point);
  }
  for (const std::string& name : m_extraSignals) {
    auto point = std::make_shared<SimpleConnectionPoint>(name);
    m_transitionPoints.AddSignalPoint(name, point.get());
    m_extraPoints.push_back(point);
  }
  // Unlike the states that accept empty data, this one cannot work without its JSON and refuses to
  // initialize.
  if (instanceData.empty())
    throw Zr::Exception("HSMAnimatorController.OnInitialize() Failed - state data is empty. rootObject:" +
                        (rootObject ? rootObject->Name() : std::string()));
  StateData data;
  try {
    Zr::Json::OverwriteFromText(Zr::TypeOf<StateData>(), &data, instanceData);
  } catch (const Zr::Exception& e) {
    // Rethrown with the offending text included, since the parser's own message would not say
    // which state data was at fault.
    throw Zr::FormatException(
        fmt::format("HSMAnimatorController: bad state data '{0}': {1}", instanceData, e.Message()));
  }
  // Play takes the clip as a hash, so the name is converted once here and not on each entry.
  m_clipHash = HSMUtils::StringToHash(data.ClipName);
  m_layer = data.Layer;
  auto provider = BindersOf(StateBinding());
  // Without a provider there are no binders, and OnStateEnter then leaves through Finished at
  // once.
  if (!provider) return;
  auto eventHandler =
      Zr::Delegate<void(const HSMAnimationEvent&)>::Bind<&HSMAnimatorController::HandleAnimationEvent>(this);
  for (IHSMAnimatorBinder* binder : provider->GetBindersNow<IHSMAnimatorBinder>(data.Pattern)) {
    auto state = std::make_unique<BindersState>();
    state->Binder = BinderHandle<IHSMAnimatorBinder>(binder);
    // The lambda keeps this raw pointer. It stays valid when the vector grows, because the vector
    // moves the unique_ptr and not the BindersState it owns.
    BindersState* raw = state.get();
    state->CompletedHandler = HSMUtils::HSMLogicEvent::Handler([this, raw] { Completed(*raw); });
    binder->OnAnimationCompleted() += state->CompletedHandler;
    binder->OnHSMAnimationEvent() += eventHandler;
    m_binders.push_back(std::move(state));
  }
}

void HSMAnimatorController::OnStateEnter(IEntryPoint*) {
  // Nothing to play: leave at once instead of waiting for a completion that never comes.
  if (m_binders.empty()) {
    Binding(StateBinding()).RequestExit(m_finished.get());
    return;
  }
  // Every flag is reset before the first Play, since Play may complete before it returns. In a
  // single combined loop, binder A could finish at once while B still carried true from the
  // previous visit, and the state would leave before B had played.
  for (const auto& state : m_binders) {
    if (!state) throw Zr::Exception("binder == null");
    IHSMAnimatorBinder* binder = state->Binder.Get();
    if (!binder) throw Zr::Exception("binder.Binder == null");
    state->AnimationFinished = false;
  }
  // Handlers may run during an earlier Play, so each handle is resolved afresh and not assumed to
  // be still valid.
  for (const auto& state : m_binders)
    if (IHSMAnimatorBinder* binder = state->Binder.Get()) binder->Play(m_clipHash, m_layer);
}

// Leaves only when the last outstanding binder reports. With two binders, the first completion
// finds the other flag still false and returns; the second requests the exit. Completions that
// arrive while the state is not active are ignored and do not set the flag.
void HSMAnimatorController::Completed(BindersState& state) {
  if (!Active()) return;
  state.AnimationFinished = true;
  for (const auto& s : m_binders)
    if (!s->AnimationFinished) return;
  Binding(StateBinding()).RequestExit(m_finished.get());
}

// Matches the event text exactly, including case, against signal and exit names. Signals are
// invoked first, while the state is still active; an event matching both kinds does both.
void HSMAnimatorController::HandleAnimationEvent(const HSMAnimationEvent& evt) {
  if (!Active()) return;
  for (const auto& [name, signal] : m_transitionPoints.SignalPoints())
    if (name == evt.StringParameter) Binding(StateBinding()).InvokeSignal(signal);
  // Active is checked again for each match because an invoked signal or an earlier exit request
  // may already have ended the state.
  for (const auto& [name, exit] : m_transitionPoints.ExitPoints())
    if (name == evt.StringParameter && Active()) Binding(StateBinding()).RequestExit(exit);
}

void HSMAnimatorController::Reflect(Zr::ClassBuilder<HSMAnimatorController>& c) {
  c.Name("Kelvora.HSM.CommonStates.HSMAnimatorController")
      .Base<HSMScriptableStateWithData>()
      .Field<&HSMAnimatorController::m_extraExits>("m_extraExits")
      .Field<&HSMAnimatorController::m_extraSignals>("m_extraSignals")
      .Point<&HSMAnimatorController::m_play>("m_play", StateInPoint, {"Play"})
      .Point<&HSMAnimatorController::m_finished>("m_finished", StateOutPoint, {"Finished"});
}

}  // namespace CommonStates
}  // namespace Kelvora::HSM
