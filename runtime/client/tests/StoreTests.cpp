// The store and the advertisements in the running client, against the local store, ad service
// and items service: the order a real-money grant is announced in, a grant that fails kept
// pending and delivered once at the next start, what the ad service serves, and a race for the
// last unit through the store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ShellFixture.h"

#include <LocalServices/Ads/AdsService.h>
#include <LocalServices/Store/StoreService.h>
#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Economy/Ads/AdMediation.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/StoreManager.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Store/StoreScreen.h>
#include <Zr/Services/ServiceHost.h>
#include <nlohmann/json.hpp>

using namespace ShellTesting;
using ZibbleRaiders::Extensions;
using ZibbleRaiders::Items::Client::Engine::IEngineItemService;
namespace Managers = ZibbleRaiders::Managers;

namespace {

// The build's ad settings, as the client reads them.
void WithAds(ZibbleRaiders::Client::EmbeddedServices::Options& local) {
  std::ifstream file(std::string(ZR_CONTENT_DIR) + "/settings/AdMediation.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto settings = nlohmann::json::parse(text.str());
  local.AdAppKey = settings.at("AppKey");
  local.RewardedAdUnitId = settings.at("RewardedAdUnitId");
  local.InterstitialAdUnitId = settings.at("InterstitialAdUnitId");
}

// A device that is signed in and has played its practice match, at the menu.
const Device& MenuDevice() {
  static const Device device = [] {
    Device d("store-played");
    Shell s(d);
    EXPECT_TRUE(s.SkipTheTutorial());
    EXPECT_TRUE(s.Started(AppState::Gameplay));
    s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
    EXPECT_TRUE(s.Started(AppState::Menu));
    auto items = s.Resolve<IEngineItemService>();
    EXPECT_TRUE(s.RunUntil([&] { return ZibbleRaiders::App::Progress::IsPracticeMatchCompleted(*items); }));
    return d;
  }();
  return device;
}

// Every announcement of the store, in order.
struct StoreLog {
  std::vector<std::string> Lines;
  void Follow(Managers::StoreManager& store) {
    store.OnIapPurchaseSuccess() +=
        Managers::StoreManager::IapPurchaseSuccess::Handler([this](const Managers::IapPurchaseEventData& e) {
          Lines.push_back("iap " + e.DealId + " " + e.ProductId);
        });
    store.OnIapPurchaseFailed() += Managers::StoreManager::IapPurchaseFailed::Handler(
        [this](Managers::PurchaseFailureReason reason, const std::string&) {
          Lines.push_back(std::string("iap failed ") + Managers::ToString(reason));
        });
    store.OnDealPurchaseSuccess() += Managers::IDealPurchases::DealPurchaseSuccess::Handler(
        [this](const Managers::DealPurchaseEventData& e) { Lines.push_back("deal " + e.Deal->Id()); });
    store.OnDealPurchaseFailed() +=
        Managers::IDealPurchases::DealPurchaseFailed::Handler([this](std::int32_t code, const std::string&) {
          Lines.push_back("deal failed " + std::to_string(code));
        });
  }
};

// At the menu with the store started, its announcements followed from start-up on.
struct StoreRun {
  Shell S;
  StoreLog Log;
  std::shared_ptr<Managers::StoreManager> Store;
  std::shared_ptr<IEngineItemService> Items;

  explicit StoreRun(const Device& device, Shell::Setup setup = {}) : S(device, WithLocal(std::move(setup))) {
    EXPECT_TRUE(S.RunUntil([&] { return AppManager::Instance()->ServiceProvider() != nullptr; }));
    Store = S.Resolve<Managers::StoreManager>();
    Log.Follow(*Store);
    Items = S.Resolve<IEngineItemService>();
    EXPECT_TRUE(S.Started(AppState::Menu));
    EXPECT_TRUE(S.RunUntil([&] { return Store->Initialized(); })) << Store->StoreStatus();
  }
  static Shell::Setup WithLocal(Shell::Setup setup) {
    setup.Local = WithAds;
    return setup;
  }
  std::size_t Pending() { return S.Local->Store()->PendingPurchases().size(); }
};

}  // namespace

TEST(Store, ARealMoneyPurchaseIsGrantedThenAnnouncedInOrder) {
  Device device("store-iap");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  std::string price;
  ASSERT_TRUE(run.Store->TryGetIapPriceString("zr.tokens.small", price));
  EXPECT_EQ(price, "$0.99");
  const std::int32_t tokens = Extensions::GetZibbleTokens(*run.Items);
  run.Store->PurchaseDeal(run.Items->GetDeal("deal.iap.currency.small"), 1, "default", false);
  ASSERT_TRUE(run.S.RunUntil([&] { return run.Log.Lines.size() >= 2; }));
  run.S.RunUntil([&] { return run.Pending() == 0; }, 200);
  EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"iap deal.iap.currency.small zr.tokens.small",
                                                     "deal deal.iap.currency.small"}));
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  EXPECT_EQ(run.Pending(), 0u) << "a granted payment is confirmed";
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

