/*
 * Implements the small building blocks of the app flow: named flags, timers and counters,
 * preference switches, app state and input context changes, button binders and the transition
 * controller. Most states do their work in OnStateEnter and leave at once through an exit point.
 * Flags, timers and counters live in one set of tables keyed by name, so states that use the same
 * name share a value, and it outlasts the state objects. The transition controller is different:
 * it starts its binders and waits until they have all reported completion before it exits.
 */
#include "ZibbleRaiders/HSM/Flow/FlowStates.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include <Engine/Input.h>
#include <Engine/Transform.h>
#include <Kelvora/HSM/Runtime/Core.h>
#include <ZibbleRaiders/InputActions/InputActions.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Match/InputManager.h>
#include <ZibbleRaiders/UI/Transitions/Transitions.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Log.h>

namespace ZibbleRaiders::HSM {

using Kelvora::Engine::Input::ActionContext;
using Utils::PreferencesHelper;

namespace {
// Shared by all the states below and kept until ResetFlowTables. Nothing here takes a lock, so the
// states that use it must run on one thread.
struct Tables {
  std::map<std::string, bool> Booleans;
  std::map<std::string, bool> DoneOnce;
  // Seconds banked by StopTimer; the stretch still running is not included.
  std::map<std::string, float> TimerSeconds;
  // Start time of the running stretch. A name has an entry here only between StartTimer and
  // StopTimer.
  std::map<std::string, std::chrono::steady_clock::time_point> ActiveTimers;
  std::map<std::string, int32_t> Intervals;
  // Replaceable through CheckTimer::SetClock, so timers can be driven without real waiting.
  CheckTimer::Clock Clock = [] { return std::chrono::steady_clock::now(); };
};
// Built on the first call, so it can be used during static initialisation too.
Tables& Flow() {
  static Tables tables;
  return tables;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 0x7F can
  // be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
// Returns a view into the caller's text, so the result must not outlive that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// Started and Performed count as in progress; in any other phase the binders below ignore the
// action.
bool InProgress(const Zr::Engine::Input::InputAction& action) {
  const auto phase = action.Phase();
  return phase == Zr::Engine::Input::InputActionPhase::Started ||
         phase == Zr::Engine::Input::InputActionPhase::Performed;
}
}  // namespace

// Forgets all named values but leaves the clock as it is, so one set through SetClock stays in
// use.
void ResetFlowTables() {
  Tables& t = Flow();
  t.Booleans.clear();
  t.DoneOnce.clear();
  t.TimerSeconds.clear();
  t.ActiveTimers.clear();
  t.Intervals.clear();
}

// --- CheckBoolean / SetBoolean ----------------------------------------------------------------------

bool CheckBoolean::Get(const std::string& name) {
  // Uses find rather than operator[], so asking for an unknown name gives false without creating
  // an entry.
  auto it = Flow().Booleans.find(name);
  return it != Flow().Booleans.end() && it->second;
}
void CheckBoolean::Set(const std::string& name, bool value) { Flow().Booleans[name] = value; }

void CheckBoolean::OnStateEnter(IEntryPoint*) { Answer(Get(m_name)); }

void CheckBoolean::Reflect(Zr::ClassBuilder<CheckBoolean>& c) {
  c.Name("ZibbleRaiders.HSM.CheckBoolean").Base<CheckDataState>().Field<&CheckBoolean::m_name>("m_name");
  AddPoints(c);
}

void SetBoolean::OnStateEnter(IEntryPoint*) {
  // Written before the exit is requested, so a CheckBoolean reached through that exit already sees
  // the new value.
  CheckBoolean::Set(m_name, m_value);
  Exit(m_exit);
}

void SetBoolean::Reflect(Zr::ClassBuilder<SetBoolean>& c) {
  c.Name("ZibbleRaiders.HSM.SetBoolean")
      .Base<FlowDataState>()
      .Field<&SetBoolean::m_name>("m_name")
      .Field<&SetBoolean::m_value>("m_value")
      .Point<&SetBoolean::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&SetBoolean::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- CheckDoneOnce -------------------------------------------------------------------------------

void CheckDoneOnce::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  // The base comes first because it fills m_name from the instance data.
  FlowDataState::OnInitialize(instanceData, rootObject);
  // emplace leaves an existing entry alone, so initialising another state with the same name does
  // not forget that it was done.
  if (!m_name.empty()) Flow().DoneOnce.emplace(m_name, false);
}

void CheckDoneOnce::OnStateEnter(IEntryPoint*) {
  // Without a name there is nothing to remember, so every entry counts as not done.
  if (m_name.empty()) {
    Exit(m_false);
    return;
  }
  // The first entry finds false, sets the flag and leaves by m_false; later entries under this
  // name leave by m_true until the tables are reset.
  bool& done = Flow().DoneOnce[m_name];
  if (done) {
    Exit(m_true);
    return;
  }
  done = true;
  Exit(m_false);
}

void CheckDoneOnce::Reflect(Zr::ClassBuilder<CheckDoneOnce>& c) {
  c.Name("ZibbleRaiders.HSM.CheckDoneOnce").Base<CheckDataState>().Field<&CheckDoneOnce::m_name>("m_name");
  AddPoints(c);
}

// --- timers ------------------------------------------------------------------------------------------

void CheckTimer::SetClock(Clock clock) { Flow().Clock = std::move(clock); }

// Starting a timer that is already running moves its start to now and drops the unbanked stretch;
// seconds banked earlier stay.
void CheckTimer::StartTimer(const std::string& name) { Flow().ActiveTimers[name] = Flow().Clock(); }

void CheckTimer::StopTimer(const std::string& name) {
  // Read before the erase, because GetTimerValue adds the running stretch: with 5 seconds banked
  // and 3 running it gives 8, and after the erase it would give 5. The total then replaces the
  // banked value, so a later start continues from 8. Stopping a timer that is not running keeps
  // its value.
  const float value = GetTimerValue(name);
  Flow().ActiveTimers.erase(name);
  Flow().TimerSeconds[name] = value;
}

// Removes the banked seconds only. A running stretch keeps its start time and goes on counting.
void CheckTimer::ResetTimer(const std::string& name) { Flow().TimerSeconds.erase(name); }

// Banked seconds plus the running stretch, if there is one. A name that was never started gives 0.
float CheckTimer::GetTimerValue(const std::string& name) {
  Tables& t = Flow();
  float seconds = 0.0f;
  if (auto it = t.TimerSeconds.find(name); it != t.TimerSeconds.end()) seconds = it->second;
  if (auto it = t.ActiveTimers.find(name); it != t.ActiveTimers.end())
    seconds += std::chrono::duration<float>(t.Clock() - it->second).count();
  return seconds;
}

// Reaching the limit exactly counts as passed, and a limit of 0 is met even by a timer that was
// never started.
void CheckTimer::OnStateEnter(IEntryPoint*) { Answer(GetTimerValue(m_timerName) >= m_secondsPassed); }

void CheckTimer::Reflect(Zr::ClassBuilder<CheckTimer>& c) {
  c.Name("ZibbleRaiders.HSM.CheckTimer")
      .Base<CheckDataState>()
      .Field<&CheckTimer::m_timerName>("m_timerName")
      .Field<&CheckTimer::m_secondsPassed>("m_secondsPassed");
  AddPoints(c);
}

void HSMTimer::OnStateEnter(IEntryPoint*) {
  switch (m_action) {
    case TimerAction::Start:
      CheckTimer::StartTimer(m_name);
      break;
    case TimerAction::Stop:
      CheckTimer::StopTimer(m_name);
      break;
    case TimerAction::Reset:
      CheckTimer::ResetTimer(m_name);
      break;
  }
  // Leaves at once for all three actions; the timer runs on in the tables, not in this state.
  Exit(m_exit);
}

void HSMTimer::Reflect(Zr::ClassBuilder<HSMTimer>& c) {
  c.Name("ZibbleRaiders.HSM.HSMTimer")
      .Base<FlowDataState>()
      .Field<&HSMTimer::m_name>("m_name")
      .Field<&HSMTimer::m_action>("m_action")
      .Point<&HSMTimer::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&HSMTimer::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- Interval ------------------------------------------------------------------------------------

void Interval::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  // The base fills m_name first. emplace then keeps a counter that a state of the same name has
  // already advanced.
  FlowDataState::OnInitialize(instanceData, rootObject);
  if (!m_name.empty()) Flow().Intervals.emplace(m_name, m_skipFirst ? -1 : 0);
}

void Interval::OnStateEnter(IEntryPoint*) {
  if (m_name.empty()) {
    Exit(m_false);
    return;
  }
  int32_t& counter = Flow().Intervals[m_name];
  counter = counter >= 0 ? counter + 1 : 1;
  // Answers true on every m_interval-th entry: with 3, entries 1 and 2 give false, 3 gives true,
  // and 6 is the next. Testing m_interval first avoids a modulo by zero, so an interval of 0 or
  // less is always answered with false.
  Answer(counter >= 0 && m_interval > 0 && counter % m_interval == 0);
}

void Interval::Reflect(Zr::ClassBuilder<Interval>& c) {
  c.Name("ZibbleRaiders.HSM.Interval")
      .Base<CheckDataState>()
      .Field<&Interval::m_name>("m_name")
      .Field<&Interval::m_interval>("m_interval")
      .Field<&Interval::m_skipFirst>("m_skipFirst");
  AddPoints(c);
}

// --- environment ----------------------------------------------------------------------------------

void CheckIsDebug::OnStateEnter(IEntryPoint*) { Answer(false); }
void CheckIsDebug::Reflect(Zr::ClassBuilder<CheckIsDebug>& c) {
  c.Name("ZibbleRaiders.HSM.CheckIsDebug").Base<CheckState>();
  AddPoints(c);
}

// Takes the Android exit on every entry; the iOS point is declared but not used here.
void CheckPlatform::OnStateEnter(IEntryPoint*) { Exit(m_android); }
void CheckPlatform::Reflect(Zr::ClassBuilder<CheckPlatform>& c) {
  c.Name("ZibbleRaiders.HSM.CheckPlatform")
      .Base<FlowState>()
      .Point<&CheckPlatform::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckPlatform::m_ios>("m_ios", Points::StateOutPoint, {"iOS"})
      .Point<&CheckPlatform::m_android>("m_android", Points::StateOutPoint, {"Android"});
}

// --- preference booleans -------------------------------------------------------------------------

void GetPreferencesBool::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  // The text must be a key and a default with exactly one semicolon between them. "hints; TRUE "
  // gives the key "hints" and the default true.
  const auto separator = instanceData.find(';');
  const bool twoParts =
      separator != std::string::npos && instanceData.find(';', separator + 1) == std::string::npos;
  m_key = twoParts ? instanceData.substr(0, separator) : std::string();
  // Also catches text with no semicolon or more than one, since the key was left empty for those.
  // The substr below therefore runs with a valid separator.
  if (IsBlank(m_key)) throw Zr::AssertionFailedException("Invalid instance data in GetPreferencesBool!");
  // Anything other than "true", whatever its case and outer spaces, means false.
  m_default = Lower(Trim(std::string_view(instanceData).substr(separator + 1))) == "true";
}

void GetPreferencesBool::OnStateEnter(IEntryPoint*) { Answer(PreferencesHelper::GetBool(m_key, m_default)); }

void GetPreferencesBool::Reflect(Zr::ClassBuilder<GetPreferencesBool>& c) {
  c.Name("ZibbleRaiders.HSM.GetPreferencesBool").Base<CheckState>();
  AddPoints(c);
}

void SetPreferencesBool::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  if (instanceData.empty())
    throw Zr::AssertionFailedException("Invalid instance data in SetPreferencesBool!");
  // The whole text is the key and is not trimmed, so it must match the key part given to
  // GetPreferencesBool character for character.
  m_key = instanceData;
}

