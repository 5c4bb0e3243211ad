// The rules under the reward and store screens: the wheel's slots from a seeded generator, the
// daily login event's day order and day states, the drop box check, and the offer popups'
// eligibility and recommendation.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "EconomyTestSupport.h"
#include "Engine/Localization.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/UI/Rewards/DailyLoginBonus.h"
#include "ZibbleRaiders/UI/Rewards/Module.h"
#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheel.h"
#include "ZibbleRaiders/UI/Rewards/RewardWheelStates.h"
#include "ZibbleRaiders/UI/Rewards/ZibbleDrops.h"
#include "ZibbleRaiders/UI/Store/StoreScreen.h"
#include "Zr/Services/Platform/CrashReportingService.h"

using namespace EconomyTest;
namespace Daily = ZibbleRaiders::UI::DailyLoginBonus;
namespace Wheel = ZibbleRaiders::UI::RewardWheel;
// The tests' login deals pay out in this item, and its id has to match an item the fixture knows,
// since deals name their items by id alone.
const std::string kTokens = "item.currency.zibbletoken";
using ZibbleRaiders::UI::Store::OfferRules;

// Slots 0, 4, 8 up to 28 have to be the epic, which leaves 24 slots where the epic may turn up
// only by chance. The loop sorts those 24 into lucky epics and commons, so that the count of one
// and the order of the other can be checked apart.
TEST(RewardWheel, SlotsFromASeededGenerator) {
  // Two commons and an epic on a 32-slot wheel.
  std::mt19937 random(1234);
  std::vector<std::string> cheap{"common.a", "common.b"};
  // The shuffle and the fill draw from the same generator, so the shuffle decides both the order
  // of the commons and the generator state the fill starts from.
  Wheel::ShuffleArray(cheap, random);
  Wheel::WheelSlotFill<std::string> fill(cheap, {"epic"});
  const auto slots = fill.Fill(32, random);
  int valuableElsewhere = 0;
  std::vector<std::string> cheapOrder;
  for (int i = 0; i < 32; ++i) {
    if (i % 4 == 0) {
      EXPECT_EQ(slots[i], "epic") << "slot " << i;
    } else if (slots[i] == "epic") {
      ++valuableElsewhere;
    } else {
      // Only commons are kept here, in slot order. An epic between two of them must not use up a
      // turn of the cheap pool, or the alternation checked below would break.
      cheapOrder.push_back(slots[i]);
    }
  }
  // About 15 % of the other 24 slots; the commons alternate in the shuffled order.
  EXPECT_LE(valuableElsewhere, 9);
  // With two commons, entry 0 is cheap[0], entry 1 is cheap[1], entry 2 is cheap[0] again,
  // whatever number of epics lies between them.
  for (std::size_t i = 0; i < cheapOrder.size(); ++i) EXPECT_EQ(cheapOrder[i], cheap[i % 2]);
  // The same seed gives the same wheel.
  std::mt19937 again(1234);
  // The replay starts from the unshuffled list and repeats both steps in the same order. Filling
  // without the shuffle would leave the generator at another point and could give other slots.
  std::vector<std::string> cheapAgain{"common.a", "common.b"};
  Wheel::ShuffleArray(cheapAgain, again);
  Wheel::WheelSlotFill<std::string> fillAgain(cheapAgain, {"epic"});
  EXPECT_EQ(fillAgain.Fill(32, again), slots);
}

// A fill keeps a position in each pool, and handing those positions to the next fill continues the
// cycle instead of starting it over.
TEST(RewardWheel, ThePoolsRunOnFromWhereTheLastSpinLeftThem) {
  std::mt19937 random(3);
  // With the two trailing arguments at zero no "v" is placed, not even in slot 0, which the
  // default arguments give to a valuable item. That leaves the cheap pool's order alone to be
  // seen.
  Wheel::WheelSlotFill<std::string> first({"a", "b", "c"}, {"v"}, 0, 0.f);
  EXPECT_EQ(first.Fill(2, random), (std::vector<std::string>{"a", "b"}));
  Wheel::WheelSlotFill<std::string> next({"a", "b", "c"}, {"v"}, 0, 0.f);
  // The first fill used "a" and "b", so the next one goes on with "c" and then wraps round to "a".
  // Without the restored positions it would begin with "a" and "b" again.
  next.SetPositions(first.Positions().first, first.Positions().second);
  EXPECT_EQ(next.Fill(2, random), (std::vector<std::string>{"c", "a"}));
}

