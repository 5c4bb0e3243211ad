/*
 * Takes one shell object through start-up and then through app-state changes, both as coroutines
 * that go on from frame to frame. Start-up builds the service provider early, because settings,
 * identity and the later steps resolve from it, and ends by asking for a state or joining the
 * practice match. A change takes down the current state, loads the next one's template and scene
 * behind a loading screen and then starts it. One flag keeps changes from overlapping, and a
 * change that fails is undone and redirected to another state. The composition root has to be set
 * before the shell awakes, since Awake copies it once.
 */
#include "ZibbleRaiders/Managers/AppManager.h"

#include <fmt/format.h>

#include <Engine/DeviceInfo.h>
#include <Engine/Log.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>

#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Match/IServerManager.h"
#include "ZibbleRaiders/Match/InputManager.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"

namespace ZibbleRaiders::Managers {

namespace Id = Kelvora::Identity::Client::Abstractions;
using UI::LoadingScreen::LoadingScreen;
using Utils::PreferencesHelper;

namespace {
// Does not own the shell; the world does. Awake sets it, and OnDestroy or the destructor clears
// it.
AppManager* g_instance = nullptr;
// A function-local static is made on first use, so the services can be set at any point before the
// start scene. Awake copies the pointer and leaves it here, so a later shell finds it again.
std::shared_ptr<IAppManagerServices>& PendingServices() {
  static std::shared_ptr<IAppManagerServices> services;
  return services;
}
// How long start-up waits for the country before it goes on without one. The lookup ends on its
// own request time-out; this only guards against an answer that never comes.
constexpr double CountryWaitSeconds = 10.0;

const char* Reachability(Zr::Engine::NetworkReachability r) {
  switch (r) {
    case Zr::Engine::NetworkReachability::NotReachable:
      return "NotReachable";
    case Zr::Engine::NetworkReachability::ReachableViaCarrierDataNetwork:
      return "CarrierData";
    case Zr::Engine::NetworkReachability::ReachableViaLocalAreaNetwork:
      return "WiFi";
  }
  return "Unknown";
}

// Start-up waits in WaitForIdentity until one of these three is reported; any other status keeps
// it waiting. The last two end the wait without a player and lead to the landing.
bool EndsIdentityWait(Id::Status s) {
  return s == Id::Status::SignedIn || s == Id::Status::SignedOut || s == Id::Status::UnableToConnect;
}

}  // namespace

// --- app state names ---------------------------------------------------------------------------

const char* ToString(AppState state) {
  switch (state) {
    case AppState::Start:
      return "Start";
    case AppState::Landing:
      return "Landing";
    case AppState::Menu:
      return "Menu";
    case AppState::Gameplay:
      return "Gameplay";
    case AppState::Tutorial:
      return "Tutorial";
  }
  return "Unknown";
}

// The names come from ToString, so a new state needs an entry there and in the list below. "MENU"
// and "menu" both give Menu, while "Unknown" gives nothing, which ChangeStateRoutine uses to
// recognise a value that is no state.
std::optional<AppState> ParseAppState(std::string_view name) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string wanted = lower(name);
  for (AppState s :
       {AppState::Start, AppState::Landing, AppState::Menu, AppState::Gameplay, AppState::Tutorial})
    if (lower(ToString(s)) == wanted) return s;
  return std::nullopt;
}

// --- shell -------------------------------------------------------------------------------------

AppManager* AppManager::Instance() { return g_instance; }

// Throws before BuildServices has run in start-up and once the shell is gone, so callers need a
// shell that has got that far.
std::shared_ptr<Kelvora::DependencyInjection::IEngine> AppManager::Engine() {
  if (g_instance == nullptr || !g_instance->m_services)
    throw Zr::InvalidOperationException("The shell has no services yet");
  return g_instance->m_services->Resolve<Kelvora::DependencyInjection::IEngine>();
}

IServiceProvider& AppManager::RootProvider() const {
  if (!m_services) throw Zr::InvalidOperationException("The shell has no services yet");
  return *m_services;
}

