// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/Tutorial/TutorialManager.h"

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Shared/Guid.h>
#include <ZibbleRaiders/Match/SimulationGame.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/Services/Platform/Attribution.h>
#include <Zr/Services/Platform/CloudServices.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::Tutorial {

namespace DI = Kelvora::DependencyInjection;
namespace Sim = ZibbleRaiders::Simulation;
using DI::Abstractions::IServiceProvider;
using Managers::EventManager;
using Utils::PreferencesHelper;

namespace {

// The service when the chain registers it, else null (tests and desktop builds leave some out).
template <class T>
std::shared_ptr<T> Optional(IServiceProvider& provider) {
  // The provider's type list is searched first and Resolve is called on a match, so a service that
  // is not registered gives null instead of a failed resolve.
  for (Zr::TypeId type : provider.Services())
    if (type == Zr::TypeOf<T>()) return provider.Resolve<T>();
  return nullptr;
}

using DestroyedHandler =
    Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterDestroyed>::Handler;

// Registers a step whose constructor takes the manager and the shell's services, then `Extra...`.
template <class Step, class... Extra>
void AddStep(DI::Abstractions::IServiceCollection& s, std::shared_ptr<ITutorialManager> manager,
             TutorialStepServices services) {
  // Manager and services are copied into the factory, which may run after AddStep has returned.
  // The Extra types become resolved arguments in the order given, so they must match the step's
  // constructor: ShootBuggyState gets manager, services, the utility action, then the cancel
  // action.
  s.AddSingleton<Step>([manager, services](IServiceProvider& p) {
    return std::make_shared<Step>(manager, services, p.Resolve<Extra>()...);
  });
}

}  // namespace

// These strings reach the crash reporter's TutorialPhase key and the onboarding analytics, so
// renaming one changes the reported data. The switch has no default; a value outside the enum
// falls through to "Unknown".
const char* ToString(TutorialState state) {
  switch (state) {
    case TutorialState::None:
      return "None";
    case TutorialState::Initial:
      return "Initial";
    case TutorialState::LookAround:
      return "LookAround";
    case TutorialState::MovementPad:
      return "MovementPad";
    case TutorialState::Jump:
      return "Jump";
    case TutorialState::Dive:
      return "Dive";
    case TutorialState::Grab:
      return "Grab";
    case TutorialState::Kick:
      return "Kick";
    case TutorialState::Shoot:
      return "Shoot";
    case TutorialState::ShootBuggy:
      return "ShootBuggy";
    case TutorialState::EnterVehicle:
      return "EnterVehicle";
    case TutorialState::CapturePoint:
      return "CapturePoint";
    case TutorialState::Victory:
      return "Victory";
    case TutorialState::PracticeMatch:
      return "PracticeMatch";
    case TutorialState::FirstTimeMenuLoad:
      return "FirstTimeMenuLoad";
  }
  return "Unknown";
}

// Setting the value it already has is silent, so listeners hear real changes only. The field is
// stored before the call goes out.
void TutorialObjective::SetCompleted(bool completed) {
  if (completed == m_isCompleted) return;
  m_isCompleted = completed;
  m_onStateChanged.Invoke(m_id, completed);
}

// One SimulationGame is made here and handed to each session that StartSimGame starts. The
// analytics manager may be null, because SendTutorialAnalyticsEvent tests for it; the provider and
// the item service may not.
TutorialManager::TutorialManager(std::shared_ptr<IServiceProvider> serviceProvider,
                                 std::shared_ptr<Managers::AnalyticsManager> analyticsManager,
                                 std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
                                 TutorialManagerOptions options)
    : m_serviceProvider(std::move(serviceProvider)),
      m_analyticsManager(std::move(analyticsManager)),
      m_itemService(std::move(itemService)),
      m_options(std::move(options)),
      m_game(std::make_shared<Managers::SimulationGame>()) {
  // The members are tested rather than the parameters, which have been moved from by now and would
  // read as null.
  if (!m_serviceProvider) throw Zr::ArgumentNullException("serviceProvider");
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
}

// A live m_scope means that StartTutorial registered the handler and nothing has removed it yet.
// The handler is bound to this object, so it has to go before the object does.
TutorialManager::~TutorialManager() {
  if (m_scope) {
    EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
        DestroyedHandler::Bind<&TutorialManager::OnLocalCharacterDestroyed>(this));
    m_scope->Dispose();
  }
}