TEST(RewardWheel, TheValuableShareIsAboutFifteenPercent) {
  std::mt19937 random(7);
  // The cheap item is 0 and the valuable one 1, so adding up the items counts the valuable ones.
  Wheel::WheelSlotFill<int> fill({0}, {1});
  int valuable = 0, others = 0;
  for (int spin = 0; spin < 400; ++spin)
    for (int i = 0; i < 32; ++i) {
      const int item = fill.Next(i, random);
      // Every fourth slot is valuable by rule, not by chance. Counted in, those slots would lift
      // the share from 0.15 to about 0.25 + 0.75 * 0.15 = 0.36.
      if (i % 4 != 0) {
        ++others;
        valuable += item;
      }
    }
  // 400 spins of 24 slots make 9600 samples, for which the standard deviation is about 0.004. The
  // margin of 0.02 is thus some five times that, wide enough for chance but not for a wrong share.
  EXPECT_NEAR(static_cast<double>(valuable) / others, 0.15, 0.02);
}

namespace {

// A login event of `days` day deals "deal.daily.login.<word><n>", day n requiring n - 1 keys.
void AddEvent(ItemsFixture& f, const std::string& word, int days) {
  // The last day goes in first, so the day order the tests expect can't simply be the order in
  // which the deals were added.
  for (int day = days; day >= 1; --day) {
    Json deal = Deal("deal.daily.login." + word + std::to_string(day));
    deal["name"] = "DailyLogin" + word;
    deal["items"] = {Amount(kTokens, 10 * day)};
    deal["requirements"] = {{"must_have", {Amount("item.key.daily.login." + word, day - 1)}}};
    // The last day needs a second condition. On a 7-day event it asks for 6 keys, which a player
    // holding all 7 still has; forbidding 7 keys is what closes it once it has been claimed.
    if (day == days) deal["requirements"]["must_not_have"] = {Amount("item.key.daily.login." + word, days)};
    f.deals.push_back(deal);
  }
}

// Use comes before GetData, which reads through the service and clock given there. Callers run
// f.Start() first and keep the fixture alive as long as the context.
std::shared_ptr<Daily::DailyLoginBonusContext> Context(ItemsFixture& f) {
  auto context = std::make_shared<Daily::DailyLoginBonusContext>();
  context->Use(f.service, f.time);
  context->GetData();
  return context;
}

}  // namespace

// Ten days are used because ids compared as text would put "welcome10" ahead of "welcome2"; only
// an order by number passes.
TEST(DailyLoginBonus, ATenDayEventComesInDayOrderWithItsDayStates) {
  ItemsFixture f;
  AddEvent(f, "welcome", 10);
  f.inventory = {Owned("item.key.daily.login.welcome", {{"quantity", 2}}),
                 Owned("item.ticket.daily.login.welcome", {{"quantity", 1}})};
  f.Start();
  auto context = Context(f);
  ASSERT_EQ(context->EventKey(), "welcome");
  ASSERT_EQ(context->Deals().size(), 10u);
  for (int day = 1; day <= 10; ++day)
    EXPECT_EQ(context->Deals()[day - 1]->Id(), "deal.daily.login.welcome" + std::to_string(day))
        << "day " << day;
  EXPECT_TRUE(context->IsAvailable());
  EXPECT_TRUE(context->HasReward());

  // Keys 2 and the ticket: days 1-2 claimed, day 3 today and claimable, the rest locked.
  std::vector<std::string> states;
  for (std::size_t i = 0; i < context->Deals().size(); ++i) {
    // Day n requires n - 1 keys, so index i is expected to give i. The key count of 2 and the held
    // ticket passed below repeat the inventory set up above.
    const auto r = Daily::DayState::GetRequiredKeys(*context->Deals()[i], "welcome");
    const auto s = Daily::DayState::Of(r, 2, true, i + 1 == context->Deals().size());
    // Required keys 0 and 1 are below the 2 held and count as claimed, 2 equals them and is
    // claimable with the ticket, and 3 or more are locked. A "?" in the result would mean that a
    // day had none of the three marks.
    states.push_back(s.CheckMark ? "claimed" : s.ClaimButton ? "claim" : s.Lock ? "locked" : "?");
    EXPECT_EQ(s.TodayOutline, i == 2) << "day " << i + 1;
    EXPECT_EQ(s.FinalOutline, i == 9);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"claimed", "claimed", "claim", "locked", "locked", "locked",
                                              "locked", "locked", "locked", "locked"}));
}

