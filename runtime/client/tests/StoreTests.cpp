// The store and the advertisements in the running client, against the local store, ad service
// and items service: the order a real-money grant is announced in, a grant that fails kept
// pending and delivered once at the next start, what the ad service serves, and a race for the
// last unit through the store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ShellFixture.h"

#include <ZibbleRaiders/Economy/ItemIdUtility.h>

#include <LocalServices/Ads/AdsService.h>
#include <LocalServices/Store/StoreService.h>
#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Audio/AudioPlayer.h>
#include <ZibbleRaiders/Audio/MusicSystem.h>
#include <ZibbleRaiders/Economy/Ads/AdMediation.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/StoreManager.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/UI/Rewards/MatchRewards.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Rewards/RewardWheelStates.h>
#include <ZibbleRaiders/UI/Store/OfferPopups.h>
#include <ZibbleRaiders/UI/Store/StoreScreen.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadStates.h>
#include <ZibbleRaiders/UI/ZibbleRoad/ZibbleRoadButton.h>
#include <Zr/Services/ServiceHost.h>
#include <nlohmann/json.hpp>

using namespace ShellTesting;
using ZibbleRaiders::Extensions;
using ZibbleRaiders::Items::Client::Engine::IEngineItemService;
namespace Managers = ZibbleRaiders::Managers;

namespace {

// The build's ad settings, as the client reads them.
void WithAds(ZibbleRaiders::Client::EmbeddedServices::Options& local) {
  // A missing or unreadable file leaves the text empty, and nlohmann's parse throws on empty
  // input, so a wrong content path ends the calling test with an exception instead of a client
  // without ads.
  std::ifstream file(std::string(ZR_CONTENT_DIR) + "/settings/AdMediation.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto settings = nlohmann::json::parse(text.str());
  // A key that is absent makes at() throw too, so the options are not left half filled without
  // notice.
  local.AdAppKey = settings.at("AppKey");
  local.RewardedAdUnitId = settings.at("RewardedAdUnitId");
  local.InterstitialAdUnitId = settings.at("InterstitialAdUnitId");
}

// A device that is signed in and has played its practice match, at the menu. `tutorialDone`:
// the account starts with the tutorial done elsewhere, so its wallet holds the starting tokens
// only (the tutorial's completion reward is not in it).
void PlayThePracticeMatch(const Device& d, bool tutorialDone) {
  // The shell lives only inside this function, so the client is shut down before a caller copies
  // the device. What the match left behind passes on through the device alone.
  Shell::Setup setup;
  if (tutorialDone) {
    setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
      // Owning this ticket from the start is what stands for a finished tutorial, so
      // SkipTheTutorial is not called in this case.
      local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId};
    };
  }
  Shell s(d, setup);
  if (!tutorialDone) {
    // These checks do not stop the function, and a failure is reported under whichever test asked
    // for the prepared device first.
    EXPECT_TRUE(s.SkipTheTutorial());
  }
  EXPECT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  EXPECT_TRUE(s.Started(AppState::Menu));
  auto items = s.Resolve<IEngineItemService>();
  // Being at the menu is not enough: the completed match is read from the player's items, so the
  // run goes on until it shows there. A copy taken earlier could send the next start back into the
  // practice match.
  EXPECT_TRUE(s.RunUntil([&] { return ZibbleRaiders::App::Progress::IsPracticeMatchCompleted(*items); }));
}

// Both statics are set up once per process, on the first call and in this order, so the match is
// played once for all tests that copy the device. `played` exists for its side effect: the comma
// expression runs the match and then yields true. Tests buy things on a copy, never on this
// device, or later tests would start from a changed account.
const Device& MenuDevice() {
  static const Device device("store-played");
  static const bool played = (PlayThePracticeMatch(device, false), true);
  (void)played;
  return device;
}

// Built once like MenuDevice, but as an account whose tutorial was already done. The road tests
// copy it because they depend on a small wallet: one of them needs fewer than 80 tokens left after
// buying a wrench.
const Device& StartingTokensDevice() {
  static const Device device("store-starting-tokens");
  static const bool played = (PlayThePracticeMatch(device, true), true);
  (void)played;
  return device;
}

// Every announcement of the store, in order.
struct StoreLog {
  // One list for all four events, so the order between payment and deal announcements can be
  // compared as well as their content. A real-money purchase that works gives an "iap" line and
  // then a "deal" line; one paid in tokens gives the "deal" line alone.
  std::vector<std::string> Lines;
  // The handlers capture this log's address, so a log must not be copied or moved once it follows
  // a store. StoreRun therefore keeps it as a plain member.
  void Follow(Managers::StoreManager& store) {
    store.OnIapPurchaseSuccess() +=
        Managers::StoreManager::IapPurchaseSuccess::Handler([this](const Managers::IapPurchaseEventData& e) {
          Lines.push_back("iap " + e.DealId + " " + e.ProductId);
        });
    store.OnIapPurchaseFailed() += Managers::StoreManager::IapPurchaseFailed::Handler(
        [this](Managers::PurchaseFailureReason reason, const std::string&) {
          // Only the reason's name is kept, as in "iap failed Unknown". The message text is
          // dropped, so its wording can change without breaking the comparisons.
          Lines.push_back(std::string("iap failed ") + Managers::ToString(reason));
        });
    store.OnDealPurchaseSuccess() += Managers::IDealPurchases::DealPurchaseSuccess::Handler(
        [this](const Managers::DealPurchaseEventData& e) { Lines.push_back("deal " + e.Deal->Id()); });
    store.OnDealPurchaseFailed() +=
        Managers::IDealPurchases::DealPurchaseFailed::Handler([this](std::int32_t code, const std::string&) {
          // The number is kept as it comes: a purchase turned down with code 400 is logged as
          // "deal failed 400".
          Lines.push_back("deal failed " + std::to_string(code));
        });
  }
};

// At the menu with the store started, its announcements followed from start-up on.
struct StoreRun {
  // Declared first because the members below are resolved from it: it is constructed before them,
  // and the two shared pointers are released before the shell goes.
  Shell S;
  StoreLog Log;
  std::shared_ptr<Managers::StoreManager> Store;
  std::shared_ptr<IEngineItemService> Items;

  // The setup passes through WithLocal before the shell starts, so a caller may fill in Options,
  // but a Local of its own is replaced. A test that needs other local services runs a Shell
  // directly, as the free wheel test does.
  explicit StoreRun(const Device& device, Shell::Setup setup = {}) : S(device, WithLocal(std::move(setup))) {
    // Services can be resolved only once the provider exists, and the log has to follow the store
    // before the menu is reached. A payment left pending by an earlier run is delivered during
    // start-up, and its announcements would be missed by a later subscription.
    EXPECT_TRUE(S.RunUntil([&] { return AppManager::Instance()->ServiceProvider() != nullptr; }));
    Store = S.Resolve<Managers::StoreManager>();
    Log.Follow(*Store);
    Items = S.Resolve<IEngineItemService>();
    EXPECT_TRUE(S.Started(AppState::Menu));
    // The store gets ready on its own schedule, so reaching the menu does not mean that deals can
    // be bought. On failure its status text is printed to tell what it was waiting for.
    EXPECT_TRUE(S.RunUntil([&] { return Store->Initialized(); })) << Store->StoreStatus();
  }
  static Shell::Setup WithLocal(Shell::Setup setup) {
    // This overwrites Local instead of wrapping it, so settings made there by the caller are lost.
    setup.Local = WithAds;
    return setup;
  }
  // Counts payments on the service's side, not the client's. Zero after a purchase means the
  // client has confirmed it; one means the payment would be handed over again.
  std::size_t Pending() { return S.Local->Store()->PendingPurchases().size(); }
};

}  // namespace