void SetPreferencesBool::OnStateEnter(IEntryPoint* entryPoint) {
  // The entry point carries the value: coming in by m_true stores true, by any other point false.
  PreferencesHelper::SetBool(m_key, entryPoint == m_true.get());
  Exit(m_exit);
}

void SetPreferencesBool::Reflect(Zr::ClassBuilder<SetPreferencesBool>& c) {
  c.Name("ZibbleRaiders.HSM.SetPreferencesBool")
      .Base<FlowState>()
      .Point<&SetPreferencesBool::m_true>("m_true", Points::StateInPoint, {"True"})
      .Point<&SetPreferencesBool::m_false>("m_false", Points::StateInPoint, {"False"})
      .Point<&SetPreferencesBool::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

// --- app state and input contexts ---------------------------------------------------------------

void SwitchAppState::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  auto state = Managers::ParseAppState(Trim(instanceData));
  // Start is refused as a target just like an unknown name, so a wrong setup shows at
  // initialisation and not when the state is entered.
  if (!state || *state == Managers::AppState::Start)
    throw Zr::AssertionFailedException("Invalid app state requested");
  m_target = *state;
}

// Requests no exit and has no exit point; the flow's next step has to come from the shell's state
// change.
void SwitchAppState::OnStateEnter(IEntryPoint*) {
  Managers::AppManager* shell = Managers::AppManager::Instance();
  if (shell == nullptr) throw Zr::InvalidOperationException("SwitchAppState: there is no shell");
  shell->ChangeState(m_target);
}