TEST(Store, AGrantThatFailsStaysPendingAndIsDeliveredOnceAtTheNextStart) {
  Device device("store-pending");
  device.CopyFrom(MenuDevice());
  std::int32_t tokens = 0;
  {
    StoreRun run(device);
    tokens = Extensions::GetZibbleTokens(*run.Items);
    run.S.Local->Items()->Host().Controls().Inject("POST", "/api/shop/purchase", Zr::Services::Fault{}, 1);
    run.Store->PurchaseDeal(run.Items->GetDeal("deal.iap.currency.small"), 1, "default", false);
    ASSERT_TRUE(run.S.RunUntil([&] { return !run.Log.Lines.empty(); }));
    EXPECT_EQ(run.Log.Lines, std::vector<std::string>{"iap failed Unknown"});
    EXPECT_EQ(run.Pending(), 1u) << "the payment is kept";
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens);
  }
  {
    // The next start hands the payment over again; it is granted once and confirmed.
    StoreRun run(device);
    ASSERT_TRUE(run.S.RunUntil([&] { return run.Pending() == 0; }));
    run.S.RunUntil([&] { return false; }, 60);
    EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"iap deal.iap.currency.small zr.tokens.small",
                                                       "deal deal.iap.currency.small"}));
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  }
  {
    StoreRun run(device);
    run.S.RunUntil([&] { return false; }, 60);
    EXPECT_TRUE(run.Log.Lines.empty()) << run.Log.Lines.front();
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  }
}

TEST(Store, TwoPurchasesOfTheLastUnitAtOnceSellItOnce) {
  Device device("store-race");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  ASSERT_EQ(Extensions::GetFreeWheelSpins(*run.Items), 1);
  auto deal = run.Items->GetDeal("deal.wheel.free");
  run.Store->PurchaseDeal(deal, 1, "default", false);
  run.Store->PurchaseDeal(deal, 1, "default", false);
  ASSERT_TRUE(run.S.RunUntil([&] { return run.Log.Lines.size() >= 2; }));
  std::sort(run.Log.Lines.begin(), run.Log.Lines.end());
  EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"deal deal.wheel.free", "deal failed 400"}));
  EXPECT_EQ(Extensions::GetFreeWheelSpins(*run.Items), 0);
}