TEST(Store, ARealMoneyPurchaseIsGrantedThenAnnouncedInOrder) {
  Device device("store-iap");
  // The copy gives this test an account of its own that is already past the tutorial and the
  // practice match, so the start leads to the menu and purchases here do not reach other tests.
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  std::string price;
  ASSERT_TRUE(run.Store->TryGetIapPriceString("zr.tokens.small", price));
  EXPECT_EQ(price, "$0.99");
  // The balance is read first and compared as a difference, so the test does not depend on how
  // many tokens the tutorial or the match gave.
  const std::int32_t tokens = Extensions::GetZibbleTokens(*run.Items);
  run.Store->PurchaseDeal(run.Items->GetDeal("deal.iap.currency.small"), 1, "default", false);
  ASSERT_TRUE(run.S.RunUntil([&] { return run.Log.Lines.size() >= 2; }));
  // The confirmation may arrive after both announcements, so it gets some more time. The result is
  // ignored here because the check of Pending below reports it with a better message.
  run.S.RunUntil([&] { return run.Pending() == 0; }, 200);
  EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"iap deal.iap.currency.small zr.tokens.small",
                                                     "deal deal.iap.currency.small"}));
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  EXPECT_EQ(run.Pending(), 0u) << "a granted payment is confirmed";
  // The streamed message is evaluated only when the check fails, which is when the list has a
  // first entry, so front() is not called on an empty list.
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

TEST(Store, AGrantThatFailsStaysPendingAndIsDeliveredOnceAtTheNextStart) {
  Device device("store-pending");
  device.CopyFrom(MenuDevice());
  // Declared outside the blocks because the balance before the purchase is compared across all
  // three starts.
  std::int32_t tokens = 0;
  {
    // Each block is one run of the client: the closing brace shuts it down, and the next StoreRun
    // starts again on the same device, which carries the account and the pending payment over.
    StoreRun run(device);
    tokens = Extensions::GetZibbleTokens(*run.Items);
    // The fault sits on the items service's purchase route, not on the store's, so the payment
    // goes through and only the grant fails. That is the one case in which a payment has to be
    // kept.
    run.S.Local->Items()->Host().Controls().Inject("POST", "/api/shop/purchase", Zr::Services::Fault{}, 1);
    run.Store->PurchaseDeal(run.Items->GetDeal("deal.iap.currency.small"), 1, "default", false);
    ASSERT_TRUE(run.S.RunUntil([&] { return !run.Log.Lines.empty(); }));
    // Exactly one line: without a grant there must be no "deal" announcement, and the payment must
    // not be announced as a success either.
    EXPECT_EQ(run.Log.Lines, std::vector<std::string>{"iap failed Unknown"});
    EXPECT_EQ(run.Pending(), 1u) << "the payment is kept";
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens);
  }
  {
    // The next start hands the payment over again; it is granted once and confirmed.
    StoreRun run(device);
    ASSERT_TRUE(run.S.RunUntil([&] { return run.Pending() == 0; }));
    // The predicate never holds, so this runs to its limit of 60 and leaves time for a second
    // delivery. Without it the comparison below could pass before a duplicate showed up.
    run.S.RunUntil([&] { return false; }, 60);
    EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"iap deal.iap.currency.small zr.tokens.small",
                                                       "deal deal.iap.currency.small"}));
    // Still the balance from before the first run plus 100: a payment granted twice would give
    // 200.
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  }
  {
    StoreRun run(device);
    // A third start with nothing pending must stay silent. The wait runs to its limit, since no
    // event can mark that nothing happened.
    run.S.RunUntil([&] { return false; }, 60);
    EXPECT_TRUE(run.Log.Lines.empty()) << run.Log.Lines.front();
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens + 100);
  }
}

TEST(Store, TwoPurchasesOfTheLastUnitAtOnceSellItOnce) {
  Device device("store-race");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  // The race needs exactly one unit in stock. With two, both purchases could succeed and the test
  // would prove nothing.
  ASSERT_EQ(Extensions::GetFreeWheelSpins(*run.Items), 1);
  auto deal = run.Items->GetDeal("deal.wheel.free");
  // The test does not wait between the two calls, so the second is made before the result of the
  // first has been looked at. The same deal object serves both.
  run.Store->PurchaseDeal(deal, 1, "default", false);
  run.Store->PurchaseDeal(deal, 1, "default", false);
  ASSERT_TRUE(run.S.RunUntil([&] { return run.Log.Lines.size() >= 2; }));
  // Which of the two purchases wins is left open, so the lines are sorted before they are
  // compared. Both begin with "deal ", and then "d" comes before "f", which puts the success
  // first.
  std::sort(run.Log.Lines.begin(), run.Log.Lines.end());
  EXPECT_EQ(run.Log.Lines, (std::vector<std::string>{"deal deal.wheel.free", "deal failed 400"}));
  // One success and one refusal take one spin: the count ends at 0 and not below.
  EXPECT_EQ(Extensions::GetFreeWheelSpins(*run.Items), 0);
}