// A clock given in the options replaces the system clock, which lets a caller control the step
// durations reported to analytics.
std::chrono::system_clock::time_point TutorialManager::Now() const {
  return m_options.Now ? m_options.Now() : std::chrono::system_clock::now();
}

IServiceProvider* TutorialManager::Scope() const { return m_scope.get(); }

bool TutorialManager::IsCompleted() const { return Extensions::IsTutorialCompleted(*m_itemService); }

// The argument is ignored: the call can record completion but not take it back, and it writes
// nothing when completion is already stored.
void TutorialManager::SetIsCompleted(bool) {
  if (!IsCompleted()) Extensions::SaveTutorialCompletion(*m_itemService);
}

// The routine runner and the gameplay manager are resolved directly, while the engine and the
// interface audio may come back null, so a step has to test those two before use.
TutorialStepServices TutorialManager::StepServices() const {
  TutorialStepServices s;
  s.RoutineRunner = m_serviceProvider->Resolve<IRoutineRunner>();
  s.GameplayManager = m_serviceProvider->Resolve<IGameplayManager>();
  s.Engine = Optional<DI::IEngine>(*m_serviceProvider);
  s.UIAudio = Optional<UI::IUIAudio>(*m_serviceProvider);
  s.World = m_options.World;
  return s;
}

// Starts a local one-player session and the routine that steps it. Configuration and content are
// checked before the old session is shut down, so a start that throws on either leaves a running
// session untouched.
Simkit::SessionRunner* TutorialManager::StartSimGame() {
  auto app = Settings::AppConfig::Instance();
  if (!app) throw Zr::InvalidOperationException("No app configuration");
  // The simulation takes its content as checked: a fault found here ends the start, never a tick.
  try {
    Sim::ValidateMatchContent(Settings::SimulationAssets::Database(), app->TutorialConfig);
  } catch (const std::exception& e) {
    const std::string text = std::string("The match content is faulty: ") + e.what();
    CrashCloud::CrashCloudCrashReporter::Log(text);
    throw Zr::InvalidOperationException(text);
  }
  Simkit::SessionStartArgs args;
  args.Game = m_game;
  args.Assets = &Settings::SimulationAssets::Database();
  // The session gets its own constant copy of the tutorial configuration; SpawnCharacter reads the
  // forced class, weapon and utility back through the session.
  args.RuntimeConfig = std::make_shared<const Sim::RuntimeConfig>(app->TutorialConfig);
  args.Config = app->DeterministicConfig;
  args.ClientId = Items::Shared::Guid::NewGuid().ToString();
  // Interpolatable states disabled, as in matches.
  args.GameFlags = 4;
  args.DeltaTime = Simkit::DeltaTimeType::EngineDeltaTime;
  // Without a clock in the options, the steady clock is used, which never runs backwards when the
  // system time is changed.
  args.EngineClockMicros = m_options.EngineClockMicros ? m_options.EngineClockMicros : [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  args.Mode = Simkit::SessionMode::Local;
  args.PlayerCount = 1;
  // The lambda takes its own pointer and configuration copy because args is moved into Start
  // below. The database is captured by address, so it has to outlive the lambda.
  const Simkit::AssetDB* assets = args.Assets;
  const Sim::RuntimeConfig runtime = app->TutorialConfig;
  args.RegisterSystems = [assets, runtime](Simkit::SystemFactory& f) {
    Managers::SimulationGame::RegisterKitSystems(f, *assets, runtime);
  };
  Zr::LogInfo("Starting tutorial");
  CrashCloud::CrashCloudCrashReporter::Log("Starting tutorial");
  // The old routine must stop before m_session is replaced. TickSession reads the member on each
  // frame, so an old routine left alive would step the new session too, giving two updates per
  // frame.
  ShutDownSessions();
  m_session = Simkit::SessionRunner::Start(std::move(args));
  // Stepped once per rendered frame, like the match session, until it ends.
  m_sessionTick = m_serviceProvider->Resolve<IRoutineRunner>()->StartRoutine(TickSession());
  // The manager keeps the session in m_session; the plain pointer returned here must not be kept
  // past Stop or the next start.
  return m_session.get();
}

Zr::Engine::Routine TutorialManager::TickSession() {
  // The wait comes first, so the first update falls on the frame after the start. The session is
  // tested after the wait because it may have been shut down or reset in the meantime, which ends
  // the routine.
  for (;;) {
    co_await Zr::Engine::NextFrame{};
    if (!m_session || !m_session->IsRunning()) co_return;
    m_session->Update();
  }
}

void TutorialManager::ShutDownSessions() {
  // The handle is cleared after the stop and the session is shut down only while running, so this
  // method can be called repeatedly or before any start.
  if (m_sessionTick.IsValid()) m_serviceProvider->Resolve<IRoutineRunner>()->StopRoutine(m_sessionTick);
  m_sessionTick = {};
  // The frames stay readable until the next start: the views let go of them at the state's end.
  if (m_session && m_session->IsRunning()) m_session->Shutdown(Simkit::ShutdownCause::Ok);
}

// Tears everything down without recording completion, sending analytics or raising the completed
// event, unlike EndTutorial. The machine stops before the scope is disposed, because its steps
// come from that scope. The session is released here as well.
void TutorialManager::Stop() {
  if (m_tutorialStateMachine) m_tutorialStateMachine->Stop();
  m_tutorialStateMachine.reset();
  ShutDownSessions();
  m_session.reset();
  if (m_scope) {
    EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
        DestroyedHandler::Bind<&TutorialManager::OnLocalCharacterDestroyed>(this));
    m_scope->Dispose();
    m_scope.reset();
  }
}