TEST(Store, AdsComeFromTheLocalServiceAfterSignIn) {
  Device device("store-ads");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  auto ads = run.S.Resolve<Managers::IAdMediationManager>();
  ASSERT_TRUE(
      run.S.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
  std::vector<std::string> events;
  auto rewarded =
      Kelvora::Events::Abstractions::EventHandlers<Managers::EventRewardedVideoOnAdRewarded>::Handler(
          [&](Managers::EventRewardedVideoOnAdRewarded& e) { events.push_back("rewarded " + e.Placement); });
  auto closed = Kelvora::Events::Abstractions::EventHandlers<Managers::EventRewardedOnAdClosed>::Handler(
      [&](Managers::EventRewardedOnAdClosed& e) { events.push_back("closed " + e.AdInfo.PlacementName); });
  Managers::EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
  Managers::EventManager::RegisterHandler<Managers::EventRewardedOnAdClosed>(closed);
  ads->StartAd(Managers::AdType::RewardedVideo, "IAP_Store");
  run.S.RunUntil([&] { return events.size() >= 2; });
  Managers::EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
  Managers::EventManager::UnregisterHandler<Managers::EventRewardedOnAdClosed>(closed);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded IAP_Store", "closed IAP_Store"}));
  EXPECT_EQ(run.S.Local->Ads()->Impressions().at("IAP_Store"), 1);
  // The next rewarded ad is loaded at once.
  EXPECT_TRUE(
      run.S.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
}

namespace {

// The binding of the screen that is up now, of type T.
template <class T>
T* Shown(Shell& s) {
  for (T* screen : s.World->FindObjectsOfType<T>())
    if (screen->GetGameObject().ActiveInHierarchy()) return screen;
  return nullptr;
}

Kelvora::HSM::StateHandlers::EngineStateBinding* MainMenu(Shell& s) {
  for (auto* binding : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
    if (binding->GetGameObject().Name() == "MainMenu" && binding->GetGameObject().ActiveInHierarchy())
      return binding;
  return nullptr;
}

}  // namespace

TEST(Store, TheMenuOpensTheStoreWhoseTilesSell) {
  Device device("store-screen");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  Shell& s = run.S;
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  MainMenu(s)->OnExitState("Store");
  ZibbleRaiders::UI::Store::StoreBinding* store = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  s.RunUntil([&] { return false; }, 5);

  // One tile per real-money token offer, by token amount, with the store's price.
  auto* tokens = store->m_storeZibbleTokens.Get();
  ASSERT_NE(tokens, nullptr);
  std::vector<std::string> offers;
  for (const auto& element : tokens->Elements())
    if (auto* tile = element.Get(); tile && tile->GetGameObject().ActiveSelf())
      offers.push_back(tile->Deal()->Id() + " " + tile->m_priceText.Get()->GetText());
  EXPECT_EQ(offers,
            (std::vector<std::string>{"deal.iap.currency.small $0.99", "deal.iap.currency.medium $4.99",
                                      "deal.iap.currency.large $9.99"}));

  // A token deal through the purchase state.
  const std::int32_t before = Extensions::GetZibbleTokens(*run.Items);
  auto* beanie = Shown<ZibbleRaiders::UI::Store::StoreDeal>(s);
  ASSERT_NE(beanie, nullptr);
  const std::string price = beanie->m_priceText.Get()->GetText();
  beanie->OnClick();
  store->OnExitState("Buy");
  ASSERT_TRUE(s.RunUntil([&] { return run.Log.Lines.size() >= 1; }));
  EXPECT_EQ(run.Log.Lines.back(), "deal deal.headwear.beanie");
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), before - std::stoi(price));
  // What it granted, revealed; claiming it returns to the store.
  ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }));
  EXPECT_EQ(reward->m_itemName.Get()->GetText(), "Beanie");
  reward->OnExitState("Claim");
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));

  // A real-money offer: the payment, then its grant, then back in the store.
  store->m_storeZibbleTokens.Get()->Elements().at(1).Get()->SelectAndPurchase();
  ASSERT_TRUE(s.RunUntil([&] { return run.Log.Lines.size() >= 3; }));
  EXPECT_EQ(run.Log.Lines[1], "iap deal.iap.currency.medium zr.tokens.medium");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  // A declined payment ends in the popup that says why.
  s.Local->Store()->Host().Controls().Inject("POST", "/api/store/purchases",
                                             Zr::Services::Fault{.Status = 402, .Body = "declined"}, 1);
  store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s);
  store->m_storeZibbleTokens.Get()->Elements().at(0).Get()->SelectAndPurchase();
  ASSERT_TRUE(s.RunUntil([&] { return !s.Popups.empty(); }));
  EXPECT_EQ(s.Popups.back(), "Purchase failed: The payment was declined.");

  // Closing the store returns to the main menu.
  s.World->FindObjectsOfType<ZibbleRaiders::HSM::GenericMessagePopup>().front()->OnExitState("Closed");
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  store->OnExitState("Close");
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}