TEST(Store, AdsComeFromTheLocalServiceAfterSignIn) {
  Device device("store-ads");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  auto ads = run.S.Resolve<Managers::IAdMediationManager>();
  // The ad is loaded in the background, so the test waits for this placement to report one before
  // it starts it.
  ASSERT_TRUE(
      run.S.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
  std::vector<std::string> events;
  // The handlers are kept in variables because the same objects are needed again to unregister
  // them. They write to the local `events`, so they must be gone from the event manager before
  // this function returns.
  auto rewarded =
      Kelvora::Events::Abstractions::EventHandlers<Managers::EventRewardedVideoOnAdRewarded>::Handler(
          [&](Managers::EventRewardedVideoOnAdRewarded& e) { events.push_back("rewarded " + e.Placement); });
  auto closed = Kelvora::Events::Abstractions::EventHandlers<Managers::EventRewardedOnAdClosed>::Handler(
      [&](Managers::EventRewardedOnAdClosed& e) { events.push_back("closed " + e.AdInfo.PlacementName); });
  Managers::EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
  Managers::EventManager::RegisterHandler<Managers::EventRewardedOnAdClosed>(closed);
  ads->StartAd(Managers::AdType::RewardedVideo, "IAP_Store");
  // The result is deliberately not asserted: a fatal failure would leave the function here, with
  // both handlers still registered and pointing at a dead vector. If an event is missing, the
  // comparison after the clean-up reports it.
  run.S.RunUntil([&] { return events.size() >= 2; });
  Managers::EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
  Managers::EventManager::UnregisterHandler<Managers::EventRewardedOnAdClosed>(closed);
  // The reward has to come before the close. The two events carry the placement in different
  // fields, and both must name the one that was started.
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded IAP_Store", "closed IAP_Store"}));
  // Counted by the ad service itself, which shows that the ad was really served. With no
  // impression for this placement, at() throws and the test fails as well.
  EXPECT_EQ(run.S.Local->Ads()->Impressions().at("IAP_Store"), 1);
  // The next rewarded ad is loaded at once.
  EXPECT_TRUE(
      run.S.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
}

namespace {

// The binding of the screen that is up now, of type T.
template <class T>
T* Shown(Shell& s) {
  // Screens that are hidden, or that sit under a hidden parent, are found as well and have to be
  // skipped. Null means that no such screen is up, which is why most callers poll this inside
  // RunUntil. The pointer is borrowed from the scene and must not be deleted.
  for (T* screen : s.World->FindObjectsOfType<T>())
    if (screen->GetGameObject().ActiveInHierarchy()) return screen;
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
  // The predicate also stores what it finds, so `store` points to the open screen as soon as the
  // wait succeeds. The same pattern is used for the other screens below.
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  // A predicate that stays false runs to the limit of 5, which gives the screen a moment after it
  // first shows before its tiles are read.
  s.RunUntil([&] { return false; }, 5);

  // One tile per real-money token offer, by token amount, with the store's price.
  auto* tokens = store->m_storeZibbleTokens.Get();
  ASSERT_NE(tokens, nullptr);
  // Empty and inactive elements are passed over, so only tiles the player can see are listed. The
  // vector keeps their order, so the comparison checks the sorting as well as the texts.
  std::vector<std::string> offers;
  for (const auto& element : tokens->Elements())
    if (auto* tile = element.Get(); tile && tile->GetGameObject().ActiveSelf())
      offers.push_back(tile->Deal()->Id() + " " + tile->m_priceText.Get()->GetText());
  EXPECT_EQ(offers,
            (std::vector<std::string>{"deal.iap.currency.small $0.99", "deal.iap.currency.medium $4.99",
                                      "deal.iap.currency.large $9.99"}));

  // A token deal through the purchase state.
  const std::int32_t before = Extensions::GetZibbleTokens(*run.Items);
  // The first active deal tile on the screen. Nothing here proves that it sells the beanie; the
  // log line checked after the purchase does.
  auto* beanie = Shown<ZibbleRaiders::UI::Store::StoreDeal>(s);
  ASSERT_NE(beanie, nullptr);
  // The price is copied before the click and later turned into a number, so the tile's text must
  // be a plain integer. The expected balance then follows the tile instead of a fixed price.
  const std::string price = beanie->m_priceText.Get()->GetText();
  // Two steps: the click picks the deal on the tile, and the exit "Buy" then leaves the store for
  // the purchase.
  beanie->OnClick();
  store->OnExitState("Buy");
  ASSERT_TRUE(s.RunUntil([&] { return run.Log.Lines.size() >= 1; }));
  // The last line is also the only one so far: no "iap" line comes with it, since no real money
  // was involved.
  EXPECT_EQ(run.Log.Lines.back(), "deal deal.headwear.beanie");
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), before - std::stoi(price));
  // What it granted, revealed; claiming it returns to the store.
  ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }));
  EXPECT_EQ(reward->m_itemName.Get()->GetText(), "Beanie");
  reward->OnExitState("Claim");
  // The pointer is fetched anew because the store was left and opened again in between.
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));

  // A real-money offer: the payment, then its grant, then back in the store.
  store->m_storeZibbleTokens.Get()->Elements().at(1).Get()->SelectAndPurchase();
  // The beanie left one line and the offer adds two, a payment and a grant, so the wait is for
  // three. Index 1 is then the payment's line.
  ASSERT_TRUE(s.RunUntil([&] { return run.Log.Lines.size() >= 3; }));
  EXPECT_EQ(run.Log.Lines[1], "iap deal.iap.currency.medium zr.tokens.medium");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  // A declined payment ends in the popup that says why.
  s.Local->Store()->Host().Controls().Inject("POST", "/api/store/purchases",
                                             Zr::Services::Fault{.Status = 402, .Body = "declined"}, 1);
  store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s);
  // Element 0 is the $0.99 offer. The fault set above answers the payment request itself with
  // status 402 and the body "declined", so the purchase ends before any grant.
  store->m_storeZibbleTokens.Get()->Elements().at(0).Get()->SelectAndPurchase();
  ASSERT_TRUE(s.RunUntil([&] { return !s.Popups.empty(); }));
  EXPECT_EQ(s.Popups.back(), "Purchase failed: The payment was declined.");

  // Closing the store returns to the main menu.
  s.World->FindObjectsOfType<ZibbleRaiders::HSM::GenericMessagePopup>().front()->OnExitState("Closed");
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  store->OnExitState("Close");
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  // A declined payment is told to the player in a popup but must not be logged as an error, so the
  // list is still empty at the end.
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

namespace {

ZibbleRaiders::Audio::MenuMusicSystem* MenuMusic(Shell& s) {
  // Null while no menu music exists in the scene, so a test has to wait for it before it reads the
  // source.
  auto all = s.World->FindObjectsOfType<ZibbleRaiders::Audio::MenuMusicSystem>();
  return all.empty() ? nullptr : all.front();
}

// The interface voices playing the wheel's background loop now.
int WheelLoopsPlaying(Shell& s) {
  // The voices are exposed by the concrete player and not by the interface that is resolved. If
  // another player were registered the cast would give null, and the count would be 0.
  auto player = std::dynamic_pointer_cast<ZibbleRaiders::Audio::AudioPlayer>(
      s.Resolve<ZibbleRaiders::Audio::IAudioPlayer>());
  int playing = 0;
  // A voice counts only while it is alive and has a source with a clip. Each test in the chain
  // guards the next, as an idle voice may have neither.
  if (player)
    for (const auto& voice : player->FixedAudioHandles())
      if (voice->IsAlive() && voice->Source() && voice->Source()->Clip() &&
          voice->Source()->Clip()->Name().find("wheel-loop") != std::string::npos)
        ++playing;
  return playing;
}

// The lowest and the last volume of the menu music over `frames` frames.
std::pair<float, float> MusicOver(Shell& s, int frames) {
  // Starts above full volume, which is 1, so the first frame replaces it. The volume is sampled
  // after each frame, so a short dip inside the stretch is caught too. The menu music must exist
  // already, because its source is read without a check.
  float lowest = 2.0f;
  for (int i = 0; i < frames; ++i) {
    s.Frame();
    lowest = std::min(lowest, MenuMusic(s)->Source()->Volume());
  }
  return {lowest, MenuMusic(s)->Source()->Volume()};
}

}  // namespace

