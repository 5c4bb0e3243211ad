// The shell's side: the state machine and routine runner, the tutorial, input, the match
// session, audio, the setting groups and the engine controls they drive.
#include "Rows.h"

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora,
// which the input and routine-runner headers' Kelvora::Engine would shadow.
#include "Kelvora/HSM/Runtime/HSM.h"

#include <string>
#include <vector>

#include "Engine/Input.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"
#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Reflection/Extensions/Reflection.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Audio/GameplayAudio.h"
#include "ZibbleRaiders/Audio/UIAudioSystem.h"
#include "ZibbleRaiders/Camera/GameplayCamera.h"
#include "ZibbleRaiders/Economy/Ads/LocalAdMediationService.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Effects/MatchEffects.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/GOCS/ComponentTypeIndex.h"
#include "ZibbleRaiders/InputActions/InputActions.h"
#include "ZibbleRaiders/InputPolling/GameplayActionContext.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Match/GameplayManager.h"
#include "ZibbleRaiders/Match/InputManager.h"
#include "ZibbleRaiders/Match/ServerManager.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/EnginePorts.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/Tutorial/TutorialManager.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "Zr/Services/Http.h"

namespace ZibbleRaiders::App::Rows {

namespace DI = Kelvora::DependencyInjection;
using DI::Abstractions::IServiceProvider;
namespace Id = Kelvora::Identity::Client::Abstractions;

namespace {

// The gameplay input context as the match camera steers it (the context sits above the camera).
class GameplayCameraInput final : public Camera::ICameraInput {
 public:
  explicit GameplayCameraInput(std::shared_ptr<GameplayActionContext> context)
      : m_context(std::move(context)) {}
  glm::vec2& InputRotation() override { return m_context->InputRotation(); }
  float TimeSinceRotationInput() const override { return m_context->TimeSinceRotationInput(); }
  float GetNormalizedYRotation() const override { return m_context->GetNormalizedYRotation(); }
  void SetRotationYFriction(const Camera::RotationFrictionCurves& curves) override {
    InputFrictionCurves friction;
    if (!curves.Positive.Keys().empty()) friction.Positive = curves.Positive;
    if (!curves.Negative.Keys().empty()) friction.Negative = curves.Negative;
    m_context->SetRotationYFriction(std::move(friction));
  }