TEST(DailyLoginBonus, DayStatesAndTheEventsEnd) {
  // Keys 3 without the ticket: day 3 (claimed today) keeps the outline, day 4 is locked.
  EXPECT_EQ(Daily::DayState::Of(2, 3, false, false), (Daily::DayState{true, false, true, false, false}));
  // Three keys required and three held would be claimable with the ticket, as day 3 is in the
  // ten-day test. Without it the day stays locked and has no outline.
  EXPECT_EQ(Daily::DayState::Of(3, 3, false, false), (Daily::DayState{false, false, false, true, false}));

  ItemsFixture f;
  AddEvent(f, "welcome", 7);
  // The ticket is still held here, so it is the key count alone that ends the event: seven keys
  // trip the last day's upper limit.
  f.inventory = {Owned("item.key.daily.login.welcome", {{"quantity", 7}}),
                 Owned("item.ticket.daily.login.welcome", {{"quantity", 1}})};
  f.Start();
  auto context = Context(f);
  EXPECT_FALSE(context->HasReward());
  EXPECT_FALSE(context->IsAvailable()) << "every key collected";

  ItemsFixture fresh;
  AddEvent(fresh, "welcome", 7);
  // Day 1 asks for 0 keys, so the ticket is enough and a missing key entry has to count as zero.
  fresh.inventory = {Owned("item.ticket.daily.login.welcome", {{"quantity", 1}})};
  fresh.Start();
  EXPECT_TRUE(Context(fresh)->HasReward()) << "no key yet: day 1 is claimable";
}

TEST(Offers, EligibleAfterTwentyHoursAndTheRecommendationCoversWhatIsMissing) {
  const DateTime now = At(2026, 3, 2, 12);
  // Takes fractional hours, so the cast to whole microseconds must be explicit. 19.9 hours is six
  // minutes short of the limit, while 20.0 lands exactly on it and already counts.
  const auto hours = [&](double h) {
    return now - std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::duration<double, std::ratio<3600>>(h));
  };
  EXPECT_FALSE(OfferRules::MayShowOffer(hours(19.9), now, true));
  EXPECT_TRUE(OfferRules::MayShowOffer(hours(20.0), now, true));
  EXPECT_FALSE(OfferRules::MayShowOffer(hours(20.0), now, false)) << "the store failed to start";
  // The minimum date stands for an offer that was never shown, and has to pass the twenty-hour
  // rule like a very old one.
  EXPECT_TRUE(OfferRules::MayShowOffer(DateTime::min(), now, true)) << "never shown";

  // The result is an index into the amounts, not an amount. Missing 150 picks 500 at index 1, the
  // first that covers it; 5000 exceeds them all and falls back to the last, index 2; an empty list
  // gives -1, which must not be used as an index.
  EXPECT_EQ(OfferRules::RecommendTokenOffer({100, 500, 1200}, 150), 1);
  EXPECT_EQ(OfferRules::RecommendTokenOffer({100, 500, 1200}, 5000), 2);
  EXPECT_EQ(OfferRules::RecommendTokenOffer({}, 5), -1);
}

namespace {

// The drop check in a graph of its own; the trace says where it left.
std::string CheckDrop(ItemsFixture& f) {
  // The harness takes its item service from the fixture, so f has to be started before the call.
  Kelvora::HSM::Testing::HSMHarness h({&ZibbleRaiders::UI::Rewards::Module()}, [&](auto& services) {
    services.template AddSingleton<ClientEngine::IEngineItemService>([&](auto&) { return f.service; });
  });
  h.AddText("Screens/Drops",
            R"({"name": "Drops", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
      {"type": "ZibbleRaiders.HSM.Store.PurchasingContext"}]})");
  // The state's exits lead nowhere, as only the exit point matters; the trace names it in
  // brackets, for instance "exit Root/Check (True)".
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Drops",
      "entryConnections": [{"point": "Start", "targets": [{"state": "Check", "entry": "Entry"}]}],
      "states": [{"name": "Check", "class": "ZibbleRaiders.HSM.ZibbleDrops.CheckZibbleDropAvailable"}]})");
  h.Start("Root", "Start");
  // The trace is read straight after Start with no tick between, so the check has to decide on
  // entry. Otherwise the text below is returned and shows up in the failed comparison.
  for (const std::string& line : h.Trace())
    if (line.starts_with("exit Root/Check")) return line;
  return "still in the check";
}

}  // namespace

