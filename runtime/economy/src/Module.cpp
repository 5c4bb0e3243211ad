// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora, so they
// come before anything that opens Kelvora::Engine.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Economy/MatchRewards/MatchResultSource.h"
#include "ZibbleRaiders/Economy/MatchRewards/PrepareMatchRewards.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"

#include "ZibbleRaiders/Economy/Module.h"

#include "PlatformWire.h"
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Events/SessionEvents.h"

#include "Engine/Module.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/Economy/Loadout/ItemCardData.h"
#include "ZibbleRaiders/Economy/MatchRewards/ClassXP.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "ZibbleRaiders/UI/Module.h"

namespace ZibbleRaiders::Economy {

// The dependency pointers are arguments, so the Module() function of every module in the list runs
// before DefineModule is entered. The callback then holds the type registrations: a class this
// library wants reflected needs an entry there as well as its own Reflect function.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Economy",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::HSM::Module(),
       &Items::Client::Engine::Module(), &UI::Module(), &Analytics::Module(),
       &Kelvora::Identity::Client::Engine::Module(), &Events::Module()},
      [](Zr::ModuleBuilder& m) {
        using UI::Loadout::ItemCardState;
        // The text names are spelled out separately from the enumerators, so renaming an
        // enumerator in C++ leaves its registered name as it was. A state added to the enum needs
        // its own pair here to be registered by name.
        m.Enum<ItemCardState>("ZibbleRaiders.UI.Loadout.ItemCardState",
                              {{"Owned", ItemCardState::Owned},
                               {"LoadoutUnlocking", ItemCardState::LoadoutUnlocking},
                               {"LoadoutLocked", ItemCardState::LoadoutLocked},
                               {"ZibbleRoad", ItemCardState::ZibbleRoad},
                               {"Claimable", ItemCardState::Claimable},
                               {"InDevelopment", ItemCardState::InDevelopment},
                               {"Equipped", ItemCardState::Equipped}});
        m.Class<ZrUtility>();
        // StoreManager's Reflect names IDealPurchases as its base, and the interface goes in first
        // within the chain. The other interface and implementation pairs below keep the same
        // order.
        m.Class<Managers::IDealPurchases>().Class<Managers::StoreManager>();
        m.Class<Managers::IAdMediationManager>().Class<Managers::AdMediationManager>();
        // The wire bodies come from a header private to this library's sources, so their
        // registration stays behind one function instead of being listed here.
        Managers::Wire::Register(m);
        m.Class<HSM::Store::DisplayedChances>();
        m.Class<HSM::Store::IPurchasingContext>().Class<HSM::Store::PurchasingContext>();
        m.Class<HSM::Rewards::IRewardContext>().Class<HSM::Rewards::RewardContext>();
        m.Class<UI::ZibbleRoad::ZibbleRoadContext>();
        m.Class<UI::MatchRewards::IMatchRewardsContext>().Class<UI::MatchRewards::MatchRewardsContext>();
        m.Class<HSM::MatchEndRewards::PrepareMatchRewards>();
        m.Class<UI::MatchRewards::IMatchResultSource>();
        m.Class<UI::MatchRewards::ClassXP>();
        // InventoryWidget is registered as abstract and is the reflected base of the medal bar and
        // the token counter, so it goes in ahead of the two on the next line.
        m.Class<UI::Store::PurchaseButton>().Class<UI::Store::InventoryWidget>();
        m.Class<UI::Store::MayhemMedalBar>().Class<UI::Store::ZibbleTokensCounter>();
      });
}

}  // namespace ZibbleRaiders::Economy