 private:
  std::shared_ptr<GameplayActionContext> m_context;
};

}  // namespace

void InstallEngineControls() {
  // The settings drive our engine's render pipeline (drawn by the GL backend when the client has
  // a window).
  auto rendering = std::make_shared<Settings::EngineRenderingControls>();
  // The effects' overlays draw after the opaque geometry of every camera that asks for them.
  rendering->AddRendererFeature(std::make_shared<Effects::MaterialOverlayRendererFeature>());
  // The low-health darkening over the whole picture, switched on by the match's effect.
  rendering->AddRendererFeature(std::make_shared<Effects::FullScreenPassRendererFeature>());
  Settings::EnginePlatform::Install(nullptr, rendering);
}

void AddStateMachine(Services& services, const Context& c, const Zr::Module& app) {
  Kelvora::HSM::AddHSM(services, &app);                                            //  2
  Kelvora::Engine::RoutineRunner::Extension::AddRoutineRunner(services, c.World);  //  3
}

void AddShellSystems(Services& services, const Context& c) {
  services.AddSingleton<Tutorial::ITutorialManager, Tutorial::TutorialManager>(  // 10
      [&world = c.World](IServiceProvider& provider) {
        Tutorial::TutorialManagerOptions o;
        o.World = &world;
        o.EngineClockMicros = [&world] { return static_cast<int64_t>(world.Time().UnscaledTime * 1e6); };
        return std::make_shared<Tutorial::TutorialManager>(
            provider.Resolve<IServiceProvider>(), provider.Resolve<Managers::AnalyticsManager>(),
            provider.Resolve<Items::Client::Engine::IEngineItemService>(), o);
      });
  // 12: the engine's input system itself, for behaviours that read it (the back key, taps), and
  // the input actions, searched in our libraries, the default script module and the game.
  services.AddSingleton<Zr::Engine::Input::InputSystem>([&input = c.Input](IServiceProvider&) {
    return std::shared_ptr<Zr::Engine::Input::InputSystem>(std::shared_ptr<void>(), &input);
  });
  Kelvora::Engine::Input::Extensions::AddInputSystem(
      services, c.Input,
      std::vector<std::string>{
          "Kelvora", std::string(Kelvora::Reflection::Extensions::Reflection::DefaultScriptModuleName),
          "ZibbleRaiders"});
  services.AddSingleton<Managers::IServerManager, Managers::ServerManager>(  // 13
      [&world = c.World, options = c.Options](IServiceProvider& provider) {
        Managers::ServerManagerOptions o;
        o.RealtimeSettings.AppIdRealtime = options.RealtimeAppId;
        if (auto config = Settings::AppConfig::Instance()) o.RealtimeSettings.AppVersion = config->Version;
        o.RealtimeSettings.Server = options.RoomServer;
        o.EngineClockMicros = [&world] { return static_cast<int64_t>(world.Time().UnscaledTime * 1e6); };
        return std::make_shared<Managers::ServerManager>(provider.Resolve<Id::IIdentityService>(),
                                                         provider.Resolve<Managers::IServerManagerServices>(),
                                                         provider.Resolve<Managers::IGameplayManager>(), o);
      });
  // 14: the ad mediation of a desktop is the local ad service; without one no ad is ever available.
  Managers::AddAdMediationManager(
      services, c.World,
      [&world = c.World, options = c.Options, transport = c.Transport](
          IServiceProvider& provider) -> std::shared_ptr<Managers::IAdMediationService> {
        auto http = std::make_shared<Zr::Services::HttpClient>(
            transport, Zr::Services::PostThrough(
                           provider.Resolve<Kelvora::Engine::MainThreadDispatcher::IMainThreadDispatcher>()));
        http->SetBaseAddress(ServiceAddress(options.AdsAddress));
        return std::make_shared<Managers::LocalAdMediationService>(
            http, Managers::PlaceholderAdPresenter(world, options.AdPlaceholderSeconds));
      });
  services.AddSingleton<Managers::IInputManager, Managers::InputManager>(
      [](IServiceProvider& provider) {  // 15
        return std::make_shared<Managers::InputManager>(
            provider.Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>(),
            provider.Resolve<GameplayActionContext>(), provider.Resolve<MenuActionContext>());
      });
  // What the two contexts read of the engine: its time and the screen.
  services.AddSingleton<InputPolling::IInputContextEnvironment>(
      [&world = c.World](IServiceProvider&) -> std::shared_ptr<InputPolling::IInputContextEnvironment> {
        return std::make_shared<InputPolling::EngineInputContextEnvironment>(world);
      });
  services.AddSingleton<GameplayActionContext>();  // 16
  services.AddSingleton<MenuActionContext>();      // 17
  services.AddSingleton<Camera::ICameraInput>(
      [](IServiceProvider& provider) -> std::shared_ptr<Camera::ICameraInput> {
        return std::make_shared<GameplayCameraInput>(provider.Resolve<GameplayActionContext>());
      });
  // 23: its settings and voices come from the world's content at Init.
  // The pooled component types the match's sound systems watch, declared before the first pool
  // closes the registry.
  if (!GOCS::ComponentTypeIndex::RegisterClosed())
    GOCS::ComponentTypeIndex::Declare<Audio::OnStartPlaySound, Audio::OnStartPlayLoopSound,
                                      Audio::VehicleAudio>({"ZibbleRaiders.Audio.OnStartPlaySound",
                                                            "ZibbleRaiders.Audio.OnStartPlayLoopSound",
                                                            "ZibbleRaiders.Audio.VehicleAudio"});
  services.AddSingleton<Audio::IAudioPlayer, Audio::AudioPlayer>(
      [&world = c.World](IServiceProvider&) {  // 23
        return std::make_shared<Audio::AudioPlayer>(world);
      });
  services.AddSingleton<Audio::UIAudioSystem>(  // 24
      [&world = c.World](IServiceProvider& provider) {
        return std::make_shared<Audio::UIAudioSystem>(world, provider.Resolve<Audio::IAudioPlayer>());
      });
  services.AddSingleton<UI::IUIAudio>([](IServiceProvider& provider) -> std::shared_ptr<UI::IUIAudio> {
    return provider.Resolve<Audio::UIAudioSystem>();
  });
  services.AddSingleton<Managers::IGameplayManager, Managers::GameplayManager>(  // 25
      [](IServiceProvider& provider) {
        auto inputManager = std::dynamic_pointer_cast<Managers::IInputContextState>(
            provider.Resolve<Managers::IInputManager>());
        return std::make_shared<Managers::GameplayManager>(provider.Resolve<Id::IIdentityService>(),
                                                           inputManager,
                                                           provider.Resolve<GameplayActionContext>());
      });
  services.AddSingleton<Settings::IControlsSettings, Settings::ControlsSettings>();  // 26
  services.AddSingleton<Settings::IGraphicsSettings, Settings::GraphicsSettings>();  // 27
  services.AddSingleton<Settings::IAudioSettings, Settings::AudioSettings>();        // 28
  services.AddSingleton<Settings::IServerSettings, Settings::ServerSettings>();      // 29
  services.AddSingleton<Settings::INewItemSettings, Settings::NewItemSettings>();    // 30
}

}  // namespace ZibbleRaiders::App::Rows