TEST(Store, TheMenuMusicStepsAsideForAnAdAndForTheWheelWhoseLoopPlaysWhileItTurns) {
  Device device("store-music");
  device.CopyFrom(MenuDevice());
  // An ad that stays up for a second, as in a window.
  StoreRun run(device, {.Options = [](ZibbleRaiders::App::ClientOptions& o) { o.AdPlaceholderSeconds = 1; }});
  Shell& s = run.S;
  // Waits until the music plays and not just exists, because the volumes measured from here on are
  // compared with the full volume of 1.
  ASSERT_TRUE(s.RunUntil([&] { return MenuMusic(s) != nullptr && MenuMusic(s)->IsPlaying(); }));
  auto* source = MenuMusic(s)->Source();
  // Long enough for every fade here.
  source->SetLoop(true);
  ASSERT_FLOAT_EQ(source->Volume(), 1.0f);

  auto ads = s.Resolve<Managers::IAdMediationManager>();
  ASSERT_TRUE(s.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
  ads->StartAd(Managers::AdType::RewardedVideo, "IAP_Store");
  // Silent within half a second while the ad is up, back to full two seconds after it closed.
  EXPECT_FLOAT_EQ(MusicOver(s, 45).second, 0.0f);
  // These 200 frames cover the rest of the ad and the fade back. The lowest value shows that the
  // stretch began in silence, the last that the music returned to full volume.
  auto [lowest, last] = MusicOver(s, 200);
  EXPECT_FLOAT_EQ(lowest, 0.0f);
  EXPECT_FLOAT_EQ(last, 1.0f);

  // The store's free spin: half volume while the wheel turns, full again after.
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  MainMenu(s)->OnExitState("Store");
  ZibbleRaiders::UI::Store::StoreBinding* store = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  auto* wheel = Shown<ZibbleRaiders::UI::Store::FreeWheelDeal>(s);
  ASSERT_NE(wheel, nullptr);
  // As with the other tiles, the click picks the deal and the exit "Spin" then leaves the store
  // for the wheel.
  wheel->OnClickFree();
  store->OnExitState("Spin");
  ZibbleRaiders::HSM::Rewards::RewardWheelSpinner* spinner = nullptr;
  // The spinner can be on screen before it turns, so both conditions are needed. Otherwise the
  // loop below could end before its first pass and check nothing.
  ASSERT_TRUE(s.RunUntil([&] {
    spinner = Shown<ZibbleRaiders::HSM::Rewards::RewardWheelSpinner>(s);
    return spinner && spinner->IsSpinning();
  }));
  // The wheel's own loop plays while it turns, once, and stops as it comes to rest.
  float spinning = 2.0f;
  int turningWithoutLoop = 0, restingWithLoop = 0, loopsAtOnce = 0, framesAtTheEnd = 0;
  // The second condition holds for every volume, as none is below 0. It is there to run one frame
  // for each pass. IsSpinning is read before that frame, so the body still runs once for the frame
  // in which the wheel stops.
  while (spinner->IsSpinning() && MusicOver(s, 1).second > -1.0f) {
    spinning = std::min(spinning, source->Volume());
    const int loops = WheelLoopsPlaying(s);
    // Keeps the highest count seen. The check for exactly 1 then covers both a loop that never
    // started and one that was started twice.
    loopsAtOnce = std::max(loopsAtOnce, loops);
    // Silence is counted as a fault only in the first nine tenths of the spin, since the loop may
    // end as the wheel comes to rest.
    if (spinner->SpinProgress01() < 0.9f && loops == 0) ++turningWithoutLoop;
    // The spin's time is full a frame before the wheel's last turning update; its end wait
    // follows, in silence.
    framesAtTheEnd += spinner->SpinProgress01() >= 1.0f ? 1 : 0;
    // The first frame at full progress is let off because the wheel still turns in it. From the
    // second one on, a loop that is still playing is counted.
    if (framesAtTheEnd >= 2 && loops > 0) ++restingWithLoop;
  }
  // Makes sure that the wait at the end was really observed. With no frames there, the check for a
  // loop while resting would pass without having looked.
  EXPECT_GT(framesAtTheEnd, 30) << "the end wait is a second long";
  // The lowest volume during the whole spin, so the music may neither fade out completely nor stay
  // at full.
  EXPECT_NEAR(spinning, 0.5f, 0.01f);
  EXPECT_EQ(loopsAtOnce, 1);
  EXPECT_EQ(turningWithoutLoop, 0);
  EXPECT_EQ(restingWithLoop, 0);
  EXPECT_FLOAT_EQ(MusicOver(s, 150).second, 1.0f);
  EXPECT_EQ(WheelLoopsPlaying(s), 0);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Store, APaidWheelBuysSeveralSpinsThatTheWheelShowsOneByOne) {
  Device device("store-wheel");
  device.CopyFrom(MenuDevice());
  StoreRun run(device);
  Shell& s = run.S;
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  MainMenu(s)->OnExitState("Store");
  ZibbleRaiders::UI::Store::StoreBinding* store = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  // Enough tokens for two spins of 150 but not for ten.
  store->m_storeZibbleTokens.Get()->Elements().at(1).Get()->SelectAndPurchase();
  // The store can still be on screen right after the click, so its presence alone proves nothing.
  // The log line shows that the purchase has come through.
  ASSERT_TRUE(s.RunUntil(
      [&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr && !run.Log.Lines.empty(); }));
  const std::int32_t tokens = Extensions::GetZibbleTokens(*run.Items);
  // Two spins cost 2 x 150 = 300 and ten cost 10 x 150 = 1500, so the balance must lie between the
  // two for both halves of the test to mean something.
  ASSERT_GE(tokens, 300);
  ASSERT_LT(tokens, 1500);

  Zr::Engine::UI::PointerEventData click;
  // Returns the popup, so it cannot use the fatal checks, which need a function returning void. It
  // gives null when no popup appears, and each caller asserts on that.
  auto openPopup = [&] {
    auto* wheel = Shown<ZibbleRaiders::UI::Store::WheelDeal>(s);
    EXPECT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->m_purchaseButton.Get()
                  ->GetTransform()
                  .Find("Price")
                  ->GetGameObject()
                  .GetComponent<Zr::Engine::UI::Text>()
                  ->GetText(),
              "150");
    wheel->m_purchaseButton.Get()->OnPointerClick(click);
    ZibbleRaiders::HSM::Rewards::WheelPopup* popup = nullptr;
    EXPECT_TRUE(
        s.RunUntil([&] { return (popup = Shown<ZibbleRaiders::HSM::Rewards::WheelPopup>(s)) != nullptr; }));
    return popup;
  };
  // Ten spins cost more than the player has: the button leads to the token offers.
  auto* popup = openPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->m_headerText.Get()->GetText(), "Rare wheel");
  EXPECT_EQ(popup->m_chanceTexts.at(4).Get()->GetText(), "5%");
  // Setting the slider has to update the count, the total and the affordability together: 10 spins
  // at 150 make 1500, more than the balance asserted above.
  popup->m_slider.Get()->SetValue(10);
  EXPECT_EQ(popup->m_countText.Get()->GetText(), "X10");
  EXPECT_EQ(popup->TotalPrice(), 1500);
  EXPECT_FALSE(popup->CanAfford());
  popup->m_purchaseButton.Get()->OnPointerClick(click);
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  // Nothing was charged: the click on a price the player cannot pay only changed the screen.
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens);

  // Two spins: bought at once, then the wheel turns onto each prize and reveals it.
  popup = openPopup();
  ASSERT_NE(popup, nullptr);
  popup->m_slider.Get()->SetValue(2);
  EXPECT_EQ(popup->TotalPrice(), 300);
  popup->m_purchaseButton.Get()->OnPointerClick(click);
  std::vector<std::string> spinsLeft, prizes;
  // One pass for each spin bought. Claiming a prize leads to the wheel again while spins are left,
  // and after the last one back to the store.
  for (int spin = 0; spin < 2; ++spin) {
    ZibbleRaiders::HSM::Rewards::RewardWheelScreen* wheel = nullptr;
    ASSERT_TRUE(s.RunUntil(
        [&] { return (wheel = Shown<ZibbleRaiders::HSM::Rewards::RewardWheelScreen>(s)) != nullptr; }));
    auto* spins = wheel->m_spinsText.Get();
    // A hidden text is recorded as an empty string, so the last spin, with none left to announce,
    // gives "" after the "1 spins left" of the first.
    spinsLeft.push_back(spins->GetGameObject().ActiveSelf() ? spins->GetText() : "");
    auto* spinner = wheel->m_spinner.Get();
    ASSERT_TRUE(spinner->IsSpinning());
    ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
    // The spin waits on the items service's answers, which come late on a loaded machine.
    ASSERT_TRUE(s.RunUntil(
        [&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }, 6000));
    prizes.push_back(reward->m_itemName.Get()->GetText());
    reward->OnExitState("Claim");
  }
  EXPECT_EQ(spinsLeft, (std::vector<std::string>{"1 spins left", ""}));
  // The test does not fix which prizes the wheel lands on, so it checks only that each reveal had
  // a name.
  EXPECT_FALSE(prizes[0].empty());
  EXPECT_FALSE(prizes[1].empty());
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  // One purchase of two spins.
  EXPECT_EQ(std::count(run.Log.Lines.begin(), run.Log.Lines.end(), "deal deal.wheel.rare"), 1);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Store, TheFreeWheelsPopupSpinsForFreeThenForAnAd) {
  Device device("store-free-wheel");
  Shell::Setup setup;
  // This test sets up its own Shell because StoreRun would replace this function. WithAds is
  // called first to keep the ad settings, and the items are added to them. The extra ticket gives
  // the account one spin for an ad, on top of its free one.
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    WithAds(local);
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId,
                                "item.ticket.adwheelspin"};
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.LeaveThePracticeMatchForTheMenu());
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  auto items = s.Resolve<IEngineItemService>();
  auto ads = s.Resolve<Managers::IAdMediationManager>();
  // The ad has to be loaded before the popup opens, since the ad button is later expected to be
  // usable.
  ASSERT_TRUE(s.RunUntil([&] { return ads->IsAdAvailable(Managers::AdType::RewardedVideo, "IAP_Store"); }));
  MainMenu(s)->OnExitState("Store");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  using ZibbleRaiders::HSM::Rewards::FreeWheelPopup;
  Zr::Engine::UI::PointerEventData click;
  // Opens the popup from the tile's shown button; spins, and returns to the store with the prize.
  auto spinFromPopup = [&](bool free) {
    auto* tile = Shown<ZibbleRaiders::UI::Store::FreeWheelDeal>(s);
    ASSERT_NE(tile, nullptr);
    (free ? tile->m_freeButton : tile->m_adButton).Get()->OnPointerClick(click);
    FreeWheelPopup* popup = nullptr;
    ASSERT_TRUE(s.RunUntil([&] { return (popup = Shown<FreeWheelPopup>(s)) != nullptr; }));
    EXPECT_EQ(popup->m_previewText.Get()->GetText(), "Free wheel");
    // Exactly one of the two buttons is visible: the free one while a free spin is left, the ad
    // button after that.
    EXPECT_EQ(popup->m_freeButton.Get()->GetGameObject().ActiveSelf(), free);
    EXPECT_EQ(popup->m_adButton.Get()->GetGameObject().ActiveSelf(), !free);
    if (!free) {
      EXPECT_EQ(popup->m_adButtonText.Get()->GetText(), "1");
      EXPECT_TRUE(popup->m_adButton.Get()->Interactable());
    }
    (free ? popup->m_freeButton : popup->m_adButton).Get()->OnPointerClick(click);
    ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
    // The spin waits on the items service's answers, which come late on a loaded machine.
    ASSERT_TRUE(s.RunUntil(
        [&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }, 6000));
    EXPECT_FALSE(reward->m_itemName.Get()->GetText().empty());
    reward->OnExitState("Claim");
    ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  };
  ASSERT_EQ(Extensions::GetFreeWheelSpins(*items), 1);
  spinFromPopup(true);
  if (HasFatalFailure()) return;
  // The free spin is used up and the ad spin untouched, which is the state in which the tile
  // changes over to its ad button.
  EXPECT_EQ(Extensions::GetFreeWheelSpins(*items), 0);
  ASSERT_EQ(Extensions::GetAdWheelSpins(*items), 1);
  spinFromPopup(false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Extensions::GetAdWheelSpins(*items), 0);
  auto* tile = Shown<ZibbleRaiders::UI::Store::FreeWheelDeal>(s);
  // With both kinds of spin gone the tile has to notice by itself, so this waits instead of
  // checking at once.
  ASSERT_TRUE(s.RunUntil([&] { return tile->OutOfSpins(); }));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Road, TheFirstVisitTeachesTheRoadThenAsksForTheFirstUnlock) {
  Device device("store-road");
  // The smaller wallet matters at the end of this test, where the tokens left must not cover the
  // grenade.
  device.CopyFrom(StartingTokensDevice());
  StoreRun run(device);
  Shell& s = run.S;
  auto utility = s.Resolve<ZibbleRaiders::ZrUtility>();
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  MainMenu(s)->OnExitState("Road");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial* tutorial = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (tutorial = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial>(s)); }));
  auto* button =
      tutorial->GetTransform().Find("Panel/Continue")->GetGameObject().GetComponent<Zr::Engine::UI::Button>();
  Zr::Engine::UI::PointerEventData click;
  button->OnPointerClick(click);
  // The flag is set by the tap itself, and it is what lets the second visit below skip the
  // tutorial.
  EXPECT_TRUE(utility->GetHasSeenZibbleRoadTutorial());

  // Two weapons to choose from; nothing chosen yet, so there is no way back without choosing.
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch* choice = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (choice = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>(s)); }));
  EXPECT_FALSE(choice->m_backButton.Get()->ActiveSelf());
  EXPECT_EQ(choice->m_callToActionText.Get()->GetText(), "Choose your next Uncommon unlock");
  std::vector<std::string> offered;
  // Inactive slots are skipped, so a block with two choices gives two entries whatever the number
  // of slots. Their order makes index 0 the rifle and index 1 the wrench.
  for (auto& item : choice->m_choiceItems)
    if (item.Get()->GetGameObject().ActiveSelf())
      offered.push_back(item.Get()->m_newItemText.Get()->GetText());
  EXPECT_EQ(offered, (std::vector<std::string>{"Weapon: Rifle", "Weapon: Wrench"}));
  choice->m_choiceItems.at(1).Get()->m_button.Get()->OnPointerClick(click);
  // The choice is stored on the click, before "Confirm" leaves the screen.
  EXPECT_EQ(utility->GetSelectedZibbleRoadChoice(), "deal.zibbleroad.weapon.wrench");
  EXPECT_FALSE(choice->m_choiceItems.at(0).Get()->IsSelected());
  EXPECT_TRUE(choice->m_choiceItems.at(1).Get()->IsSelected());

  // Too few medals for it yet: the road itself.
  choice->OnExitState("Confirm");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  road->OnExitState("Back");
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  // Later visits go straight to the road.
  MainMenu(s)->OnExitState("Road");
  ASSERT_TRUE(
      s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)) != nullptr; }));
  EXPECT_EQ(Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial>(s), nullptr);

  // The chosen wrench bought at once with tokens, after a confirmation that names it.
  const std::int32_t tokens = Extensions::GetZibbleTokens(*run.Items);
  auto* buy = road->m_currentCard.Get()->m_purchaseButton.Get();
  ASSERT_TRUE(buy->GetGameObject().ActiveInHierarchy());
  buy->OnPointerClick(click);
  ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup* confirm = nullptr;
  ASSERT_TRUE(s.RunUntil(
      [&] { return (confirm = Shown<ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup>(s)); }));
  EXPECT_EQ(confirm->m_headerText.Get()->GetText(), "Buy Wrench?");
  // The price is read from the popup, so the test does not fix it. It only requires that the
  // wallet covers it, as the purchase could not go through otherwise.
  const std::int32_t price = std::stoi(confirm->m_zibbleTokenPriceText.Get()->GetText());
  ASSERT_LE(price, tokens);
  confirm->OnExitState("Yes");
  ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)); }));
  EXPECT_EQ(reward->m_itemName.Get()->GetText(), "Wrench");
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens - price);
  EXPECT_GT(Extensions::GetItemQuantityOrZero(*run.Items, "item.weapon.wrench"), 0);

  // On to the next block, a single grenade: chosen at once. Too few tokens for it now: the popup
  // says how many are missing and recommends the smallest token offer that covers them.
  reward->OnExitState("Claim");
  ASSERT_TRUE(
      s.RunUntil([&] { return (choice = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>(s)); }));
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that it
  // begins with "Your next". The rest of the line is left open.
  EXPECT_EQ(choice->m_callToActionText.Get()->GetText().rfind("Your next", 0), 0u);
  // Nobody clicked a card here: a block with a single choice is selected when the screen opens.
  EXPECT_EQ(utility->GetSelectedZibbleRoadChoice(), "deal.zibbleroad.utility.grenade");
  choice->OnExitState("Confirm");
  ASSERT_TRUE(
      s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)) != nullptr; }));
  // The grenade is unlocking now on its own card; its block's card in the row is gone and the
  // block after it is next.
  EXPECT_EQ(road->m_currentCard.Get()->m_titleText.Get()->GetText(), "Grenade");
  // The row is indexed by block: 0 is the one just bought, 1 the grenade's, whose place in the row
  // is empty, and 2 the next to come.
  ASSERT_GE(road->Cards().size(), 3u);
  EXPECT_EQ(road->Cards().at(1).Get(), nullptr);
  EXPECT_TRUE(road->Cards().at(2).Get()->m_nextUnlockMarker.Get()->ActiveSelf());
  road->m_currentCard.Get()->m_purchaseButton.Get()->OnPointerClick(click);
  const std::int32_t left = Extensions::GetZibbleTokens(*run.Items);
  // 80 is the grenade's price in tokens. With 30 left, for example, the popup has to say "You need
  // 50 more tokens"; the small offer adds 100, which covers it, and the balance becomes 130.
  if (left < 80) {
    ZibbleRaiders::UI::Store::IapRecommendationPopup* recommend = nullptr;
    ASSERT_TRUE(
        s.RunUntil([&] { return (recommend = Shown<ZibbleRaiders::UI::Store::IapRecommendationPopup>(s)); }));
    EXPECT_EQ(recommend->m_message.Get()->GetText(),
              "You need " + std::to_string(80 - left) + " more tokens");
    auto* offer = recommend->m_iapDealElement.Get();
    EXPECT_EQ(offer->Deal()->Id(), "deal.iap.currency.small");
    EXPECT_EQ(offer->m_priceText.Get()->GetText(), "$0.99");
    offer->GetTransform().Find("Buy")->GetGameObject().GetComponent<Zr::Engine::UI::Button>()->OnPointerClick(
        click);
    ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s) != nullptr; }));
    EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), left + 100);
  } else {
    // A larger starting wallet would skip the popup altogether. Failing here keeps that from
    // passing unnoticed.
    ADD_FAILURE() << "the test expects too few tokens for the grenade; " << left << " are left";
  }
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Road, TheMenusRoadButtonShowsTheNextUnlockAndOpensTheRoad) {
  Device device("store-road-button");
  device.CopyFrom(StartingTokensDevice());
  StoreRun run(device);
  Shell& s = run.S;
  auto utility = s.Resolve<ZibbleRaiders::ZrUtility>();
  // With the tutorial marked as seen, the button leads to the choice screen instead of the
  // tutorial.
  utility->SetHasSeenZibbleRoadTutorial(true);
  using ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton;
  ZibbleRoadButton* button = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (button = Shown<ZibbleRoadButton>(s)) != nullptr; }));
  // Gives an empty string when the view is hidden or holds no item, so a missing item shows up as
  // a failed comparison and not as a crash.
  auto shownItem = [&] {
    auto* view = button->m_itemView.Get();
    return view->GetGameObject().ActiveSelf() && view->Item() ? view->Item()->ItemId() : std::string();
  };
  auto barText = [&] {
    return button->GetTransform().Find("Bar/Text")->GetGameObject().GetComponent<Zr::Engine::UI::Text>();
  };
  // Nothing chosen yet: the first block's first choice, with the medals so far towards its price.
  EXPECT_EQ(shownItem(), "item.weapon.rifle");
  EXPECT_FALSE(button->m_hourglass.Get()->ActiveSelf());
  EXPECT_FALSE(button->m_tutorialCharacter.Get()->ActiveSelf());
  EXPECT_TRUE(barText()->GetGameObject().ActiveSelf());
  // The text is built from the player's own medals, so 40 medals would read "40/1000". The right
  // side is the rifle's price in medals.
  EXPECT_EQ(barText()->GetText(), std::to_string(Extensions::GetMayhemMedals(*run.Items)) + "/1000");

  // A tap opens the road through the menu's graph: the choice first, as nothing is chosen.
  Zr::Engine::UI::PointerEventData click;
  button->GetGameObject().GetComponent<ZibbleRaiders::UI::UIStyleButton>()->OnPointerClick(click);
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch* choice = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (choice = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>(s)); }));
  // The button belongs to the menu, so it must no longer be visible once the road has opened.
  EXPECT_EQ(Shown<ZibbleRoadButton>(s), nullptr);
  // Card 1 is the wrench. It differs from the rifle shown before any choice, so the last check can
  // tell that the button followed the selection.
  choice->OnCardClicked(1);
  choice->OnExitState("Confirm");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  // Not done yet: the end card closes the row, without the medal count.
  auto* end = road->m_endCard.Get();
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->GetGameObject().ActiveInHierarchy());
  EXPECT_FALSE(end->m_medalCounter.Get()->ActiveSelf());
  EXPECT_FALSE(road->m_spacer.Get()->ActiveSelf());
  const auto* row = end->GetTransform().Parent();
  // The last of n children has index n - 1, so this places the end card at the end of the row
  // however many cards come before it.
  EXPECT_EQ(end->GetTransform().GetSiblingIndex(), row->ChildCount() - 1);

  // Back at the menu the button shows the chosen wrench.
  road->OnExitState("Back");
  // The button is looked up again because the menu was left and shown anew.
  ASSERT_TRUE(s.RunUntil([&] { return (button = Shown<ZibbleRoadButton>(s)) != nullptr; }));
  EXPECT_EQ(shownItem(), "item.weapon.wrench");
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Road, ACompletedRoadShowsOnlyItsEndCardAndTheMenusButtonAnHourglass) {
  // One unlock of every block owned from the start: the road is done.
  Device device("store-road-done");
  {
    // The shared helpers give other starting items, so the account is prepared here, in a block
    // that shuts this client down before StoreRun starts on the same device.
    Shell::Setup setup;
    setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
      local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId,
                                  "item.weapon.rifle", "item.utility.grenade", "item.weapon.healblaster",
                                  "item.utility.turret"};
    };
    Shell s(device, setup);
    ASSERT_TRUE(s.Started(AppState::Gameplay));
    s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
    ASSERT_TRUE(s.Started(AppState::Menu));
    auto items = s.Resolve<IEngineItemService>();
    ASSERT_TRUE(s.RunUntil([&] { return ZibbleRaiders::App::Progress::IsPracticeMatchCompleted(*items); }));
  }
  StoreRun run(device);
  Shell& s = run.S;
  s.Resolve<ZibbleRaiders::ZrUtility>()->SetHasSeenZibbleRoadTutorial(true);
  using ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton;
  ZibbleRoadButton* button = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (button = Shown<ZibbleRoadButton>(s)) != nullptr; }));
  EXPECT_TRUE(button->m_hourglass.Get()->ActiveSelf());
  EXPECT_TRUE(button->m_tutorialCharacter.Get()->ActiveSelf());
  EXPECT_FALSE(button->m_itemView.Get()->GetGameObject().ActiveSelf());
  EXPECT_FALSE(button->GetTransform().Find("Bar/Text")->GetGameObject().ActiveSelf());
  // With every block done there is no next unlock, which the button expresses as a choice without
  // a deal.
  EXPECT_EQ(button->Choice().Deal, nullptr);

  // The road opens straight onto its end card, with the medals won.
  Zr::Engine::UI::PointerEventData click;
  button->GetGameObject().GetComponent<ZibbleRaiders::UI::UIStyleButton>()->OnPointerClick(click);
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  for (const auto& card : road->Cards()) EXPECT_FALSE(card.Get()->GetGameObject().ActiveInHierarchy());
  EXPECT_TRUE(road->m_spacer.Get()->ActiveSelf());
  EXPECT_FALSE(road->m_currentCard.Get()->GetGameObject().ActiveInHierarchy());
  auto* end = road->m_endCard.Get();
  EXPECT_TRUE(end->GetGameObject().ActiveInHierarchy());
  EXPECT_TRUE(end->m_medalCounter.Get()->ActiveSelf());
  EXPECT_EQ(end->m_medalCounterText.Get()->GetText(),
            std::to_string(Extensions::GetMayhemMedals(*run.Items)));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// A new account, its tutorial done elsewhere, that starts with `amounts` and has played its
