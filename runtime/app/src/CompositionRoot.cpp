#include "ZibbleRaiders/App/CompositionRoot.h"

#include <string>
#include <vector>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora,
// which the input and routine-runner headers' Kelvora::Engine would shadow.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include "Engine/Input.h"
#include "Engine/Localization.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"
#include "Kelvora/Events/EventManager.h"
#include "Kelvora/Logging/Abstractions/Logger.h"
#include "Kelvora/Reflection/Extensions/Reflection.h"
#include "Engine/DeviceInfo.h"
#include "ZibbleRaiders/App/ShellServices.h"
#include "ZibbleRaiders/Events/SessionEvents.h"
#include "ZibbleRaiders/HSM/FlowModule.h"
#include "ZibbleRaiders/InputActions/InputActions.h"
#include "ZibbleRaiders/Managers/AppManager.h"
#include "ZibbleRaiders/Managers/AudioStandIns.h"
#include "ZibbleRaiders/Managers/GameplayManager.h"
#include "ZibbleRaiders/Managers/InputManager.h"
#include "ZibbleRaiders/Managers/Module.h"
#include "ZibbleRaiders/Managers/ServerManager.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/StandIns/StandIns.h"
#include "ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h"
#include "ZibbleRaiders/UI/Module.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "ZibbleRaiders/Utils/JsonHelper.h"
#include "Zr/Preferences.h"

namespace ZibbleRaiders::App {

namespace {
// Lower layers first, each library after the ones it builds on.
std::vector<const Zr::Module*> ClientModules() {
  namespace DI = Kelvora::DependencyInjection;
  return {
      &Zr::BaseModule(),
      &::Engine::EngineModule(),
      &DI::Abstractions::Module(),
      &DI::Module(),
      &DI::EngineModule(),
      &Kelvora::Events::Abstractions::Module(),
      &Kelvora::Events::Module(),
      &Kelvora::Logging::Abstractions::Module(),
      &Kelvora::Engine::MainThreadDispatcher::Module(),
      &Kelvora::Engine::RoutineRunner::Module(),
      &Kelvora::Engine::Input::Module(),
      &Kelvora::HSM::Module(),
      &Utils::Module(),
      &InputActions::Module(),
      &UI::Module(),
      &Events::Module(),
      &Settings::Module(),
      &Managers::Module(),
      &UI::LoadingScreen::Module(),
      &Managers::ShellModule(),
      &ZibbleRaiders::HSMModule(),
      &HSM::FlowModule(),
      &StandIns::Module(),
  };
}
}  // namespace

const Zr::Module& Module() {
  Zr::Registry& registry = Zr::Registry::Instance();
  const Zr::Module& app =
      registry.DefineModule("ZibbleRaiders.App", ClientModules(), [](Zr::ModuleBuilder&) {});
  registry.SetEntryModule(&app);
  return app;
}

std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    ::Engine::World& world, ::Engine::Input::InputSystem& input, const Configure& configure) {
  return BuildServices(world, input, ClientOptions{}, configure);
}

