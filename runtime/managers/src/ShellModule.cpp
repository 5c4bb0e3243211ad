/*
 * Registers the app states, their manager and the screen state-machine runner with the reflection
 * registry as one module, naming the four modules it depends on.
 */
#include <Engine/Module.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>
#include <Zr/ReflectionJson.h>

#include "ZibbleRaiders/Managers/AppManager.h"
#include "ZibbleRaiders/Match/Module.h"
#include "ZibbleRaiders/Tutorial/Module.h"

namespace ZibbleRaiders::Managers {

const Zr::Module& ShellModule() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Shell",
      {&Module(), &UI::LoadingScreen::Module(), &Kelvora::DependencyInjection::EngineModule(),
       &Tutorial::Module()},
      [](Zr::ModuleBuilder& m) {
        // AppStateBase is listed ahead of the four states whose Reflect methods name it as their
        // base.
        m.Class<IAppManagerServices>()
            .Class<HSM::ZibbleRaidersHSMRunner>()
            .Class<AppStateBase>()
            .Class<AppStateLanding>()
            .Class<AppStateMenu>()
            .Class<AppStateGameplay>()
            .Class<AppStateTutorial>()
            .Class<AppManager>();
        // The optional wrapper lets a list that is absent be told apart from one that is empty.
        Zr::Json::RegisterContainer<std::optional<std::vector<std::string>>>();
      });
}

}  // namespace ZibbleRaiders::Managers
