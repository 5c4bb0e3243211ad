/*
 * Describes the shell's interface behaviours to the reflection registry as one module. The module
 * lists the interface, shell manager, item and identity modules it builds on, and its callback
 * registers the app state names and the behaviour classes. Each class supplies its own type name
 * and fields through its Reflect function.
 */
#include "ZibbleRaiders/UI/Shell/Module.h"

#include "ZibbleRaiders/UI/Shell/ShellWidgets.h"

#include <Kelvora/Identity/Client/Extensions/DependencyInjection.h>
#include <ZibbleRaiders/Items/Client/Engine/Module.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/UI/Module.h>
#include <Zr/ReflectionJson.h>

namespace ZibbleRaiders::UI::Shell {

const Zr::Module& Module() {
  using Managers::AppState;
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.Shell",
      {&UI::Module(), &Managers::ShellModule(), &Items::Client::Engine::Module(),
       &Kelvora::Identity::Client::Module()},
      [](Zr::ModuleBuilder& m) {
        // Authored lists of app states name them.
        m.Enum<AppState>("ZibbleRaiders.Managers.AppState", {{"Start", AppState::Start},
                                                             {"Landing", AppState::Landing},
                                                             {"Menu", AppState::Menu},
                                                             {"Gameplay", AppState::Gameplay},
                                                             {"Tutorial", AppState::Tutorial}});
        // The list type behind m_disableInStates, which a template writes as an array of state
        // names, such as ["Landing", "Gameplay"].
        Zr::Json::RegisterContainer<std::vector<AppState>>();
        m.Class<ConditionalDisable>().Class<PlayerProfileBar>();
        m.Class<Utils::DisableInAppStates>();
        m.Class<Animation::PlayAudio>();
      });
}

}  // namespace ZibbleRaiders::UI::Shell