void SwitchAppState::Reflect(Zr::ClassBuilder<SwitchAppState>& c) {
  c.Name("ZibbleRaiders.HSM.SwitchAppState")
      .Base<FlowState>()
      .Point<&SwitchAppState::m_entry>("m_entry", Points::StateInPoint, {"Entry"});
}

void ActionContextState::OnInitialize(const std::string& instanceData, Zr::Engine::Transform*) {
  const std::string name = Lower(Trim(instanceData));
  if (name == "menu")
    m_context = ActionContext::Menu;
  else if (name == "gameplay")
    m_context = ActionContext::Gameplay;
  else
    throw Zr::AssertionFailedException("Invalid action context state requested");
}

void ActionContextState::OnStateEnter(IEntryPoint*) {
  // Apply is the step in which the three derived states differ; reading the context name and
  // exiting are shared here.
  Apply(m_context);
  Exit(m_exit);
}

void ActionContextState::Reflect(Zr::ClassBuilder<ActionContextState>& c) {
  c.Name("ZibbleRaiders.HSM.ActionContextState")
      .Base<FlowState>()
      .Abstract()
      .Inject<&ActionContextState::m_inputManager>("m_inputManager")
      .Point<&ActionContextState::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ActionContextState::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void EnableActionContext::Apply(ActionContext context) { m_inputManager->EnableActionContext(context); }
void DisableActionContext::Apply(ActionContext context) { m_inputManager->DisableActionContext(context); }
void SelectActionContext::Apply(ActionContext context) {
  // Everything is switched off first, so contexts enabled earlier do not stay active beside the
  // selected one.
  m_inputManager->DisableAll();
  m_inputManager->SetActionContext(context);
}
void EnableActionContext::Reflect(Zr::ClassBuilder<EnableActionContext>& c) {
  c.Name("ZibbleRaiders.HSM.EnableActionContext").Base<ActionContextState>();
}
void DisableActionContext::Reflect(Zr::ClassBuilder<DisableActionContext>& c) {
  c.Name("ZibbleRaiders.HSM.DisableActionContext").Base<ActionContextState>();
}
void SelectActionContext::Reflect(Zr::ClassBuilder<SelectActionContext>& c) {
  c.Name("ZibbleRaiders.HSM.SelectActionContext").Base<ActionContextState>();
}

// --- binders ---------------------------------------------------------------------------------------

void InputActionBinder::Awake() {
  // Without an input manager m_inputAction stays null, and Update then does nothing.
  if (!m_inputManager) return;
  m_inputAction = m_inputManager->GetInputAction(m_inputActionName);
  m_inputAction->Enable();
}

void InputActionBinder::Update() {
  if (m_inputAction == nullptr || !InProgress(*m_inputAction) || !m_inputAction->IsPressed()) return;
  // Reset comes before the event, so handlers that look at the action find it already reset.
  m_inputAction->Reset();
  OnButtonClickedEvent();
}

void InputActionBinder::Reflect(Zr::ClassBuilder<InputActionBinder>& c) {
  c.Name("ZibbleRaiders.HSM.InputActionBinder")
      .Base<Kelvora::HSM::CommonStates::HSMButtonBinder>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&InputActionBinder::m_inputActionName>("m_inputActionName")
      .Inject<&InputActionBinder::m_inputManager>("m_inputManager");
}

// The action is enabled first and then fetched; if none was injected, the pointer stays null and
// Update returns early.
void BackButtonBinder::Awake() {
  if (!m_backButtonAction) return;
  m_backButtonAction->Enable();
  m_inputAction = m_backButtonAction->Get();
}

// Reacts only in the frame of the press, so holding the button does not repeat the event. That is
// why no Reset is needed here, unlike in InputActionBinder.
void BackButtonBinder::Update() {
  if (m_inputAction == nullptr || !InProgress(*m_inputAction) || !m_inputAction->WasPressedThisFrame())
    return;
  OnButtonClickedEvent();
}

void BackButtonBinder::Reflect(Zr::ClassBuilder<BackButtonBinder>& c) {
  c.Name("ZibbleRaiders.HSM.BackButtonBinder")
      .Base<Kelvora::HSM::CommonStates::HSMButtonBinder>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&BackButtonBinder::m_backButtonAction>("m_backButtonAction");
}

// With no transition to play, completion is reported at once; otherwise a controller waiting for
// this binder would never finish.
void TransitionBinder::StartInTransition() {
  if (auto* transition = m_transition.Get())
    transition->AnimateIn();
  else
    m_onTransitionCompleted.Invoke();
}

void TransitionBinder::StartOutTransition() {
  if (auto* transition = m_transition.Get())
    transition->AnimateOut(false);
  else
    m_onTransitionCompleted.Invoke();
}

// TransitionCompleted is registered by name so that it can be called from outside the code when an
// animation ends.
void TransitionBinder::Reflect(Zr::ClassBuilder<TransitionBinder>& c) {
  c.Name("ZibbleRaiders.HSM.TransitionBinder")
      .Base<Kelvora::HSM::HSMBinderBase>()
      .Base<Kelvora::HSM::CommonStates::IHSMTransitionBinder>()
      .Constructor<>()
      .Field<&TransitionBinder::m_transition>("m_transition")
      .Method<&TransitionBinder::TransitionCompleted>("OnTransitionCompleted");
}

// --- transition controller ---------------------------------------------------------------------------

void TransitionController::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  if (instanceData.empty())
    throw Zr::AssertionFailedException(
        "HSMTransitionController.OnInitialize() Failed - pattern is empty. rootObject:" +
        (rootObject ? rootObject->Name() : std::string()));
  // Without a provider the binder list stays empty, and OnStateEnter then finishes at once.
  auto provider = StateBinding() ? StateBinding()->BindingsProvider() : nullptr;
  if (!provider) return;
  for (auto* binder :
       provider->GetBindersNow<Kelvora::HSM::CommonStates::IHSMTransitionBinder>(instanceData)) {
    // The handler keeps an index and not a pointer, because later push_back calls may move the
    // elements of m_binders.
    const std::size_t index = m_binders.size();
    BindersState state;
    state.Binder = binder;
    state.Object = dynamic_cast<Zr::Engine::Component*>(binder);
    m_binders.push_back(state);
    // The binder may outlive this controller, so the handler checks the flag's lifetime before it
    // uses this.
    std::weak_ptr<bool> alive = m_alive;
    binder->OnTransitionCompleted() += Kelvora::HSM::HSMUtils::HSMLogicEvent::Handler([this, alive, index] {
      if (alive.lock()) BinderCompleted(index);
    });
  }
}