// Takes effect for shells that awake afterwards; one already running keeps the services it copied.
void AppManager::SetServices(std::shared_ptr<IAppManagerServices> services) {
  PendingServices() = std::move(services);
}

// A missing composition root goes unnoticed in Awake and throws at the first use, which is the
// first statement of StartupRoutine.
IAppManagerServices& AppManager::Services() {
  if (!m_appServices)
    throw Zr::InvalidOperationException("AppManager has no composition root (AppManager::SetServices)");
  return *m_appServices;
}

void AppManager::Awake() {
  if (g_instance != nullptr) {
    // A second shell never becomes active.
    GetWorld().Destroy(*this);
    return;
  }
  // Start, Update and OnDestroy all test this flag, so a refused second shell neither runs
  // start-up nor tears down anything of the first.
  m_active = true;
  g_instance = this;
  m_appServices = PendingServices();
  GetWorld().DontDestroyOnLoad(GetGameObject());
  m_systems.clear();
}

void AppManager::Start() {
  if (!m_active) return;
  StartRoutine(StartupRoutine());
}

AppManager::~AppManager() {
  // The comparison keeps a refused second shell from clearing the pointer to the first one.
  if (g_instance == this) g_instance = nullptr;
}

// The bar may already be gone; the step is logged and announced to listeners all the same.
void AppManager::SetStartupProgress(LoadingProgress progress) {
  if (auto* loading = m_initialLoading.Get()) loading->SetTargetProgress(progress);
  Zr::LogInfo(fmt::format("Start-up: {0}", UI::LoadingScreen::ToString(progress)));
  StartupStepReached.Invoke(progress);
}

Zr::Engine::Routine AppManager::StartupRoutine() {
  Services().SetCustomKey("InternetOnAppStart",
                          Reachability(Settings::EnginePlatform::Device().InternetReachability()));
  Services().WaitForLocalization();
  InitializeUIManagerAndLoadingScreen();
  // Gives the loading screen a frame before BuildServices, which runs in one go without yielding.
  co_await Zr::Engine::NextFrame{};

  SetStartupProgress(LoadingProgress::BuildServices);
  BuildServices();
  // An absent list skips the step altogether; a list that is present but empty still announces it
  // and creates nothing.
  if (m_sdkTemplates) {
    SetStartupProgress(LoadingProgress::InitializeSDKs);
    for (const std::string& address : *m_sdkTemplates) {
      GetWorld().Instantiate(*GetWorld().Assets().Load<Zr::Engine::Template>(address));
      co_await Zr::Engine::NextFrame{};
    }
  }
  SetStartupProgress(LoadingProgress::InitializeServices);
  InitializeServices();
  co_await Zr::Engine::NextFrame{};

  SetStartupProgress(LoadingProgress::InitializeSettings);
  InitializeSettings();
  co_await Zr::Engine::NextFrame{};

  Services().ResolveAnalytics();
  SetStartupProgress(LoadingProgress::InitializeAnalytics);
  co_await InitializeAnalytics();

  SetStartupProgress(LoadingProgress::InitializeEngineGamingServices);
  co_await InitializeEngineGamingServices();

  SetStartupProgress(LoadingProgress::WaitForIdentity);
  // Can come before sign-in because the access token is fetched through a getter when it is
  // needed, not read here.
  InitializeItemsService();
  co_await WaitForIdentity();

  m_isInitialized = true;
  const Id::Status status = m_services->Resolve<Id::IIdentityService>()->ServiceStatus();
  // WaitForIdentity returns on three statuses and two of them are handled here, so the code below
  // is for a signed-in player. If the item service then fails, that player goes to the landing as
  // well.
  if (status == Id::Status::SignedOut || status == Id::Status::UnableToConnect) {
    ChangeState(AppState::Landing);
    co_return;
  }
  SetStartupProgress(LoadingProgress::PostLogin);
  Services().InitializeItemService([this] { PostLogin(); },
                                   [this](int32_t, const std::string&) { ChangeState(AppState::Landing); });
}