void TutorialManager::StartTutorial() {
  // A second start while one runs would build a second machine beside the first.
  if (m_scope) {
    Zr::LogWarning("The tutorial is already running");
    return;
  }
  EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(
      DestroyedHandler::Bind<&TutorialManager::OnLocalCharacterDestroyed>(this));
  // The steps reach the manager through a non-owning pointer: the root owns it.
  std::shared_ptr<ITutorialManager> self(std::shared_ptr<ITutorialManager>(), this);
  // Gathered once, then copied into the factory of each step, so the steps share the same service
  // instances.
  const TutorialStepServices services = StepServices();
  m_scope = m_serviceProvider->CreateScope([self, services](DI::Abstractions::IServiceCollection& s) {
    // The factory runs on resolution, so it can name steps that are registered further down.
    // Resolving the machine therefore builds all twelve steps. The arguments go by position, and
    // here Kick follows ShootBuggy, unlike in the registrations below.
    s.AddSingleton<ITutorialStateMachine, TutorialStateMachine>([](IServiceProvider& p) {
      return std::make_shared<TutorialStateMachine>(
          p.Resolve<IRoutineRunner>(), p.Resolve<InitialState>(), p.Resolve<LookAroundState>(),
          p.Resolve<MoveAroundState>(), p.Resolve<JumpState>(), p.Resolve<DiveState>(),
          p.Resolve<GrabState>(), p.Resolve<ShootState>(), p.Resolve<ShootBuggyState>(),
          p.Resolve<KickState>(), p.Resolve<EnterVehicleState>(), p.Resolve<CapturePointState>(),
          p.Resolve<VictoryState>());
    });
    AddStep<InitialState>(s, self, services);
    AddStep<LookAroundState, IA::ILookAction, IA::IMoveAction, IA::IOpenPauseMenuAction,
            Kelvora::Engine::Input::Abstractions::IInputSystem>(s, self, services);
    AddStep<MoveAroundState, IA::IMoveAction>(s, self, services);
    AddStep<JumpState, IA::IJumpAction>(s, self, services);
    AddStep<DiveState, IA::IJumpAction>(s, self, services);
    AddStep<GrabState, IA::IInteractAction>(s, self, services);
    AddStep<KickState, IA::IKickAction>(s, self, services);
    AddStep<ShootState, IA::IShootAction>(s, self, services);
    AddStep<ShootBuggyState, IA::IUtilityAction, IA::ICancelAction>(s, self, services);
    AddStep<EnterVehicleState, IA::IInteractAction>(s, self, services);
    AddStep<CapturePointState>(s, self, services);
    AddStep<VictoryState>(s, self, services);
  });
  // The machine must be stored before the switch, since SwitchState throws while the member is
  // null.
  m_tutorialStateMachine = m_scope->Resolve<ITutorialStateMachine>();
  SwitchState(TutorialState::Initial);
  // The stored flag limits the begin event to one report per set of preferences. It is set even
  // when neither service is registered, so a later run with them does not send the event.
  if (PreferencesHelper::GetInt(ThirdPartyTutorialBeginSentkey, 0) == 0) {
    if (auto cloud = Optional<Zr::Services::ICloudServices>(*m_serviceProvider))
      cloud->LogEvent("tutorial_begin");
    PreferencesHelper::SetInt(ThirdPartyTutorialBeginSentkey, 1);
    if (auto attribution = Optional<Zr::Services::IAttributionService>(*m_serviceProvider))
      attribution->LogEvent("tutorial_begin");
  }
}

