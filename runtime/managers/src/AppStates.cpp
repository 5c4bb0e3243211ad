/*
 * Carries each app screen from loading to teardown. The load routines run as coroutines over
 * several frames: the base brings in the screen root and its state-machine runner, while the match
 * and tutorial states also create a set-up object and hand it to the gameplay manager. StateStart
 * and StateEnd then bracket the live period, calling the derived hook first and the runner second.
 * Handles, references and the initialized flag record how far loading got, so the end path undoes
 * what was actually done. UILoadRoutine has to finish before StateStart, or no runner is started.
 */
#include "ZibbleRaiders/Managers/AppManager.h"

#include <fmt/format.h>

#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Match/IServerManager.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"

namespace ZibbleRaiders::Managers {

namespace {
// Loads a template by address a frame at a time.
Zr::Engine::Routine LoadTemplate(Zr::Engine::World& world, const std::string& address,
                                 Zr::Engine::AssetHandle<Zr::Engine::Template>& handle) {
  // The parameters are references held across suspensions, so the caller's objects must outlive
  // the routine; both callers pass their own members and await at once. Writing into the caller's
  // handle keeps the template loaded after this routine returns, until OnStateEnd releases it.
  handle = world.Assets().LoadAsync<Zr::Engine::Template>(address);
  while (!handle.IsDone()) co_await Zr::Engine::NextFrame{};
  if (!handle.Succeeded())
    throw Zr::InvalidOperationException(fmt::format("Failed to load '{0}': {1}", address, handle.Error()));
}

// Turns a missing component into an exception that names the object, so Init is never given a null
// set-up.
IGameplaySystemSetup* SetupOf(Zr::Engine::GameObject& object) {
  auto* setup = object.GetComponent<IGameplaySystemSetup>();
  if (setup == nullptr)
    throw Zr::InvalidOperationException(fmt::format("'{0}' has no match set-up", object.Name()));
  return setup;
}
}  // namespace

// --- base --------------------------------------------------------------------------------------

Zr::Engine::Routine AppStateBase::LoadAssetsBeforeSceneLoading() { co_return; }
Zr::Engine::Routine AppStateBase::LoadAssetsAfterSceneLoading() { co_return; }

Zr::Engine::Routine AppStateBase::UILoadRoutine() {
  m_uiRootHandle = GetWorld().Assets().LoadAsync<Zr::Engine::Template>(m_uiRootTemplate);
  while (!m_uiRootHandle.IsDone()) co_await Zr::Engine::NextFrame{};
  if (!m_uiRootHandle.Succeeded())
    throw Zr::AssertionFailedException("AppState's asyncronous UI loading did not succeed!");
  // With no UI manager the parent is null and the screen root is created without one.
  Zr::Engine::Transform* parent = m_uiManager != nullptr ? m_uiManager->UIRootTransform() : nullptr;
  Zr::Engine::GameObject& root = m_engine->Instantiate(*m_uiRootHandle.Result(), parent);
  auto* runner = root.GetComponent<HSM::ZibbleRaidersHSMRunner>();
  if (runner == nullptr) {
    // StateEnd finds the screen through m_hsmRunner, which is still unset here, so this object has
    // to be destroyed now or nothing would remove it.
    GetWorld().Destroy(root);
    throw Zr::InvalidOperationException(
        fmt::format("The screen root '{0}' has no state-machine runner", m_uiRootTemplate));
  }
  // Stored before OnAwake runs, so that StateEnd can still find and destroy the screen if waking
  // throws. The graph itself is loaded later, by OnStart.
  m_hsmRunner = runner;
  runner->OnAwake();
}

// The hook comes first so that a derived state has, for example, initialized its camera before the
// root UI state is entered.
void AppStateBase::StateStart() {
  OnStateStart();
  if (auto* runner = m_hsmRunner.Get()) runner->OnStart();
}

// Teardown runs from the inside out: the derived hook while the screen still exists, then the root
// state's exit, then its object, and the template handle only once the instance made from it is on
// its way out. A state whose UI never loaded skips the runner part.
void AppStateBase::StateEnd() {
  OnStateEnd();
  if (auto* runner = m_hsmRunner.Get()) {
    runner->ExitRootState();
    GetWorld().Destroy(runner->GetGameObject());
  }
  m_hsmRunner = Zr::Engine::Ref<HSM::ZibbleRaidersHSMRunner>();
  m_uiRootHandle.Release();
  // Happens at the end of every state, menu included, and not just after a match.
  Settings::SimulationAssets::UnloadGlobalAssets();
}

void AppStateBase::Reflect(Zr::ClassBuilder<AppStateBase>& c) {
  c.Name("ZibbleRaiders.Managers.AppStateBase")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Abstract()
      .NoConstructor()
      .Field<&AppStateBase::m_uiRootTemplate>("m_uiRootTemplate")
      .Inject<&AppStateBase::m_services>("m_services")
      .Inject<&AppStateBase::m_engine>("m_engine");
}

void AppStateLanding::Reflect(Zr::ClassBuilder<AppStateLanding>& c) {
  c.Name("ZibbleRaiders.Managers.AppStateLanding").Base<AppStateBase>().Constructor<>();
}

// --- menu --------------------------------------------------------------------------------------

Zr::Engine::Routine AppStateMenu::LoadAssetsBeforeSceneLoading() {
  // Runs before the scene load begins. Nothing here suspends; the co_return is what makes the
  // function a coroutine.
  m_services->Resolve<Settings::INewItemSettings>()->InitItems();
  co_return;
}

void AppStateMenu::Reflect(Zr::ClassBuilder<AppStateMenu>& c) {
  c.Name("ZibbleRaiders.Managers.AppStateMenu").Base<AppStateBase>().Constructor<>();
}

// --- gameplay ------------------------------------------------------------------------------------

Zr::Engine::Routine AppStateGameplay::LoadAssetsAfterSceneLoading() {
  // Requested ahead of the slow load. OnStateEnd withdraws it without looking at the flag, so a
  // load that failed midway is covered too.
  m_services->Resolve<IAppManagerServices>()->KeepScreenAwake(true);
  auto server = m_services->Resolve<IServerManager>();
  auto gameplay = m_services->Resolve<IGameplayManager>();
  co_await LoadTemplate(GetWorld(), m_gameplaySystemSetupTemplate, m_setupHandle);
  Zr::Engine::GameObject& setup = m_engine->Instantiate(*m_setupHandle.Result());
  // Kept before SetupOf and Init, either of which may throw, so OnStateEnd can still destroy the
  // object. The flag below is set only after Init returns, which keeps Destroy from being called
  // for an Init that failed.
  m_gameplaySystemSetup = setup;
  gameplay->Init(SetupOf(setup));
  m_gameplayManagerInitialized = true;
  Simkit::SessionRunner* runner = server->StartSimGame();
  // Any one of four things ends the wait: no runner, a game present, a runner that has stopped, or
  // a game reported as started. A session that dies while loading therefore cannot hold the screen
  // forever, but finishing this routine does not prove that a game exists.
  while (runner != nullptr && gameplay->Game() == nullptr && runner->IsRunning() && !runner->IsGameStarted())
    co_await Zr::Engine::NextFrame{};
}

void AppStateGameplay::OnStateStart() {
  if (!m_gameplayManagerInitialized) {
    Zr::LogError("Gameplay manager was not initialized!");
    // Leaves only this hook; StateStart still goes on to start the UI runner.
    return;
  }
  if (IGameplayCamera* camera = m_services->Resolve<IGameplayManager>()->GameplayCamera())
    camera->InitScene();
}

void AppStateGameplay::OnStateEnd() {
  m_services->Resolve<IAppManagerServices>()->KeepScreenAwake(false);
  // Pairs Destroy with a completed Init, and clearing the flag stops a second end from destroying
  // twice.
  if (m_gameplayManagerInitialized) {
    m_services->Resolve<IGameplayManager>()->Destroy();
    m_gameplayManagerInitialized = false;
  }
  // The manager was initialized with a component of this object, so the object goes after the
  // manager's Destroy, and the template handle last.
  if (auto* setup = m_gameplaySystemSetup.Get()) GetWorld().Destroy(*setup);
  m_gameplaySystemSetup = Zr::Engine::Ref<Zr::Engine::GameObject>();
  m_setupHandle.Release();
}

void AppStateGameplay::Reflect(Zr::ClassBuilder<AppStateGameplay>& c) {
  c.Name("ZibbleRaiders.Managers.AppStateGameplay")
      .Base<AppStateBase>()
      .Constructor<>()
      .Field<&AppStateGameplay::m_gameplaySystemSetupTemplate>("m_gameplaySystemSetupTemplate");
}

// --- tutorial ------------------------------------------------------------------------------------

Zr::Engine::Routine AppStateTutorial::LoadAssetsAfterSceneLoading() {
  m_services->Resolve<IAppManagerServices>()->KeepScreenAwake(true);
  auto gameplay = m_services->Resolve<IGameplayManager>();
  co_await LoadTemplate(GetWorld(), m_gameplaySystemSetupTemplate, m_setupHandle);
  // Not kept: the next scene load removes it.
  Zr::Engine::GameObject& setup = m_engine->Instantiate(*m_setupHandle.Result());
  gameplay->Init(SetupOf(setup));
  m_gameplayManagerInitialized = true;
  // Needs the Init above to have run. Unlike the match state, this one does not wait for the game
  // to appear before loading counts as done.
  m_tutorialManager->StartSimGame();
}

void AppStateTutorial::OnStateStart() {
  if (!m_gameplayManagerInitialized) {
    Zr::LogError("Gameplay manager was not initialized!");
    return;
  }
  if (IGameplayCamera* camera = m_services->Resolve<IGameplayManager>()->GameplayCamera())
    camera->InitScene();
  // Reached only when Init succeeded, and after the camera has been prepared.
  m_tutorialManager->StartTutorial();
}

void AppStateTutorial::OnStateEnd() {
  m_services->Resolve<IAppManagerServices>()->KeepScreenAwake(false);
  if (m_gameplayManagerInitialized) {
    m_services->Resolve<IGameplayManager>()->Destroy();
    m_gameplayManagerInitialized = false;
  }
  m_setupHandle.Release();
}

void AppStateTutorial::Reflect(Zr::ClassBuilder<AppStateTutorial>& c) {
  c.Name("ZibbleRaiders.Managers.AppStateTutorial")
      .Base<AppStateBase>()
      .Constructor<>()
      .Field<&AppStateTutorial::m_gameplaySystemSetupTemplate>("m_gameplaySystemSetupTemplate")
      .Inject<&AppStateTutorial::m_tutorialManager>("m_tutorialManager");
}

}  // namespace ZibbleRaiders::Managers