void AppManager::InitializeUIManagerAndLoadingScreen() {
  m_uiManager = std::make_unique<UIManager>();
  m_uiManager->Init(GetWorld(), m_uiRoot);
  // No provider exists yet, so this screen is made without injection and without a map.
  LoadingScreen* loading = CreateLoadingScreen(m_loadingScreen, nullptr, 0);
  m_initialLoading = loading;
  loading->SetProgressSpeed(50);
  // The handle is kept so that the first state change can take over this screen together with the
  // routine that moves its bar.
  m_initialLoadingRoutine = StartRoutine(UpdateLoadingProgress(Zr::Engine::Ref<LoadingScreen>(loading)));
}

// Ends by itself once the screen is destroyed, since the reference then gives null. It holds a Ref
// and no raw pointer because the screen can go away between two frames.
Zr::Engine::Routine AppManager::UpdateLoadingProgress(Zr::Engine::Ref<LoadingScreen> screen) {
  for (;;) {
    LoadingScreen* s = screen.Get();
    if (s == nullptr) co_return;
    s->UpdateProgressStep();
    co_await Zr::Engine::NextFrame{};
  }
}

void AppManager::BuildServices() { m_services = Services().BuildServices(*this); }

void AppManager::InitializeServices() {
  Services().UseServices(*m_services);
  // The list order is the order of Init, UpdateAlways and Destroy. The cast leaves a null entry
  // for a service that is not an ISystem, so each loop over the list has to allow for null.
  m_systems.push_back(std::dynamic_pointer_cast<Systems::ISystem>(m_services->Resolve<IServerManager>()));
  m_systems.push_back(std::dynamic_pointer_cast<Systems::ISystem>(m_services->Resolve<IInputManager>()));
  m_systems.push_back(
      std::dynamic_pointer_cast<Systems::ISystem>(m_services->Resolve<Audio::IAudioPlayer>()));
  m_systems.push_back(std::dynamic_pointer_cast<Systems::ISystem>(m_services->Resolve<UI::IUIAudio>()));
  for (const auto& system : m_systems)
    if (system) system->Init();
}

void AppManager::InitializeSettings() {
  m_settings.push_back(m_services->Resolve<Settings::IGraphicsSettings>());
  m_settings.push_back(m_services->Resolve<Settings::IControlsSettings>());
  m_settings.push_back(m_services->Resolve<Settings::IAudioSettings>());
  m_settings.push_back(m_services->Resolve<Settings::IServerSettings>());
  m_settings.push_back(m_services->Resolve<Settings::INewItemSettings>());
  for (const auto& settings : m_settings) settings->Init();
  // Every category made so far: the groups' settings exist from their first use.
  Settings::GraphicsSettings::QualityLevel();
  Settings::AudioSettings::MasterVolume();
  Settings::ControlsSettings::AimSensitivity();
  Settings::DeveloperSettings::RenderingDebugger();
  Settings::ServerSettings::RegionCode();
  const std::vector<Settings::SettingCategory*> categories = Settings::SettingCategory::AllCategories();
  // Loading and applying are separate passes, so when the first category is applied all the others
  // already hold their loaded values.
  for (Settings::SettingCategory* category : categories) category->Load();
  for (Settings::SettingCategory* category : categories) category->Apply();
}

Zr::Engine::Routine AppManager::InitializeAnalytics() {
  m_country.clear();
  // The answer lands in state of its own: it can come after the wait below has given up and this
  // routine (or the shell) is gone.
  auto answer = std::make_shared<std::string>();
  Services().GetUserCountry(
      [answer](const std::string& country) {
        // An empty answer ends the wait all the same.
        *answer = country.empty() ? "Unknown" : country;
      },
      [answer](int32_t, const std::string&) { *answer = "Unknown"; });
  // Unscaled time keeps the limit real even when game time is slowed or paused. A wait begun at
  // 3.0 gives up on the first frame after 13.0.
  const double deadline = GetWorld().Time().UnscaledTime + CountryWaitSeconds;
  // Empty text means no answer yet, so every way out has to write something: a failed lookup, an
  // empty country and the time-out all give "Unknown".
  while (answer->empty()) {
    if (GetWorld().Time().UnscaledTime > deadline) {
      Zr::LogWarning("The country lookup did not answer in time; going on without a country");
      *answer = "Unknown";
      break;
    }
    co_await Zr::Engine::NextFrame{};
  }
  m_country = *answer;
  Services().InitializeAnalytics(m_country);
}