// The order matters: "Complete" goes out while the machine still holds the old step and the old
// switch time still stands. A step entered at 10:00:00 and left at 10:00:42 is thus reported under
// its own name with 42 seconds. The first switch leaves None and reports nothing.
void TutorialManager::SwitchState(TutorialState state) {
  if (!m_tutorialStateMachine) throw Zr::InvalidOperationException("The tutorial is not running");
  if (m_tutorialStateMachine->CurrentState() != TutorialState::None) SendTutorialAnalyticsEvent("Complete");
  m_lastStateSwitchTime = Now();
  CrashCloud::CrashCloudCrashReporter::SetCustomKey("TutorialPhase", ToString(state));
  // Listeners are told before the machine moves, so one that asks for the current state here still
  // gets the old step; the new one is in the argument.
  StateSwitched().Invoke(state);
  m_tutorialStateMachine->SwitchState(state);
}

// The delegate is a function-local static, built on first use and shared by all managers.
// Subscriptions therefore survive a manager, and a subscriber has to remove itself before it goes.
Zr::MulticastDelegate<void(TutorialState)>& TutorialManager::StateSwitched() {
  static Zr::MulticastDelegate<void(TutorialState)> switched;
  return switched;
}

// Prefers the gameplay manager's session and falls back to the one started here. With no session,
// or a session without configuration, nothing is sent.
void TutorialManager::SpawnCharacter() {
  Simkit::SessionRunner* game = m_serviceProvider->Resolve<IGameplayManager>()->Game();
  if (game == nullptr) game = m_session.get();
  // The cast is unchecked: it relies on the session having been started with a Sim::RuntimeConfig,
  // as StartSimGame does.
  const auto* config =
      game != nullptr ? static_cast<const Sim::RuntimeConfig*>(game->RuntimeConfig()) : nullptr;
  if (config == nullptr) return;
  for (int32_t slot : game->LocalPlayers()) {
    Sim::RequestSpawnCommand command;
    command.ClassConfig = config->ForcedClass;
    command.Weapon = config->ForcedWeapon;
    command.Utility = config->ForcedUtility;
    game->SendCommand(slot, command);
  }
}

// Each local death asks for a new spawn with the same forced loadout. The handler is registered in
// StartTutorial and removed when the tutorial ends.
void TutorialManager::OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed&) { SpawnCharacter(); }

void TutorialManager::EndTutorial(bool skip) {
  // Must run while the machine exists and before completion is saved, because
  // SendTutorialAnalyticsEvent reports steps only under both conditions.
  if (skip && !IsCompleted() && m_tutorialStateMachine) SendTutorialAnalyticsEvent("Skipped");
  EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
      DestroyedHandler::Bind<&TutorialManager::OnLocalCharacterDestroyed>(this));
  if (m_tutorialStateMachine) m_tutorialStateMachine->Stop();
  m_tutorialStateMachine.reset();
  // The scope is moved to a local first, so m_scope is already empty while Dispose runs and the
  // manager no longer counts as running.
  if (auto scope = std::move(m_scope)) scope->Dispose();
  // The session is shut down, but m_session is kept, unlike in Stop.
  ShutDownSessions();
  SetIsCompleted(true);
  // Sent last, so handlers find the machine gone, the session stopped and completion saved.
  EventManager::Send(EventTutorialCompleted::Create(skip));
}

// Without a localization service the key itself becomes the text. The manager's handler is
// attached after construction, so an objective created as done is not reported as a change;
// ChangeObjectives detaches the handler when the list is replaced.
std::shared_ptr<ITutorialObjective> TutorialManager::CreateObjective(const std::string& id,
                                                                     const std::string& localizationKey,
                                                                     bool isDone) {
  std::string text = localizationKey;
  if (auto localization = Optional<Zr::Engine::Localization>(*m_serviceProvider))
    text = localization->GetLocalizedString(LocalizationTable, localizationKey);
  auto objective = std::make_shared<TutorialObjective>(id, std::move(text), isDone);
  objective->AddOnStateChanged(
      ITutorialObjective::StateChanged::Bind<&TutorialManager::OnObjectiveStateChanged>(this));
  return objective;
}

