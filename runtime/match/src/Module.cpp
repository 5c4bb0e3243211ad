/*
 * Describes the match managers to the reflection registry as one named module. ServerManager and
 * GameplayManager are tied to their interfaces here, while the input types are listed by type
 * alone. Module() hands back a reference to what the registry defined.
 */
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Match/GameplayManager.h"
#include "ZibbleRaiders/Match/InputManager.h"
#include "ZibbleRaiders/Match/Module.h"
#include "ZibbleRaiders/Match/ServerManager.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"

namespace ZibbleRaiders::Managers {

// The session's classes carry no Reflect of their own: they are described here, for the container.
const Zr::Module& Module() {
  // Settings::Module() is an argument, so it runs before DefineModule and the dependency is there
  // when its address is listed.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Managers", {&Settings::Module()}, [](Zr::ModuleBuilder& m) {
        m.Class<IServerManager>([](Zr::ClassBuilder<IServerManager>& c) {
           c.Name("ZibbleRaiders.Managers.IServerManager").Interface();
         })
            .Class<ServerManager>([](Zr::ClassBuilder<ServerManager>& c) {
              // The constructor takes an options value besides its services, so the class is
              // registered without one and code that holds them makes the instance.
              c.Name("ZibbleRaiders.Managers.ServerManager")
                  .Base<IServerManager>()
                  .Base<Systems::ISystem>()
                  .Base<Systems::IAlwaysUpdatableSystem>()
                  .NoConstructor();
            })
            .Class<IGameplayManager>([](Zr::ClassBuilder<IGameplayManager>& c) {
              c.Name("ZibbleRaiders.Managers.IGameplayManager").Interface();
            })
            .Class<GameplayManager>([](Zr::ClassBuilder<GameplayManager>& c) {
              c.Name("ZibbleRaiders.Managers.GameplayManager").Base<IGameplayManager>().NoConstructor();
            })
            .Class<IInputManager>()
            .Class<InputActionContext>()
            .Class<InputManager>();
      });
}

}  // namespace ZibbleRaiders::Managers
