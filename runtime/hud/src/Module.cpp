// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora, so they
// come before anything that opens Kelvora::Engine.
#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/UI/HUD/Module.h"

#include <Engine/Module.h>
#include <ZibbleRaiders/Economy/Module.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/UI/Module.h>

#include "ZibbleRaiders/UI/HUD/ClassSelection.h"

namespace ZibbleRaiders::UI::HUD {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.HUD",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &UI::Module(),
       &Economy::Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<ClassSelection::ClassButton>().Class<ClassSelection::ClassSelection>();
      });
}

}  // namespace ZibbleRaiders::UI::HUD
