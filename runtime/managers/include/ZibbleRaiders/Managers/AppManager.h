#pragma once
// The client's shell: one behaviour of the start scene that lives for the whole run. It builds
// and brings up the services one frame at a time behind the start-up loading screen, decides
// after sign-in where the player goes first, ticks the always-updated systems, switches the app
// states and tears the services down at the end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/Managers/ZibbleRaidersHSMRunner.h"

#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Delegate.h>

#include "ZibbleRaiders/Managers/AppManagerServices.h"
#include "ZibbleRaiders/Managers/AppState.h"
#include "ZibbleRaiders/Settings/ISystem.h"
#include "ZibbleRaiders/Tutorial/ITutorialManager.h"

namespace Kelvora::DependencyInjection {
class EngineServiceProvider;
}
namespace Simkit {
class SessionRunner;
}
namespace ZibbleRaiders::Settings {
class ISettings;
}
namespace ZibbleRaiders::UI::LoadingScreen {
class LoadingScreen;
enum class LoadingProgress : int32_t;
}  // namespace ZibbleRaiders::UI::LoadingScreen

namespace ZibbleRaiders {
// The tutorial as the shell sees it: whether it is done, its session and its start.
using ITutorialManager = Tutorial::ITutorialManager;
}  // namespace ZibbleRaiders

namespace ZibbleRaiders::Managers {

using Kelvora::DependencyInjection::Abstractions::IServiceProvider;
using UI::LoadingScreen::LoadingProgress;

// Holds the persistent screen root under which every loading screen and app-state screen root is
// placed.
class UIManager {
 public:
  // Loads the template (blocking), creates it without injection and keeps it through scene loads.
  void Init(Zr::Engine::World& world, const std::string& templateAddress);
  void Destroy();
  Zr::Engine::Transform* UIRootTransform() const;

 private:
  Zr::Engine::AssetHandle<Zr::Engine::Template> m_opHandle;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_root;
};

class AppStateBase : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // The state's screen root, which carries its state-machine runner.
  std::string m_uiRootTemplate;

  virtual Zr::Engine::Routine LoadAssetsBeforeSceneLoading();
  virtual Zr::Engine::Routine LoadAssetsAfterSceneLoading();
  virtual void OnStateStart() {}
  virtual void OnStateEnd() {}

  // Called by the shell only, in this order.
  Zr::Engine::Routine UILoadRoutine();
  void StateStart();
  void StateEnd();

  void SetUIManager(UIManager* manager) { m_uiManager = manager; }
  HSM::ZibbleRaidersHSMRunner* Runner() const { return m_hsmRunner.Get(); }
  static void Reflect(Zr::ClassBuilder<AppStateBase>& c);

 protected:
  std::shared_ptr<IServiceProvider> m_services;
  // Makes the state's screen root and match set-up with their members injected.
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  Zr::Engine::Ref<HSM::ZibbleRaidersHSMRunner> m_hsmRunner;
  UIManager* m_uiManager = nullptr;

 private:
  Zr::Engine::AssetHandle<Zr::Engine::Template> m_uiRootHandle;
};

class AppStateLanding final : public AppStateBase {
 public:
  static void Reflect(Zr::ClassBuilder<AppStateLanding>& c);
};

class AppStateMenu final : public AppStateBase {
 public:
  // New-item tracking is prepared before the menu's scene.
  Zr::Engine::Routine LoadAssetsBeforeSceneLoading() override;
  static void Reflect(Zr::ClassBuilder<AppStateMenu>& c);
};

class AppStateGameplay final : public AppStateBase {
 public:
  std::string m_gameplaySystemSetupTemplate;

  // The match set-up, the gameplay manager bound to it, and the session started.
  Zr::Engine::Routine LoadAssetsAfterSceneLoading() override;
  void OnStateStart() override;
  void OnStateEnd() override;
  static void Reflect(Zr::ClassBuilder<AppStateGameplay>& c);

 private:
  bool m_gameplayManagerInitialized = false;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_gameplaySystemSetup;
  Zr::Engine::AssetHandle<Zr::Engine::Template> m_setupHandle;
};

class AppStateTutorial final : public AppStateBase {
 public:
  std::string m_gameplaySystemSetupTemplate;

  Zr::Engine::Routine LoadAssetsAfterSceneLoading() override;
  void OnStateStart() override;
  void OnStateEnd() override;
  static void Reflect(Zr::ClassBuilder<AppStateTutorial>& c);

 private:
  std::shared_ptr<ITutorialManager> m_tutorialManager;
  bool m_gameplayManagerInitialized = false;
  Zr::Engine::AssetHandle<Zr::Engine::Template> m_setupHandle;
};

class AppManager : public Zr::Engine::Behaviour {
 public:
  static constexpr const char* LoadedToMenuOnceKey = "LoadedToMenuOnce";

