// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutScreens.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutWindow.h"
#include "ZibbleRaiders/UI/Loadout/RenderSceneControls.h"

#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/UI/Loadout/Module.h"

namespace ZibbleRaiders::UI::Loadout {

// Hands the registry a name, the modules this one depends on and a callback that lists its types.
// The card and scene tests call it before they build any object, and do so again for each one, so
// repeated calls have to be harmless.
const Zr::Module& Module() {
  // The three dependencies are obtained by calling their own module functions, which C++ finishes
  // before DefineModule itself runs.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI.Loadout", {&Zr::BaseModule(), &Kelvora::HSM::Module(), &Economy::Module()},
      [](Zr::ModuleBuilder& m) {
        // These five live in ZibbleRaiders::UI, one namespace further out than the rest. Class
        // takes the type alone; names, bases and fields come from a static Reflect such as the
        // ones in RenderSceneControls.cpp.
        m.Class<UI::IRenderScenes>().Class<UI::UIRenderSceneImage>().Class<UI::ItemUiView>();
        m.Class<UI::UIRotateRenderScene>().Class<UI::UIRenderScene_Case>();
        m.Class<ClassIndicator>()
            .Class<ItemTypeIndicators>()
            .Class<LockedItemIndicator>()
            .Class<DuplicateItemIndicator>()
            .Class<LoadoutCard>()
            .Class<FakeCard>()
            .Class<FlexibleGridLayout>()
            .Class<LoadoutTabs>()
            .Class<LoadoutBase>()
            .Class<ItemLoadout>()
            .Class<CosmeticLoadout>();
        m.Class<LoadoutClassButton>()
            .Class<LoadoutMainMenu>()
            .Class<LoadoutColorButton>()
            .Class<RequiredClassInfo>()
            .Class<LoadoutWindow>()
            .Class<NewItemBadge>()
            .Class<ItemEquipButton>()
            .Class<CustomizeClassPopup>();
        // The lists the templates fill.
        Zr::Engine::Detail::RegisterRefTypes<Zr::Engine::GameObject>();
        Zr::Engine::Detail::RegisterRefTypes<Zr::Engine::UI::Image>();
        Zr::Engine::Detail::RegisterRefTypes<ZibbleRaiders::UI::WidgetSwitcher>();
        // The three types from here on are also registered as classes above; this call covers
        // references to them.
        Zr::Engine::Detail::RegisterRefTypes<ClassIndicator>();
        Zr::Engine::Detail::RegisterRefTypes<LoadoutClassButton>();
        Zr::Engine::Detail::RegisterRefTypes<LoadoutColorButton>();
      });
}

}  // namespace ZibbleRaiders::UI::Loadout