void TransitionController::OnStateEnter(IEntryPoint* entryPoint) {
  // Set before any binder starts, since one without a transition reports completion from inside
  // its start call and BinderCompleted would otherwise ignore it.
  m_active = true;
  if (m_binders.empty()) {
    StateBinding()->RequestExit(m_finished.get());
    return;
  }
  for (BindersState& state : m_binders) {
    if (state.Binder == nullptr) throw Zr::Exception("binder.Binder == null");
    // Rejects a binder whose component has been destroyed since OnInitialize. A binder that is not
    // a Component has no target and skips this test.
    if (state.Object.Target() != nullptr && !state.Object.Get()) throw Zr::Exception("binder == null");
    state.AnimationFinished = false;
    if (entryPoint == m_in.get())
      state.Binder->StartInTransition();
    else if (entryPoint == m_out.get())
      state.Binder->StartOutTransition();
    if (!m_active) return;  // a binder that completed at once finished the controller
  }
}

// Completions that arrive after leaving are ignored by the m_active test in BinderCompleted.
void TransitionController::OnStateExit(IExitPoint*) { m_active = false; }

void TransitionController::BinderCompleted(std::size_t index) {
  if (!m_active || index >= m_binders.size()) return;
  m_binders[index].AnimationFinished = true;
  for (const BindersState& state : m_binders)
    if (!state.AnimationFinished) return;
  // Cleared before the exit is requested, so another completion cannot request it a second time.
  m_active = false;
  StateBinding()->RequestExit(m_finished.get());
}

void TransitionController::Reflect(Zr::ClassBuilder<TransitionController>& c) {
  c.Name("ZibbleRaiders.HSM.TransitionController")
      .Base<Kelvora::HSM::StateHandlers::HSMScriptableStateWithData>()
      .Constructor<>()
      .Point<&TransitionController::m_in>("m_in", Points::StateInPoint, {"InTransition"})
      .Point<&TransitionController::m_out>("m_out", Points::StateInPoint, {"OutTransition"})
      .Point<&TransitionController::m_finished>("m_finished", Points::StateOutPoint, {"Finished"});
}

}  // namespace ZibbleRaiders::HSM