void TutorialManager::ChangeObjectives(const Objectives& objectives) {
  for (const auto& o : m_objectives)
    if (o)
      o->RemoveOnStateChanged(
          ITutorialObjective::StateChanged::Bind<&TutorialManager::OnObjectiveStateChanged>(this));
  // The new list is stored before the event goes out, because a view that reacts to the event
  // reads the objectives back from the manager.
  m_objectives = objectives;
  EventManager::Send(EventTutorialObjectiveUpdated::Create());
  std::vector<std::string> ids;
  for (const auto& o : m_objectives)
    if (o) ids.push_back(o->Id());
  ObjectivesShown().Invoke(ids);
}

Zr::MulticastDelegate<void(const std::vector<std::string>&)>& TutorialManager::ObjectivesShown() {
  static Zr::MulticastDelegate<void(const std::vector<std::string>&)> shown;
  return shown;
}

// The objective's id serves as the analytics event name. It is sent for a change in either
// direction; only the delegate carries the completed value.
void TutorialManager::OnObjectiveStateChanged(const std::string& id, bool completed) {
  SendTutorialAnalyticsEvent(id);
  ObjectiveChanged().Invoke(id, completed);
}

Zr::MulticastDelegate<void(const std::string&, bool)>& TutorialManager::ObjectiveChanged() {
  static Zr::MulticastDelegate<void(const std::string&, bool)> changed;
  return changed;
}

// Takes one of two paths. Once completion is saved, any call sends the one-time
// "tutorial_complete" to the platform services and the given name is dropped; before that, the
// name is reported as progress within the current step.
void TutorialManager::SendTutorialAnalyticsEvent(const std::string& name) {
  if (IsCompleted()) {
    if (PreferencesHelper::GetInt(ThirdPartyTutorialCompleteSentkey, 0) == 0) {
      if (auto cloud = Optional<Zr::Services::ICloudServices>(*m_serviceProvider))
        cloud->LogEvent("tutorial_complete");
      PreferencesHelper::SetInt(ThirdPartyTutorialCompleteSentkey, 1);
      if (auto attribution = Optional<Zr::Services::IAttributionService>(*m_serviceProvider))
        attribution->LogEvent("tutorial_complete");
    }
    return;
  }
  if (!m_analyticsManager || !m_tutorialStateMachine) return;
  // The cast cuts off the fraction, so 42.9 seconds in a step are reported as 42.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Now() - m_lastStateSwitchTime).count();
  const TutorialState state = m_tutorialStateMachine->CurrentState();
  m_analyticsManager->OnboardingProgress(ToString(state), static_cast<int32_t>(state), name,
                                         static_cast<int32_t>(seconds));
}

void TutorialManager::ShowTextPrompt(const std::string& message) {
  EventManager::Send(EventShowTutorialPrompt::Create(message));
}
void TutorialManager::HideTextPrompt() { EventManager::Send(EventHideTutorialPrompt::Create()); }
// The overlay carries a callback for its OK button, while the prompt above carries text alone.
void TutorialManager::ShowTextOverlay(const std::string& message, std::function<void()> callback) {
  EventManager::Send(EventShowTutorialOverlay::Create(message, std::move(callback)));
}
void TutorialManager::ShowVictoryScreen() { EventManager::Send(EventShowTutorialVictoryScreen::Create()); }
void TutorialManager::ShowSwipeGraphic() { EventManager::Send(EventShowTutorialSwipeGraphic::Create()); }
void TutorialManager::HideSwipeGraphic() { EventManager::Send(EventHideTutorialSwipeGraphic::Create()); }
void TutorialManager::ShowShootGraphic() { EventManager::Send(EventShowTutorialShootGraphic::Create()); }
void TutorialManager::HideShootGraphic() { EventManager::Send(EventHideTutorialShootGraphic::Create()); }
// Showing and hiding share one event and differ in its flag; a HudActivator of the same type
// applies the flag to its target.
void TutorialManager::ShowHudIndicator(IndicatorType type) {
  EventManager::Send(EventActivateIndicator::Create(type, true));
}
void TutorialManager::HideHudIndicator(IndicatorType type) {
  EventManager::Send(EventActivateIndicator::Create(type, false));
}

void TutorialManager::Reflect(Zr::ClassBuilder<TutorialManager>& c) {
  c.Name("ZibbleRaiders.Tutorial.TutorialManager").Base<ITutorialManager>().NoConstructor();
}

}  // namespace ZibbleRaiders::Tutorial