// A null operation counts as nothing to wait for. A fault is thrown on into StartupRoutine, which
// does not catch it, so the steps after this one do not run.
Zr::Engine::Routine AppManager::InitializeEngineGamingServices() {
  std::shared_ptr<const AsyncOperation> task = Services().InitializeGamingServices();
  while (task && !task->IsCompleted) co_await Zr::Engine::NextFrame{};
  if (task && task->IsFaulted) {
    if (task->Error) std::rethrow_exception(task->Error);
    throw Zr::Exception("The gaming services initialisation failed for an unknown reason");
  }
}

void AppManager::InitializeItemsService() {
  auto identity = m_services->Resolve<Id::IIdentityService>();
  const std::string catalogue = Settings::AppConfig::ReadResource("items").value_or(std::string());
  // The getter lives on inside the item service, so it holds the identity service weakly and does
  // not prolong its life. It reads the token on each call and gives empty text once the identity
  // service is gone.
  std::weak_ptr<Id::IIdentityService> weak = identity;
  Services().UseEngineItems(*m_services, catalogue, [weak]() -> std::string {
    auto id = weak.lock();
    return id ? id->GetAccessToken().RawToken() : std::string();
  });
}

Zr::Engine::Routine AppManager::WaitForIdentity() {
  auto identity = m_services->Resolve<Id::IIdentityService>();
  while (!EndsIdentityWait(identity->ServiceStatus())) co_await Zr::Engine::NextFrame{};
}

// An unfinished tutorial comes first, whatever the practice match says; the menu needs both
// completed. For the practice match no state is requested here, only the join through the server
// manager.
void AppManager::PostLogin() {
  Services().InitializeEnginePurchasing();
  Services().InitializeLocalNotifications();
  if (!Services().IsTutorialCompleted()) {
    ChangeState(AppState::Tutorial);
  } else if (Services().IsPracticeMatchCompleted()) {
    ChangeState(AppState::Menu);
  } else {
    m_services->Resolve<IServerManager>()->JoinPracticeMatch();
  }
}

void AppManager::Update() {
  if (!m_active) return;
  // The list is empty until InitializeServices fills it, so the first frames of start-up update
  // nothing. The cast skips null entries and systems that do not ask for updates.
  for (const auto& system : m_systems)
    if (auto* updatable = dynamic_cast<Systems::IAlwaysUpdatableSystem*>(system.get()))
      updatable->UpdateAlways();
}

// The state ends first, while systems, screen root and services still exist for its end hooks, and
// the provider is disposed last. The null checks cover a shell destroyed part-way through
// start-up.
void AppManager::OnDestroy() {
  if (!m_active) return;
  DestroyCurrentState();
  for (const auto& system : m_systems)
    if (system) system->Destroy();
  if (m_uiManager) m_uiManager->Destroy();
  if (m_services) m_services->Dispose();
  m_active = false;
  if (g_instance == this) g_instance = nullptr;
}