TEST(ZibbleDrops, AKeyOpensTheBoxDealAndAMissingDealOpensNothing) {
  {
    ItemsFixture f;
    f.deals = {Deal("deal.zibbledrop.box")};
    f.inventory = {Owned("item.ticket.zibbledrop", {{"quantity", 1}})};
    f.Start();
    EXPECT_EQ(CheckDrop(f), "exit Root/Check (True)");
  }
  {
    ItemsFixture f;
    f.deals = {Deal("deal.zibbledrop.box")};
    f.Start();
    EXPECT_EQ(CheckDrop(f), "exit Root/Check (False)") << "no key";
  }
  // A key held while the server offers no box: no crash, the flow goes on as without a key.
  ItemsFixture f;
  f.inventory = {Owned("item.ticket.zibbledrop", {{"quantity", 2}})};
  f.Start();
  EXPECT_EQ(CheckDrop(f), "exit Root/Check (False)");
}

TEST(Store, TheDropCountdownShowsHoursAndMinutesRoundedUp) {
  using ZibbleRaiders::UI::Store::NextDropTimeText;
  using namespace std::chrono_literals;
  // 90.5 minutes are 1 hour, 30 minutes and 30 seconds, and the started minute counts as whole,
  // giving 01H 31M. Zero stays at zero, so an exact value is not pushed up. The fractional literal
  // needs the cast, while the whole ones convert by themselves.
  const std::pair<std::chrono::microseconds, std::string> cases[] = {
      {std::chrono::duration_cast<std::chrono::microseconds>(90.5min), "01H 31M"},
      {25h, "01H 00M"},  // whole days are not shown
      {59s, "00H 01M"},
      {0s, "00H 00M"},
  };
  for (const auto& [remaining, text] : cases) EXPECT_EQ(NextDropTimeText::TextFor(remaining), text) << text;
}

TEST(RewardScreens, RewardNamesFromTheGeneralTable) {
  Zr::Engine::EngineModule();
  Zr::Engine::World world;
  world.Assets().SetContentRoot(kContent);
  Zr::Engine::Localization localization(world.Log(), world.Assets());
  using ZibbleRaiders::HSM::Rewards::RewardScreen;
  // An amount above one goes in front of the name, and an amount of 1 leaves the name bare. A key
  // missing from the table comes back unchanged, without the amount of 3.
  EXPECT_EQ(RewardScreen::NameOf(&localization, "currency.zibbletoken.name", 250), "250 Zibble tokens");
  EXPECT_EQ(RewardScreen::NameOf(&localization, "hats.beanie.name", 1), "Beanie");
  EXPECT_EQ(RewardScreen::NameOf(&localization, "hats.nosuchhat.name", 3), "hats.nosuchhat.name");
}