  // Authored on the shell object.
  std::optional<std::vector<std::string>> m_sdkTemplates;
  std::string m_menuScene;
  std::string m_loadingScreen;
  std::string m_mapLoadingScreen;
  std::string m_uiRoot;
  std::string m_appsStateLandingTemplate;
  std::string m_appsStateGameplayTemplate;
  std::string m_appsStateMenuTemplate;
  std::string m_appsStateTutorialTemplate;
  std::string m_raritySettings;
  std::string m_itemTypeSettings;
  std::string m_teamColorSettings;
  std::string m_dealConfiguration;

  // The one shell; null before it is created and after it is destroyed.
  static AppManager* Instance();
  // The injecting instantiation service of the root provider, read at every call.
  static std::shared_ptr<Kelvora::DependencyInjection::IEngine> Engine();

  // The composition root the shell builds and starts the client through; the program (or a
  // test) sets it before the start scene loads.
  static void SetServices(std::shared_ptr<IAppManagerServices> services);

  const std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider>& ServiceProvider() const {
    return m_services;
  }
  // Resolve<T> on the root provider; an unregistered type fails as the container fails.
  template <class T>
  std::shared_ptr<T> ResolveService();
  IServiceProvider& RootProvider() const;

  AppState CurrentState() const noexcept { return m_currentState; }
  AppStateBase* CurrentStateObject() const { return m_currentStateObject.Get(); }
  UIManager* GetUIManager() const noexcept { return m_uiManager.get(); }
  bool IsInitialized() const noexcept { return m_isInitialized; }
  bool IsChangingState() const noexcept { return m_isChangingState; }

  // Refused with the logged error "Already changing state!" while a change runs.
  void ChangeState(AppState next);
  // Where the player goes after sign-in: the tutorial, the menu or the practice match.
  void PostLogin();

  // The device never dims during a match; false gives the timeout back to the system.
  void KeepScreenAwake(bool awake) { Services().KeepScreenAwake(awake); }

  UI::LoadingScreen::LoadingScreen* CreateLoadingScreen(const std::string& templateAddress,
                                                        Kelvora::DependencyInjection::IEngine* engine,
                                                        uint64_t map);

  // What the shell went through, for the headless trace and tests: each start-up bar target
  // as it is set, each change accepted, each state started.
  Zr::MulticastDelegate<void(LoadingProgress)> StartupStepReached;
  Zr::MulticastDelegate<void(AppState)> StateChangeStarted;
  Zr::MulticastDelegate<void(AppState)> StateStarted;

  ~AppManager() override;
  static void Reflect(Zr::ClassBuilder<AppManager>& c);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Zr::Engine::Routine StartupRoutine();
  Zr::Engine::Routine ChangeStateRoutine(AppState next);
  Zr::Engine::Routine ChangeStateSteps(AppState next);
  void RecoverFromFailedChange(AppState failed, const std::exception_ptr& error);
  Zr::Engine::Routine CreateStateObject(AppState next, UI::LoadingScreen::LoadingScreen* loading);
  Zr::Engine::Routine UnloadUnusedAssets();
  Zr::Engine::Routine ChangeScene(std::string sceneKey);
  Zr::Engine::Routine InitializeAnalytics();
  Zr::Engine::Routine InitializeEngineGamingServices();
  Zr::Engine::Routine WaitForIdentity();
  Zr::Engine::Routine UpdateLoadingProgress(Zr::Engine::Ref<UI::LoadingScreen::LoadingScreen> screen);
  void InitializeUIManagerAndLoadingScreen();
  void BuildServices();
  void InitializeServices();
  void InitializeSettings();
  void InitializeItemsService();
  void SetStartupProgress(LoadingProgress progress);
  void DestroyCurrentState();
  const std::string& GetStateTemplateReference(AppState state) const;
  IAppManagerServices& Services();

  bool m_active = false;
  Zr::Engine::Ref<AppStateBase> m_currentStateObject;
  AppState m_currentState = AppState::Start;
  std::string m_currentStateAssetReference;
  Zr::Engine::AssetHandle<Zr::Engine::Template> m_currentStateHandle;
  bool m_isChangingState = false;
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> m_services;
  std::shared_ptr<IAppManagerServices> m_appServices;
  std::vector<std::shared_ptr<Systems::ISystem>> m_systems;
  std::vector<std::shared_ptr<Settings::ISettings>> m_settings;
  Zr::Engine::Ref<UI::LoadingScreen::LoadingScreen> m_initialLoading;
  Zr::Engine::RoutineHandle m_initialLoadingRoutine;
  std::unique_ptr<UIManager> m_uiManager;
  bool m_isInitialized = false;
  std::string m_country;
  // The loading screen and progress routine of the change that runs.
  Zr::Engine::Ref<UI::LoadingScreen::LoadingScreen> m_changeLoading;
  Zr::Engine::RoutineHandle m_changeProgress;
};

template <class T>
std::shared_ptr<T> AppManager::ResolveService() {
  return RootProvider().Resolve<T>();
}

// "ZibbleRaiders.Shell": the shell, the app states and the app states' graph runner.
const Zr::Module& ShellModule();

}  // namespace ZibbleRaiders::Managers
