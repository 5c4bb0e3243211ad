// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/UI/Store/OfferPopups.h"
#include "ZibbleRaiders/UI/Store/PurchaseStates.h"
#include "ZibbleRaiders/UI/Store/StoreScreen.h"

#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/UI/Store/Module.h"

namespace ZibbleRaiders::UI::Store {

// Hands the registry the module's name, the modules it builds on and a callback that registers
// this module's types. The dependencies cover the state machine and economy types that the classes
// here derive from or use.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Store", {&Zr::BaseModule(), &Kelvora::HSM::Module(), &Economy::Module()},
      [](Zr::ModuleBuilder& m) {
        // PlayAd reflects a field of this enum, and the strings are the names its values go by.
        m.Enum<Managers::AdType>("ZibbleRaiders.Managers.AdType",
                                 {{"RewardedVideo", Managers::AdType::RewardedVideo},
                                  {"Interstitial", Managers::AdType::Interstitial}});
        using namespace HSM::Store;
        m.Class<PurchaseSelectedDeal>()
            .Class<WaitForIapComplete>()
            .Class<PlayAd>()
            .Class<ShouldShowInterstitial>()
            .Class<CheckAdAvailability>()
            .Class<IsItemOwned>()
            .Class<UpdateItemInventory>()
            .Class<ClaimMatchRewardBonus>();
        m.Class<UI::Store::StoreBinding>()
            .Class<UI::Store::StoreDeal>()
            .Class<UI::Store::FreeWheelDeal>()
            .Class<UI::Store::WheelDeal>()
            .Class<UI::Store::WheelRewardPreview>()
            .Class<UI::Store::IAPDeal>()
            .Class<UI::Store::StoreZibbleTokens>()
            .Class<UI::Store::NextDropTimeText>();
        // Two classes are called IAPPopup: the view in UI::MainMenu and the state in HSM that
        // clones it. Their reflected names differ by namespace too, so keep both registrations.
        m.Class<UI::MainMenu::IAPPopup>()
            .Class<HSM::IAPPopup>()
            .Class<UI::Store::IapRecommendationPopup>()
            .Class<UI::Store::ItemPurchaseConfirmationPopup>();
        // Tiles hold references to plain game objects, singly as in IAPDeal and in lists as in
        // FreeWheelDeal.
        Zr::Engine::Detail::RegisterRefTypes<Zr::Engine::GameObject>();
      });
}

}  // namespace ZibbleRaiders::UI::Store