void AppManager::Reflect(Zr::ClassBuilder<AppManager>& c) {
  // Reflection knows only the members listed here, so a new authored field needs its own line; the
  // run-time members are left out on purpose of that.
  c.Name("ZibbleRaiders.Managers.AppManager")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&AppManager::m_sdkTemplates>("m_sdkTemplates")
      .Field<&AppManager::m_menuScene>("m_menuScene")
      .Field<&AppManager::m_loadingScreen>("m_loadingScreen")
      .Field<&AppManager::m_mapLoadingScreen>("m_mapLoadingScreen")
      .Field<&AppManager::m_uiRoot>("m_uiRoot")
      .Field<&AppManager::m_appsStateLandingTemplate>("m_appsStateLandingTemplate")
      .Field<&AppManager::m_appsStateGameplayTemplate>("m_appsStateGameplayTemplate")
      .Field<&AppManager::m_appsStateMenuTemplate>("m_appsStateMenuTemplate")
      .Field<&AppManager::m_appsStateTutorialTemplate>("m_appsStateTutorialTemplate")
      .Field<&AppManager::m_raritySettings>("m_raritySettings")
      .Field<&AppManager::m_itemTypeSettings>("m_itemTypeSettings")
      .Field<&AppManager::m_teamColorSettings>("m_teamColorSettings")
      .Field<&AppManager::m_dealConfiguration>("m_dealConfiguration");
}

// --- app-state switching -------------------------------------------------------------------------

void AppManager::ChangeState(AppState next) {
  // A refused change is dropped, not queued; the caller has to ask again.
  if (m_isChangingState) {
    Zr::LogError("Already changing state!");
    return;
  }
  // Set before the listeners run, so a listener that asks for another change is refused instead of
  // starting a second routine.
  m_isChangingState = true;
  StateChangeStarted.Invoke(next);
  // The steps begin by waiting a frame, so the crash keys and log line below are in place before
  // anything is destroyed or loaded.
  StartRoutine(ChangeStateRoutine(next));
  Services().SetCustomKey("AppState", ToString(next));
  Services().CrashLog(fmt::format("Changing App State to: {0}", ToString(next)));
  // Reports from outside a match must not carry the mode and type of the last one.
  if (next != AppState::Gameplay) {
    Services().SetCustomKey("GameMode", "");
    Services().SetCustomKey("GameType", "");
  }
}