std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    ::Engine::World& world, ::Engine::Input::InputSystem& input, const ClientOptions& options, const Configure& configure) {
  namespace DI = Kelvora::DependencyInjection;
  using DI::Abstractions::IServiceProvider;
  const Zr::Module& app = Module();
  DI::EngineServiceCollection services(&world);
  namespace Id = Kelvora::Identity::Client::Abstractions;

  // The start-up's registration order. Libraries that are not built yet leave a gap at their
  // place, named in a comment; the shell reaches them through its ports (ShellServices), whose
  // stand-ins runtime/standins holds.
  //  1 AddCrashReporting (all threads): the crash-reporting library
  Kelvora::HSM::AddHSM(services, &app);                                                        //  2
  Kelvora::Engine::RoutineRunner::Extension::AddRoutineRunner(services, world);                //  3
  //  4 AddCloudServices: the platform services
  Kelvora::Engine::MainThreadDispatcher::Extension::AddMainThreadDispatcher(services, world);  //  5
  //  6 AddEngineIdentity: the identity client; until then a guest signed in on this device
  services.AddSingleton<Id::IIdentityService>([](IServiceProvider&) { return std::make_shared<StandIns::LocalGuestIdentity>(); });
  //  7 AddEngineItems (items address), 8 StoreManager, 9 IEntityDB as EntityDB: the items library
  //    and the economy
  services.AddSingleton<ITutorialManager, StandIns::TutorialManager>();                        // 10
  // 11 ILocalPushNotifications as LocalPushNotifications: the platform services
  // 12: the engine's input system itself, for behaviours that read it (the back key, taps), and
  // the input actions, searched in our libraries, the default script module and the game.
  services.AddSingleton<::Engine::Input::InputSystem>([&input](IServiceProvider&) {
    return std::shared_ptr<::Engine::Input::InputSystem>(std::shared_ptr<void>(), &input);
  });
  Kelvora::Engine::Input::Extensions::AddInputSystem(
      services, input,
      std::vector<std::string>{
          "Kelvora", std::string(Kelvora::Reflection::Extensions::Reflection::DefaultScriptModuleName),
          "ZibbleRaiders"});
  services.AddSingleton<Managers::IServerManager, Managers::ServerManager>(                     // 13
      [&world, options](IServiceProvider& provider) {
        Managers::ServerManagerOptions o;
        o.RealtimeSettings.AppIdRealtime = options.RealtimeAppId;
        if (auto config = Settings::AppConfig::Instance()) o.RealtimeSettings.AppVersion = config->Version;
        o.RealtimeSettings.Server = options.RoomServer;
        o.EngineClockMicros = [&world] { return static_cast<int64_t>(world.Time().UnscaledTime * 1e6); };
        return std::make_shared<Managers::ServerManager>(provider.Resolve<Id::IIdentityService>(),
                                                         provider.Resolve<Managers::IServerManagerServices>(),
                                                         provider.Resolve<Managers::IGameplayManager>(), o);
      });
  // 14 AddAdMediationManager: the economy
  services.AddSingleton<Managers::IInputManager, Managers::InputManager>();                   // 15
  services.AddSingleton<GameplayActionContext>();                                             // 16
  services.AddSingleton<MenuActionContext>();                                                 // 17
  // 18 AnalyticsManager, 19 IAnalytics (telemetry address, "api/zr_client/telemetrics/client"),
  // 20 AddCountryService, 21 SessionManager, 22 AttributionManager: the telemetry libraries
  services.AddSingleton<Audio::IAudioPlayer, Audio::AudioPlayer>();                          // 23
  services.AddSingleton<Audio::UIAudioSystem>();                                             // 24
  services.AddSingleton<UI::IUIAudio>([](IServiceProvider& provider) -> std::shared_ptr<UI::IUIAudio> {
    return provider.Resolve<Audio::UIAudioSystem>();
  });
  services.AddSingleton<Managers::IGameplayManager, Managers::GameplayManager>(                // 25
      [](IServiceProvider& provider) {
        auto inputManager = std::dynamic_pointer_cast<Managers::IInputContextState>(provider.Resolve<Managers::IInputManager>());
        return std::make_shared<Managers::GameplayManager>(provider.Resolve<Id::IIdentityService>(), inputManager,
                                                           provider.Resolve<GameplayActionContext>());
      });
  services.AddSingleton<Settings::IControlsSettings, Settings::ControlsSettings>();          // 26
  services.AddSingleton<Settings::IGraphicsSettings, Settings::GraphicsSettings>();          // 27
  services.AddSingleton<Settings::IAudioSettings, Settings::AudioSettings>();                // 28
  services.AddSingleton<Settings::IServerSettings, Settings::ServerSettings>();              // 29
  services.AddSingleton<Settings::INewItemSettings, Settings::NewItemSettings>();            // 30
  // 31-34 IRaritySettings, IItemTypeSettings, ITeamColors, IDealConfig from the shell's asset
  // references: the items library; 35 CustomerSupportManager: the platform services

  // What the services above and the screens need beyond the list: the shell's ports, the device,
  // the localisation tables of the world's content (the locale kept in the installed
  // preferences, if any).
  services.AddSingleton<ShellServices>([&world, &input, options](IServiceProvider&) {
    return std::make_shared<ShellServices>(world, input, options);
  });
  services.AddSingleton<Managers::IAppManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IAppManagerServices> { return provider.Resolve<ShellServices>(); });
  services.AddSingleton<Managers::IServerManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IServerManagerServices> { return provider.Resolve<ShellServices>(); });
  services.AddSingleton<Settings::INewItemSource>([](IServiceProvider&) -> std::shared_ptr<Settings::INewItemSource> {
    return std::make_shared<StandIns::StandInItems>();
  });
  services.AddSingleton<::Engine::IDeviceInfo>([](IServiceProvider&) -> std::shared_ptr<::Engine::IDeviceInfo> {
    return std::shared_ptr<::Engine::IDeviceInfo>(std::shared_ptr<void>(), const_cast<::Engine::IDeviceInfo*>(&Settings::EnginePlatform::Device()));
  });
  services.AddSingleton<::Engine::Localization>([&world](IServiceProvider&) {
    return std::make_shared<::Engine::Localization>(world.Log(), world.Assets(),
                                                    Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
  });
  if (configure) configure(services);
  return services.BuildProvider();
}

}  // namespace ZibbleRaiders::App