// One list makes at most one sound: two caps and a crown play only the crown's, and the crown
// stands in the middle so that neither the first nor the last item can decide by position.
TEST(RewardScreens, TheListSoundsTheJingleOfItsHighestRarity) {
  ItemsFixture f;
  f.Start();
  ZibbleRaiders::UI::Rewards::Module();
  auto item = [&](const std::string& id) {
    return f.Items().GetItem<ZibbleRaiders::Items::ItemImplementers::RewardWheelImplementer>(id);
  };
  // Records the events instead of playing them, so a second sound or a wrong one shows up in the
  // comparison.
  struct Heard final : ZibbleRaiders::UI::IUIAudio {
    std::vector<std::string> Played;
    void PlayUIAudioEvent(const std::string& audioEvent) override { Played.push_back(audioEvent); }
  };
  const struct {
    std::vector<std::string> items;
    std::vector<std::string> heard;
  } cases[] = {
      {{"item.headwear.cap", "item.headwear.crown", "item.headwear.cap"}, {"Audio/UI/RevealLegendary"}},
      {{"item.headwear.cap"}, {"Audio/UI/RevealCommon"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Each case gets a new screen and a new recorder, so sounds from one case can't be counted in
    // the next.
    auto& object = f.world.CreateGameObject("Rewards");
    auto* screen = &object.AddComponent<ZibbleRaiders::HSM::Rewards::RewardsScreen>();
    screen->m_raritySettings = f.world.Assets()
                                   .Load<Zr::Engine::ObjectAsset>("items/settings/RaritySettings")
                                   ->As<ZibbleRaiders::Items::Settings::RaritySettings>();
    auto heard = std::make_shared<Heard>();
    // The screen is built without the harness, so its rarity settings and audio are set by hand
    // before Init. The local pointer is kept to read what was played.
    screen->m_uiAudio = heard;
    std::vector<ZibbleRaiders::HSM::Rewards::Reward> rewards;
    for (const auto& id : c.items) rewards.push_back({item(id), 1, std::nullopt});
    screen->Init(rewards, nullptr);
    screen->PlayRarityAudio();
    EXPECT_EQ(heard->Played, c.heard) << c.items.size();
  }
}

namespace {

// Reports no video as ready, which is what lets the ad spin test expect a visible button that
// can't be pressed.
class NoAds final : public ZibbleRaiders::Managers::IAdMediationManager {
 public:
  bool IsAdAvailable(ZibbleRaiders::Managers::AdType, const std::string&) override { return false; }
  void StartAd(ZibbleRaiders::Managers::AdType, const std::string&) override {}
};

struct FreeWheelRun {
  // Holds the exit lines of both states in trace order, each closed by a semicolon. A line for
  // Spins alone means the check has left and the popup has not.
  std::string Exit;  // where the popup or the check left, or "" while the popup is up
  bool FreeShown = false, AdShown = false, AdInteractable = false;
  std::string AdCount, PriceName;
};

// The free spin check, then the popup, in a graph of their own.
FreeWheelRun OpenFreeWheel(ItemsFixture& f) {
  // The fixture lends its item service, log and assets to the harness and must outlive this call.
  // The results are copied into plain values because the popup goes away with the harness.
  Kelvora::HSM::Testing::HSMHarness h({&ZibbleRaiders::UI::Rewards::Module()}, [&](auto& services) {
    services.template AddSingleton<ClientEngine::IEngineItemService>([&](auto&) { return f.service; });
    services.template AddSingleton<ZibbleRaiders::Managers::IAdMediationManager>(
        [](auto&) { return std::make_shared<NoAds>(); });
    services.template AddSingleton<Zr::Engine::Localization>(
        [&](auto&) { return std::make_shared<Zr::Engine::Localization>(f.world.Log(), f.world.Assets()); });
  });
  h.AddText("Screens/Contexts",
            R"({"name": "Contexts", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
      {"type": "ZibbleRaiders.HSM.Store.PurchasingContext"}]})");
  h.AddText("Screens/Free", R"({"name": "Free", "components": [
      {"type": "ZibbleRaiders.HSM.Rewards.FreeWheelPopup", "fields": {"m_freeButton": {"ref": "Free"},
       "m_adButton": {"ref": "Ad"}, "m_adButtonText": {"ref": "Ad/Count"}}}],
      "children": [{"name": "Free", "components": [{"type": "Engine.UI.Button"}]},
                   {"name": "Ad", "components": [{"type": "Engine.UI.Button"}],
                    "children": [{"name": "Count", "components": [{"type": "Engine.UI.Text"}]}]}]})");
  // Both exits of the check open the same popup, so the popup has to work out from the inventory
  // which spin to offer, and the check's answer can be tested separately.
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Contexts",
      "entryConnections": [{"point": "Start", "targets": [{"state": "Spins", "entry": "Entry"}]}],
      "states": [{"name": "Spins", "class": "ZibbleRaiders.HSM.Rewards.CheckFreeSpins",
                  "exits": [{"point": "True", "targets": [{"state": "Popup", "entry": "Open"}]},
                            {"point": "False", "targets": [{"state": "Popup", "entry": "Open"}]}]},
                 {"name": "Popup", "inline": {"entryPoints": ["Open"], "exitPoints": ["Close", "Spin", "WatchAd"],
                                              "screen": "Screens/Free"}}]})");
  h.Start("Root", "Start");
  h.Tick(2);
  FreeWheelRun run;
  for (const std::string& line : h.Trace())
    if (line.starts_with("exit Root/Spins") || line.starts_with("exit Root/Popup")) run.Exit += line + ";";
  auto popups = h.World().FindObjectsOfType<ZibbleRaiders::HSM::Rewards::FreeWheelPopup>();
  auto contexts = h.World().FindObjectsOfType<ZibbleRaiders::HSM::Store::PurchasingContext>();
  // If either object is missing, only Exit is filled and the other fields keep their defaults, so
  // a test of a closed popup should look at Exit alone.
  if (popups.empty() || contexts.empty()) return run;
  auto* popup = popups.front();
  run.FreeShown = popup->m_freeButton.Get()->GetGameObject().ActiveSelf();
  run.AdShown = popup->m_adButton.Get()->GetGameObject().ActiveSelf();
  run.AdInteractable = popup->m_adButton.Get()->Interactable();
  run.AdCount = popup->m_adButtonText.Get()->GetText();
  // No current deal leaves PriceName empty, which is how the tests tell that nothing was put up
  // for purchase.
  if (auto current = contexts.front()->CurrentDeal(); current && current->Deal)
    run.PriceName = current->PriceName;
  return run;
}

}  // namespace

