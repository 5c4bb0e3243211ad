#include <Engine/Module.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Economy/Module.h>
#include <ZibbleRaiders/UI/Module.h>

#include "ZibbleRaiders/UI/MainMenu/MenuWidgets.h"

namespace ZibbleRaiders::UI::MainMenu {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.MainMenu",
      {&Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &ZibbleRaiders::UI::Module(),
       &ZibbleRaiders::Economy::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<HSM::MainMenu>()
            .Class<BatteryLevelDisplay>()
            .Class<DeviceTimeDisplay>()
            .Class<GraphicsPresetDisplay>()
            .Class<GenericNewIndicator>()
            .Class<ExpRequirementOverlay>()
            .Class<GameVersion>()
            .Class<FeedbackButton>();
      });
}

}  // namespace ZibbleRaiders::UI::MainMenu
