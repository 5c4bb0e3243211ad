#include "ZibbleRaiders/App/CompositionRoot.h"

#include <string>
#include <vector>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora,
// which the input and routine-runner headers' Kelvora::Engine would shadow.
#include "Kelvora/HSM/Runtime/HSM.h"

#include "Engine/Input.h"
#include "Engine/Localization.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/CrashReporting/ExceptionHandler.h"
#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "Kelvora/Events/EventManager.h"
#include "Kelvora/Logging/Abstractions/Logger.h"
#include "Kelvora/Reflection/Extensions/Reflection.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/InputActions/InputActions.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "ZibbleRaiders/TermsOfService/ConsentGates.h"
#include "ZibbleRaiders/UI/Module.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "ZibbleRaiders/Utils/JsonHelper.h"
#include "Zr/Preferences.h"
#include "Zr/Services/Platform/Module.h"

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
      &Zr::Services::PlatformModule(),
      &Kelvora::CrashReporting::Module(),
      &CrashCloud::Module(),
      &Kelvora::Analytics::Module(),
      &Kelvora::Engine::AnalyticsEvents::Module(),
      &Kelvora::Engine::Services::Country::Module(),
      &TermsOfService::Module(),
      &PushNotifications::Module(),
      &Analytics::Module(),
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
  const Zr::Module& app = Module();
  Kelvora::DependencyInjection::EngineServiceCollection services(&world);
  // The start-up's registration order, with the services whose libraries do not exist yet left
  // out: they join at their place in this list.
  Kelvora::HSM::AddHSM(services, &app);
  Kelvora::Engine::RoutineRunner::Extension::AddRoutineRunner(services, world);
  Kelvora::Engine::MainThreadDispatcher::Extension::AddMainThreadDispatcher(services, world);
  // The engine's input system itself, for behaviours that read it (the back key, taps).
  services.AddSingleton<::Engine::Input::InputSystem>(
      [&input](Kelvora::DependencyInjection::IServiceProvider&) {
        return std::shared_ptr<::Engine::Input::InputSystem>(std::shared_ptr<void>(), &input);
      });
  // Input actions are searched in our libraries, the default script module and the game.
  Kelvora::Engine::Input::Extensions::AddInputSystem(
      services, input,
      std::vector<std::string>{
          "Kelvora", std::string(Kelvora::Reflection::Extensions::Reflection::DefaultScriptModuleName),
          "ZibbleRaiders"});
  // The localisation tables of the world's content, with the chosen locale kept in the installed
  // preferences when there are any.
  services.AddSingleton<::Engine::Localization>([&world](Kelvora::DependencyInjection::IServiceProvider&) {
    return std::make_shared<::Engine::Localization>(world.Log(), world.Assets(),
                                                    Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
  });
  // The interface sounds: silent until the audio layer's interface sound system takes this place.
  services.AddSingleton<UI::IUIAudio, UI::SilentUIAudio>();
  if (configure) configure(services);
  return services.BuildProvider();
}

}  // namespace ZibbleRaiders::App