// All cases but the last offer the same deal and differ in the tickets held. The price name tells
// which way of paying the popup chose: "default" for the free spin, "ad" for a video.
TEST(RewardWheel, TheFreeWheelPopupOffersTheFreeSpinElseTheAdSpins) {
  const Json wheel = Deal("deal.wheel.free");
  {
    // A free spin: the check says so, and the free spin is the purchase.
    ItemsFixture f;
    f.deals = {wheel};
    // Both kinds of ticket are held, so this also shows that the free spin goes first and hides
    // the two ad spins.
    f.inventory = {Owned("item.ticket.freewheelspin", {{"quantity", 1}}),
                   Owned("item.ticket.adwheelspin", {{"quantity", 2}})};
    f.Start();
    const FreeWheelRun run = OpenFreeWheel(f);
    EXPECT_EQ(run.Exit, "exit Root/Spins (True);");
    EXPECT_TRUE(run.FreeShown);
    EXPECT_FALSE(run.AdShown);
    EXPECT_EQ(run.PriceName, "default");
  }
  {
    // Two ad spins and no video ready: the count shown, the button not yet usable, priced by ad.
    ItemsFixture f;
    f.deals = {wheel};
    f.inventory = {Owned("item.ticket.adwheelspin", {{"quantity", 2}})};
    f.Start();
    const FreeWheelRun run = OpenFreeWheel(f);
    EXPECT_EQ(run.Exit, "exit Root/Spins (False);");
    EXPECT_FALSE(run.FreeShown);
    EXPECT_TRUE(run.AdShown);
    EXPECT_FALSE(run.AdInteractable);
    EXPECT_EQ(run.AdCount, "2");
    EXPECT_EQ(run.PriceName, "ad");
  }
  {
    // Neither: both hidden, and nothing becomes the purchase.
    ItemsFixture f;
    f.deals = {wheel};
    f.Start();
    const FreeWheelRun run = OpenFreeWheel(f);
    EXPECT_FALSE(run.FreeShown);
    EXPECT_FALSE(run.AdShown);
    EXPECT_EQ(run.PriceName, "");
  }
  // No free wheel on offer: the popup closes instead of failing.
  ItemsFixture f;
  // The check looks at the ticket and still answers True; it is the popup that finds no deal and
  // leaves by Close.
  f.inventory = {Owned("item.ticket.freewheelspin", {{"quantity", 1}})};
  f.Start();
  EXPECT_EQ(OpenFreeWheel(f).Exit, "exit Root/Spins (True);exit Root/Popup (Close);");
}