Zr::Engine::Routine AppManager::ChangeStateRoutine(AppState next) {
  std::exception_ptr failure;
  try {
    // Errors from any frame of the change come out at this await, so one try covers the asset
    // loads, the scene and the state's own hooks.
    co_await ChangeStateSteps(next);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Start, or no state at all, is a fault of the caller: left to the crash handling.
  if (next == AppState::Start || !ParseAppState(ToString(next))) std::rethrow_exception(failure);
  RecoverFromFailedChange(next, failure);
}

// A change that failed to load ends what it made and goes on to a state the player can leave:
// the menu, or the landing when the menu itself failed. A failing landing is left to the crash
// handling.
void AppManager::RecoverFromFailedChange(AppState failed, const std::exception_ptr& error) {
  const std::string message =
      fmt::format("Changing to {0} failed: {1}", ToString(failed), Zr::Engine::ExceptionMessage(error));
  Zr::LogError(message);
  Services().CrashLog(message);
  StopRoutine(m_changeProgress);
  if (auto* l = m_changeLoading.Get()) GetWorld().Destroy(l->GetGameObject());
  m_changeLoading = Zr::Engine::Ref<LoadingScreen>();
  // Cleared along with the routine handle so that the follow-up change makes a new loading screen
  // and a new progress routine.
  m_initialLoading = Zr::Engine::Ref<LoadingScreen>();
  m_initialLoadingRoutine = {};
  if (failed == AppState::Gameplay) {
    // A session the failed match state started must not go on without a screen.
    auto gameplay = m_services->Resolve<IGameplayManager>();
    if (gameplay && gameplay->Game() != nullptr) {
      // A failure to leave is only logged, because the rest of the recovery still has to run.
      try {
        m_services->Resolve<IServerManager>()->LeaveGame(LeaveGameType::UserInitiated);
      } catch (const std::exception& e) {
        Zr::LogError(e.what());
      }
    }
  }
  DestroyCurrentState();
  // Must come before the ChangeState below, which would otherwise be refused as overlapping.
  m_isChangingState = false;
  if (failed == AppState::Landing) std::rethrow_exception(error);
  // The chain is bounded: a failed Gameplay leads to Menu, a failed Menu to Landing, and a failed
  // Landing was rethrown above.
  ChangeState(failed == AppState::Menu ? AppState::Landing : AppState::Menu);
}

Zr::Engine::Routine AppManager::ChangeStateSteps(AppState next) {
  co_await Zr::Engine::NextFrame{};

  // The map decides the loading screen and the scene.
  uint64_t map = 0;
  // Map 0 means no map, and Landing and Menu keep it. A tutorial without a config or a match
  // without a runtime config ends up at 0 too and gets the menu scene.
  if (next == AppState::Tutorial) {
    if (auto config = Settings::AppConfig::Instance()) map = config->TutorialConfig.Map.Id;
  } else if (next == AppState::Gameplay) {
    PlayParameters play = m_services->Resolve<IServerManager>()->GetPlayParameters();
    if (play.RuntimeConfig) map = play.RuntimeConfig->Map.Id;
  }
  std::string sceneKey;
  if (map != 0) {
    // Only the scene key is wanted from the map asset, so the flag is off just for this lookup. It
    // is shared by the whole program, so it goes back to true on the throwing path as well.
    Simulation::ZRMap::ShouldInitMap = false;
    try {
      if (const auto* asset = Settings::SimulationAssets::Database().Find<Simulation::ZRMap>(map))
        sceneKey = asset->MapTemplate;
    } catch (...) {
      Simulation::ZRMap::ShouldInitMap = true;
      throw;
    }
    Simulation::ZRMap::ShouldInitMap = true;
    // A map without a scene is treated as no map, so the loading screen and the scene always
    // agree.
    if (sceneKey.empty()) map = 0;
  }
  const std::string& loadingTemplate = map != 0 ? m_mapLoadingScreen : m_loadingScreen;
  if (map == 0) sceneKey = m_menuScene;

  // The first change carries on with the start-up screen, so the player sees one bar throughout;
  // loadingTemplate then goes unused, even for a map.
  LoadingScreen* loading = m_initialLoading.Get();
  if (loading == nullptr) loading = CreateLoadingScreen(loadingTemplate, Engine().get(), map);
  Zr::Engine::Ref<LoadingScreen> loadingRef(loading);
  // Held in a member so that RecoverFromFailedChange can remove the screen if a later step throws.
  m_changeLoading = loadingRef;
  loading->SetProgressSpeed(50);
  m_changeProgress = m_initialLoadingRoutine;
  // The start-up routine is kept while it runs; a second one on the same screen would step the bar
  // twice a frame.
  if (!m_changeProgress.IsValid() || !GetWorld().Routines().IsRunning(m_changeProgress))
    m_changeProgress = StartRoutine(UpdateLoadingProgress(loadingRef));

  loading->SetTargetProgress(LoadingProgress::StateEnd);
  DestroyCurrentState();
  co_await Zr::Engine::NextFrame{};

  // The old state's template handle was released just before, so its assets can be freed before
  // the next state's are loaded.
  co_await UnloadUnusedAssets();

  // From here the screen is looked up again after each wait, as it may be gone by then; the change
  // goes on without it.
  if (auto* l = loadingRef.Get()) l->SetTargetProgress(LoadingProgress::LoadResourcesBeforeSceneLoading);
  co_await CreateStateObject(next, loadingRef.Get());
  Zr::Engine::Ref<AppStateBase> state = m_currentStateObject;

  co_await state->LoadAssetsBeforeSceneLoading();
  co_await state->UILoadRoutine();

  if (auto* l = loadingRef.Get()) l->SetTargetProgress(LoadingProgress::ChangeScene);
  co_await ChangeScene(sceneKey);

  if (auto* l = loadingRef.Get()) l->SetTargetProgress(LoadingProgress::LoadResourcesAfterSceneLoading);
  co_await state->LoadAssetsAfterSceneLoading();

  // The bar speeds up from 50 to 200 to catch up with its target, and the loop below holds the
  // state back until it has. A screen that is gone ends the wait.
  if (auto* l = loadingRef.Get()) l->SetProgressSpeed(200);
  co_await Zr::Engine::NextFrame{};
  while (loadingRef.Get() != nullptr && loadingRef.Get()->InProgress()) co_await Zr::Engine::NextFrame{};

  StopRoutine(m_changeProgress);
  if (auto* l = loadingRef.Get()) GetWorld().Destroy(l->GetGameObject());
  m_changeLoading = Zr::Engine::Ref<LoadingScreen>();
  // Cleared before StateStart, so the starting state and the StateStarted listeners may themselves
  // ask for the next change.
  m_isChangingState = false;
  state->StateStart();
  StateStarted.Invoke(next);
  co_await Zr::Engine::NextFrame{};

  co_await UnloadUnusedAssets();
  m_initialLoading = Zr::Engine::Ref<LoadingScreen>();
  m_initialLoadingRoutine = {};
}

const std::string& AppManager::GetStateTemplateReference(AppState state) const {
  switch (state) {
    case AppState::Landing:
      return m_appsStateLandingTemplate;
    case AppState::Menu:
      return m_appsStateMenuTemplate;
    case AppState::Gameplay:
      return m_appsStateGameplayTemplate;
    case AppState::Tutorial:
      return m_appsStateTutorialTemplate;
    case AppState::Start:
      throw Zr::ArgumentException("Cannot change to Start state!");
  }
  // Reached only by a number cast to AppState from outside its members, as the switch returns or
  // throws for each of those.
  throw Zr::NotSupportedException(fmt::format("Unknown state: {0}", static_cast<int32_t>(state)));
}

Zr::Engine::Routine AppManager::CreateStateObject(AppState next, LoadingScreen* loading) {
  const std::string address = GetStateTemplateReference(next);
  // The preference is 0 until a menu template has loaded once, so the onboarding events are sent
  // for the first menu load only.
  const bool firstMenuLoad = next == AppState::Menu && PreferencesHelper::GetInt(LoadedToMenuOnceKey, 0) == 0;
  if (firstMenuLoad) Services().CrashLog("First time menu load");
  Zr::Engine::Ref<LoadingScreen> loadingRef(loading);
  auto handle = GetWorld().Assets().LoadAsync<Zr::Engine::Template>(address);
  if (firstMenuLoad) Services().OnboardingProgress("FirstTimeMenuLoad", 21, "Start", 0);
  while (!handle.IsDone()) {
    if (auto* l = loadingRef.Get()) l->SetDownloadStatus(handle.GetDownloadStatus());
    co_await Zr::Engine::NextFrame{};
  }
  if (!handle.Succeeded())
    throw Zr::InvalidOperationException(
        fmt::format("Failed to load the {0} app state '{1}': {2}", ToString(next), address, handle.Error()));
  // Written after the load has succeeded, so a first attempt that fails is counted as the first
  // again next time.
  if (firstMenuLoad) PreferencesHelper::SetInt(LoadedToMenuOnceKey, 1);
  if (auto* l = loadingRef.Get()) l->SetDownloadStatus(std::nullopt);
  // The state becomes a child of the shell, which is kept through scene loads, so it survives the
  // ChangeScene that follows.
  Zr::Engine::GameObject& object = Engine()->Instantiate(*handle.Result(), &GetTransform());
  auto* state = object.GetComponent<AppStateBase>();
  // The members do not hold this state yet, so DestroyCurrentState could not remove it; the object
  // and the handle are given back here.
  if (state == nullptr) {
    GetWorld().Destroy(object);
    handle.Release();
    throw Zr::InvalidOperationException(
        fmt::format("The app state template '{0}' has no app state", address));
  }
  // The state owns this load for as long as it lives; DestroyCurrentState releases it after
  // destroying the object.
  m_currentStateHandle = handle;
  m_currentStateAssetReference = address;
  m_currentState = next;
  m_currentStateObject = state;
  state->SetUIManager(m_uiManager.get());
  if (firstMenuLoad) Services().OnboardingProgress("FirstTimeMenuLoad", 21, "Complete", 0);
}

// Does nothing without a state, as on the first change. The member is cleared before StateEnd
// runs, so a nested call finds no state to end twice. m_currentState keeps the old value until the
// next state is created.
void AppManager::DestroyCurrentState() {
  AppStateBase* state = m_currentStateObject.Get();
  if (state == nullptr) return;
  m_currentStateObject = Zr::Engine::Ref<AppStateBase>();
  state->StateEnd();
  GetWorld().Destroy(state->GetGameObject());
  m_currentStateHandle.Release();
}

Zr::Engine::Routine AppManager::UnloadUnusedAssets() {
  // The release is done when it returns, so there is no frame to wait for it.
  GetWorld().Assets().UnloadUnusedAssets();
  co_return;
}

// Takes the key by value because the coroutine outlives the call expression and reads the key
// again after its waits.
Zr::Engine::Routine AppManager::ChangeScene(std::string sceneKey) {
  auto handle = GetWorld().LoadSceneAsync(sceneKey);
  while (!handle.IsDone()) co_await Zr::Engine::NextFrame{};
  if (!handle.Succeeded())
    throw Zr::InvalidOperationException(
        fmt::format("Failed to load the scene '{0}': {1}", sceneKey, handle.Error()));
  // The name is read from the world after the load, so crash reports show the scene that is really
  // active, not the key asked for.
  Services().SetCustomKey("Scene", GetWorld().ActiveSceneName());
}

// The screen belongs to the world; the caller gets a plain pointer and destroys its game object
// when done. Without a screen root it is created with no parent.
LoadingScreen* AppManager::CreateLoadingScreen(const std::string& templateAddress,
                                               Kelvora::DependencyInjection::IEngine* engine, uint64_t map) {
  auto loadingTemplate = GetWorld().Assets().Load<Zr::Engine::Template>(templateAddress);
  Zr::Engine::Transform* parent = m_uiManager ? m_uiManager->UIRootTransform() : nullptr;
  if (engine != nullptr) {
    Zr::Engine::GameObject& object = engine->Instantiate(*loadingTemplate, parent);
    if (auto* screen = object.GetComponent<LoadingScreen>()) {
      screen->Init(map);
      return screen;
    }
    // The injected object had no LoadingScreen, so it is dropped and the template is tried once
    // more without injection; if that has none either, the call throws.
    GetWorld().Destroy(object);
  }
  Zr::Engine::GameObject& object = GetWorld().Instantiate(*loadingTemplate, parent);
  auto* screen = object.GetComponent<LoadingScreen>();
  if (screen == nullptr)
    throw Zr::InvalidOperationException(
        fmt::format("The loading screen '{0}' has no LoadingScreen", templateAddress));
  screen->Init(map);
  return screen;
}

// --- screen root ---------------------------------------------------------------------------------

void UIManager::Init(Zr::Engine::World& world, const std::string& templateAddress) {
  m_opHandle = world.Assets().LoadAsync<Zr::Engine::Template>(templateAddress);
  // Blocks until the template is there, because the loading screen made right after this needs the
  // root as its parent.
  auto root = m_opHandle.WaitForCompletion();
  if (!root)
    throw Zr::InvalidOperationException(
        fmt::format("Failed to load the screen root '{0}': {1}", templateAddress, m_opHandle.Error()));
  Zr::Engine::GameObject& object = world.Instantiate(*root);
  world.DontDestroyOnLoad(object);
  m_root = object;
}

// The root may already be gone with the world, hence the check. The handle is released after the
// object made from its template is destroyed.
void UIManager::Destroy() {
  if (auto* root = m_root.Get()) root->GetWorld().Destroy(*root);
  m_root = Zr::Engine::Ref<Zr::Engine::GameObject>();
  m_opHandle.Release();
}

// Null before Init and after Destroy.
Zr::Engine::Transform* UIManager::UIRootTransform() const {
  auto* root = m_root.Get();
  return root != nullptr ? &root->GetTransform() : nullptr;
}

}  // namespace ZibbleRaiders::Managers