// practice match.
static void PlayThePracticeMatchWith(const Device& device,
                                     std::vector<std::pair<std::string, std::int32_t>> amounts) {
  // A fatal check in here returns only from this helper, so its caller has to test HasFatalFailure
  // before it uses the device. `amounts` pairs an item id with a quantity, and `setup` refers to
  // it by reference, which holds because the parameter outlives the shell.
  Shell::Setup setup;
  setup.Local = [&](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId};
    local.ExtraStartingAmounts = amounts;
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto service = s.Resolve<IEngineItemService>();
  ASSERT_TRUE(s.RunUntil([&] { return ZibbleRaiders::App::Progress::IsPracticeMatchCompleted(*service); }));
}

TEST(Road, EnoughMedalsForTheChosenUnlockCountThemUpThenBuyItWithThem) {
  Device device("store-road-unlock");
  PlayThePracticeMatchWith(device, {{"item.currency.battlebond", 1000}});
  if (HasFatalFailure()) return;
  StoreRun run(device);
  Shell& s = run.S;
  auto utility = s.Resolve<ZibbleRaiders::ZrUtility>();
  utility->SetHasSeenZibbleRoadTutorial(true);
  // The choice is stored directly, as if it had been made on an earlier visit, so the button need
  // not lead to the choice screen first.
  utility->SetSelectedZibbleRoadChoice("deal.zibbleroad.weapon.rifle", 0);
  const std::int32_t medals = Extensions::GetMayhemMedals(*run.Items);
  // At least 1000 and not exactly, because the account may hold medals besides those it was given.
  // The later check therefore uses the difference.
  ASSERT_GE(medals, 1000);
  using ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton;
  ZibbleRoadButton* button = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (button = Shown<ZibbleRoadButton>(s)) != nullptr; }));
  Zr::Engine::UI::PointerEventData click;
  button->GetGameObject().GetComponent<ZibbleRaiders::UI::UIStyleButton>()->OnPointerClick(click);

  // The medals counted up to the rifle's price, then a tap to go on.
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadUnlock* unlock = nullptr;
  // With enough medals for the stored choice, the button leads to the unlock and not to the road's
  // row of cards.
  ASSERT_TRUE(s.RunUntil(
      [&] { return (unlock = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadUnlock>(s)) != nullptr; }));
  ASSERT_NE(unlock->m_itemView.Get()->Item(), nullptr);
  EXPECT_EQ(unlock->m_itemView.Get()->Item()->ItemId(), "item.weapon.rifle");
  // The stored choice is already cleared while the unlock is on screen, so the next visit cannot
  // start from an item that is being bought.
  EXPECT_EQ(utility->GetSelectedZibbleRoadChoice(), std::nullopt);
  // The count-up is animated, so it gets a larger limit than usual. The bar's text is final only
  // once Done holds.
  ASSERT_TRUE(s.RunUntil([&] { return unlock->Done(); }, 1200));
  EXPECT_EQ(unlock->m_barText.Get()->GetText(), "1 000/1 000");
  unlock->m_tapToContinue.Get()->GetComponent<Zr::Engine::UI::Button>()->OnPointerClick(click);

  // Bought with the medals, not with tokens.
  const std::int32_t tokens = Extensions::GetZibbleTokens(*run.Items);
  ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)); }));
  EXPECT_EQ(reward->m_itemName.Get()->GetText(), "Rifle");
  EXPECT_GT(Extensions::GetItemQuantityOrZero(*run.Items, "item.weapon.rifle"), 0);
  // Only the price of 1000 is taken; medals beyond it stay in the wallet.
  EXPECT_EQ(Extensions::GetMayhemMedals(*run.Items), medals - 1000);
  EXPECT_EQ(Extensions::GetZibbleTokens(*run.Items), tokens);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Road, ABlocksCardOpensItEnlargedToBrowseOrBuy) {
  Device device("store-road-card");
  device.CopyFrom(StartingTokensDevice());
  StoreRun run(device);
  Shell& s = run.S;
  auto utility = s.Resolve<ZibbleRaiders::ZrUtility>();
  utility->SetHasSeenZibbleRoadTutorial(true);
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  MainMenu(s)->OnExitState("Road");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch* choice = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (choice = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>(s)); }));
  // Taking card 0, the rifle, leaves the wrench behind. The skipped wrench then turns up as a
  // third choice in a later block, which the checks on card 2 rely on.
  choice->OnCardClicked(0);
  choice->OnExitState("Confirm");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  ASSERT_GE(road->Cards().size(), 3u);

  using ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadLargeCardPopup;
  Zr::Engine::UI::PointerEventData click;
  // The block unlocking now opens from its own card, the later ones from theirs.
  auto open = [&](std::size_t card) {
    if (card == 0)
      road->m_currentCard.Get()->m_previewButton.Get()->OnPointerClick(click);
    else
      road->Cards().at(card).Get()->m_button.Get()->OnPointerClick(click);
    ZibbleRoadLargeCardPopup* popup = nullptr;
    EXPECT_TRUE(s.RunUntil([&] { return (popup = Shown<ZibbleRoadLargeCardPopup>(s)) != nullptr; }));
    return popup;
  };
  auto shown = [](ZibbleRoadLargeCardPopup* popup) {
    return popup->m_previewCard.Get()->m_titleText.Get()->GetText();
  };
  // The block unlocking now shows the chosen rifle with its medal bar and the way to change it.
  // Behind each card one card more for each further choice, the newest nearest, none ever moved.
  auto stackOf = [&](std::size_t card) {
    std::vector<glm::vec2> offsets;
    for (const auto& element : road->Cards().at(card).Get()->m_elementStack.Get()->Elements())
      offsets.push_back(
          dynamic_cast<Zr::Engine::RectTransform&>(element.Get()->GetTransform()).AnchoredPosition());
    return offsets;
  };
  EXPECT_EQ(road->Cards().at(0).Get(), nullptr);
  // Card 1 has a single choice and so nothing behind it. Card 2 has three, so two cards lie behind
  // it, the farthest first: two steps of 18 in each direction, then one.
  EXPECT_EQ(stackOf(1), std::vector<glm::vec2>{});
  EXPECT_EQ(stackOf(2), (std::vector<glm::vec2>{{-36.f, -36.f}, {-18.f, -18.f}}));
  // Each card's label: the medal price of the choice it shows, the one the large card shows too.
  const std::string medals = road->Cards().at(2).Get()->m_label.Get()->m_text.Get()->GetText();

  auto* popup = open(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsBeingUnlocked());
  EXPECT_EQ(shown(popup), "Rifle");
  // This pointer is used again after the popup has been closed and reopened for another block, so
  // the checks further down rely on the popup keeping the same preview card.
  auto* card = popup->m_previewCard.Get();
  ASSERT_NE(card->m_itemView.Get()->Item(), nullptr);
  EXPECT_EQ(card->m_itemView.Get()->Item()->ItemId(), "item.weapon.rifle");
  EXPECT_FALSE(card->m_itemView.Get()->m_unknownItemElement.Get()->ActiveSelf());
  // A block being unlocked shows progress and a way to switch, and a later block shows a price and
  // arrows. The checks on both popups are mirror images and should be changed together.
  EXPECT_TRUE(card->m_medalBar.Get()->ActiveSelf());
  EXPECT_FALSE(card->m_medalPrice.Get()->ActiveSelf());
  EXPECT_TRUE(popup->m_switchButton.Get()->ActiveSelf());
  EXPECT_FALSE(popup->m_arrows.Get()->ActiveSelf());
  EXPECT_EQ(card->m_choicesAvailableText.Get()->GetText(), "2 choices");
  popup->OnExitState("Close");
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));

  // A later block of two weapons and the skipped wrench: browsed with the arrows, cycling round
  // from the first to the last.
  popup = open(2);
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->IsBeingUnlocked());
  EXPECT_TRUE(popup->m_arrows.Get()->ActiveSelf());
  EXPECT_FALSE(popup->m_switchButton.Get()->ActiveSelf());
  EXPECT_TRUE(card->m_medalPrice.Get()->ActiveSelf());
  EXPECT_EQ(card->m_medalPriceText.Get()->GetText(), medals);
  EXPECT_EQ(medals, "1500");
  const std::string first = shown(popup);
  EXPECT_EQ(popup->PreviewIndex(), 0);
  // The dot of the shown choice is opaque and the others faded to 0.3. Three choices use dots 0 to
  // 2, so dot 3 must be hidden.
  EXPECT_FLOAT_EQ(popup->m_dotImages.at(0).Get()->Color().a, 1.f);
  EXPECT_FLOAT_EQ(popup->m_dotImages.at(1).Get()->Color().a, 0.3f);
  EXPECT_TRUE(popup->m_dotImages.at(2).Get()->GetGameObject().ActiveSelf());
  EXPECT_FALSE(popup->m_dotImages.at(3).Get()->GetGameObject().ActiveSelf());
  // One step back from index 0 with three choices wraps to 2, and one step forward from there
  // wraps to 0 again, which must bring back the first title.
  popup->CycleChoices(-1);
  EXPECT_EQ(popup->PreviewIndex(), 2);
  EXPECT_NE(shown(popup), first);
  popup->CycleChoices(1);
  EXPECT_EQ(popup->PreviewIndex(), 0);
  EXPECT_EQ(shown(popup), first);

  // Buying the shown weapon with tokens goes through the token check to the confirmation.
  card->m_purchaseButton.Get()->OnPointerClick(click);
  ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup* confirm = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    return (confirm = Shown<ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup>(s)) != nullptr;
  }));
  // The name comes from the title read earlier, so the confirmation must be for the weapon on
  // display after the browsing, not for the one shown in between.
  EXPECT_EQ(confirm->m_headerText.Get()->GetText(), "Buy " + first + "?");
  confirm->OnExitState("No");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s) != nullptr; }));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}