namespace {

// The wait in a graph of its own, over the fixture's inventory and server clock.
struct DropWait {
  explicit DropWait(ItemsFixture& f)
      : h({&ZibbleRaiders::UI::Rewards::Module()}, [&](auto& services) {
          services.template AddSingleton<ClientEngine::IEngineItemService>([&](auto&) { return f.service; });
          services.template AddSingleton<Kelvora::Identity::Client::Engine::IIdentityTime>(
              [&](auto&) { return f.time; });
        }) {
    // The reporter is reached through a static setter, so it has to be in place before Start, when
    // the wait may already leave breadcrumbs.
    ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(crash);
    h.AddText("Screens/Wait",
              R"({"name": "Wait", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}]})");
    h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Wait",
        "entryConnections": [{"point": "Start", "targets": [{"state": "Wait", "entry": "Entry"}]}],
        "states": [{"name": "Wait", "class": "ZibbleRaiders.HSM.ZibbleDrops.WaitForNextDrop"}]})");
    h.Start("Root", "Start");
  }
  // Takes the service out again, since the static setting would otherwise outlast this object and
  // reach later tests.
  ~DropWait() { ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(nullptr); }
  std::string Left() const {
    for (const std::string& line : h.Trace())
      if (line.starts_with("exit Root/Wait")) return line;
    return "waiting";
  }
  // Compares whole lines, so the expected text must include the level in front, as in "error:
  // ...".
  bool Logged(const std::string& line) const {
    return std::find(h.Logs().begin(), h.Logs().end(), line) != h.Logs().end();
  }
  // Declared ahead of the harness, so it is built first and destroyed last, and is ready when the
  // constructor's body hands it over.
  std::shared_ptr<Zr::Services::DesktopCrashReportingService> crash =
      std::make_shared<Zr::Services::DesktopCrashReportingService>();
  Kelvora::HSM::Testing::HSMHarness h;
};

}  // namespace

TEST(ZibbleDrops, TheDailyDropWaitLeavesWhenTheServersTimeHasCome) {
  {
    // Already past: the breadcrumb at once, "Drop" a second later.
    ItemsFixture f;
    f.nextDropTimes = {{"daily", "2026-03-01T11:00:00Z"}};
    f.Start();
    DropWait w(f);
    w.h.Tick();
    const auto crumbs = w.crash->Breadcrumbs();
    EXPECT_NE(std::find(crumbs.begin(), crumbs.end(), "WaitForNextDrop: Drop time reached"), crumbs.end());
    EXPECT_EQ(w.Left(), "waiting");
    // The exit comes a second after the time is reached; the extra 0.2 leaves room for the frames.
    w.h.Wait(1.2);
    EXPECT_EQ(w.Left(), "exit Root/Wait (Drop)");
  }
  {
    // Ahead on the server clock: the device's frames alone never bring it; the server's time does,
    // and an inventory update that moves the time moves the wait.
    ItemsFixture f;
    f.nextDropTimes = {{"daily", "2026-03-01T12:00:05Z"}};
    f.Start();
    DropWait w(f);
    // This moves the harness's own clock only. The server's time, f.now, stands still until the
    // test adds to it.
    w.h.Wait(3);
    EXPECT_EQ(w.Left(), "waiting");
    f.nextDropTimes = {{"daily", "2026-03-01T12:10:00Z"}};
    f.Refresh();
    // The step is meant to pass the old 12:00:05 but not the new 12:10:00, so a wait that held on
    // to the first time would leave here.
    f.now += std::chrono::seconds(6);
    w.h.Wait(3);
    EXPECT_EQ(w.Left(), "waiting") << "the new time is still ahead";
    f.now += std::chrono::minutes(10);
    // Three seconds cover both noticing the new server time and the second's delay before the
    // exit.
    w.h.Wait(3);
    EXPECT_EQ(w.Left(), "exit Root/Wait (Drop)");
  }
  {
    // No daily drop: "Stop" with the error, no wait.
    ItemsFixture f;
    // There is a drop time, but under another name, so the wait must look up "daily" and not take
    // whatever entry it finds. The exit is checked without a tick, as it has to come on entry.
    f.nextDropTimes = {{"zibbledrop", "2026-03-01T13:00:00Z"}};
    f.Start();
    DropWait w(f);
    EXPECT_EQ(w.Left(), "exit Root/Wait (Stop)");
    EXPECT_TRUE(w.Logged("error: Failed to get next drop time for daily")) << w.h.TraceText();
  }
}
