// Deal windows, requirements, currency prices, affordability, the medal-to-token substitute
// split, rarity from deal ids and the real-money token packs.
#include <gtest/gtest.h>

#include "EconomyTestSupport.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "Zr/Exceptions.h"

using namespace EconomyTest;
namespace ExtensionMethods = ZibbleRaiders::Utils::Extensions::ExtensionMethods;

namespace {
// The functions named after mayhem medals read this item id, so medals and
// item.currency.battlebond are the same currency throughout these tests.
const std::string kMedals = "item.currency.battlebond";
const std::string kTokens = "item.currency.zibbletoken";
}  // namespace

TEST(DealRules, WindowsAndRequirements) {
  ItemsFixture f;
  Json open = Deal("deal.headwear.cap");
  Json windowed = Deal("deal.headwear.beanie");
  windowed["start_time"] = "2026-03-01T10:00:00Z";
  windowed["end_time"] = "2026-03-01T12:00:00Z";
  Json needs = Deal("deal.headwear.helmet");
  // The helmet needs at least 3 wins and fewer than 2 medals. Both lists hold thresholds, so
  // owning one medal does not yet break the second.
  needs["requirements"] = {{"must_have", {Amount("item.ticket.daily.win", 3)}},
                           {"must_not_have", {Amount(kMedals, 2)}}};
  f.deals = {open, windowed, needs};
  f.inventory = {Owned("item.ticket.daily.win", {{"quantity", 3}}), Owned(kMedals)};
  f.Start();

  struct Case {
    DateTime time;
    bool open, windowed;
  };
  const Case cases[] = {
      {At(2026, 3, 1, 9), true, false},
      {At(2026, 3, 1, 10), true, true},  // the start is inclusive
      {At(2026, 3, 1, 11), true, true},
      {At(2026, 3, 1, 12), true, false},  // the end is exclusive
  };
  // The cap has no window and is expected to be open at each of the times, which shows that
  // missing start and end times set no limit.
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionMethods::IsAvailable(*f.DealOf("deal.headwear.cap"), c.time), c.open);
    EXPECT_EQ(ExtensionMethods::IsAvailable(*f.DealOf("deal.headwear.beanie"), c.time), c.windowed);
  }

  EXPECT_TRUE(ExtensionMethods::MeetsRequirements(*f.DealOf("deal.headwear.cap"), f.Items()))
      << "no requirements";
  EXPECT_TRUE(ExtensionMethods::MeetsRequirements(*f.DealOf("deal.headwear.helmet"), f.Items()))
      << "3 wins, 1 medal";
  // The wins stay at 3 and the medals go from 1 to 2, so the changed result can come from the
  // must-not-have alone.
  f.inventory = {Owned("item.ticket.daily.win", {{"quantity", 3}}), Owned(kMedals, {{"quantity", 2}})};
  // Assigning f.inventory changes just what the fake server will answer. The rules read the
  // service's cached copy, which is replaced by this call.
  f.Refresh();
  EXPECT_FALSE(ExtensionMethods::MeetsRequirements(*f.DealOf("deal.headwear.helmet"), f.Items()))
      << "owns 2 of a must-not-have of 2";
  // The medals are gone as well, so the forbidden item cannot be the reason for this refusal.
  f.inventory = {Owned("item.ticket.daily.win", {{"quantity", 2}})};
  f.Refresh();
  EXPECT_FALSE(ExtensionMethods::MeetsRequirements(*f.DealOf("deal.headwear.helmet"), f.Items()))
      << "2 of 3 wins";
}

// The uncommon id is the trap here, because "uncommon" contains "common" and a plain text search
// in the wrong order would read it as Common. The ids ending in the rarity show that no further
// part has to follow it.
TEST(DealRules, RarityNamedByTheDealId) {
  const std::tuple<std::string, ItemRarity, bool> cases[] = {
      {"deal.wheel.uncommon.hat", ItemRarity::Uncommon, true},
      {"deal.wheel.common.hat", ItemRarity::Common, true},
      {"deal.wheel.rare", ItemRarity::Rare, true},
      {"deal.wheel.epic", ItemRarity::Epic, true},
      {"deal.wheel.legendary", ItemRarity::Legendary, true},
      {"deal.wheel.free", ItemRarity::Common, false},
      {"deal.wheel.mythic", ItemRarity::Common, false},
  };
  for (const auto& [id, rarity, named] : cases) {
    // Starts at a value that the unnamed cases do not expect. For "deal.wheel.free" the function
    // has to write Common itself, even though it returns false.
    ItemRarity read = ItemRarity::Epic;
    EXPECT_EQ(ExtensionMethods::TryGetDealRarity(id, read), named) << id;
    EXPECT_EQ(read, rarity) << id;
  }
}

TEST(DealRules, PricesAndAffordability) {
  ItemsFixture f;
  Json both = Deal("deal.headwear.cap");
  // Medals appear twice on purpose: the price getter has to stop at 300 and neither add 999 nor
  // let it replace the first entry.
  both["prices"] = {{"default", {Amount(kMedals, 300), Amount(kTokens, 40), Amount(kMedals, 999)}},
                    {"ad", {Amount("item.ticket.adwheelspin", 1)}}};
  both["items"] = {Amount("item.headwear.cap", 1), Amount(kMedals, 25)};
  Json free = Deal("deal.tutorial.gameplay");
  Json emptyList = Deal("deal.headwear.beanie");
  emptyList["prices"] = {{"default", Json::array()}};
  Json malformed = Deal("deal.headwear.helmet");
  malformed["prices"] = Price({Amount(kTokens, -50)});
  f.deals = {both, free, emptyList, malformed};
  // The 300 medals equal the first medal price, while 39 tokens are one short of 40, which is
  // enough to make the default price unaffordable.
  f.inventory = {Owned(kMedals, {{"quantity", 300}}), Owned(kTokens, {{"quantity", 39}})};
  f.Start();
  auto& items = f.Items();
  const auto cap = f.DealOf("deal.headwear.cap");

  EXPECT_EQ(ExtensionMethods::GetMayhemMedalPrice(*cap), 300) << "the first medal entry counts";
  EXPECT_EQ(ExtensionMethods::GetZibbleTokenPrice(*cap), 40);
  EXPECT_EQ(ExtensionMethods::GetZibbleTokenPrice(*cap, "ad"), 0);
  // Starts at -1 so that the 0 expected after the failed read proves that the output is written on
  // failure too.
  std::int32_t tokens = -1;
  EXPECT_FALSE(ExtensionMethods::TryGetZibbleTokenPrice(*cap, tokens, "ad"));
  EXPECT_EQ(tokens, 0);
  EXPECT_TRUE(ExtensionMethods::TryGetZibbleTokenPrice(*cap, tokens));
  EXPECT_EQ(tokens, 40);
  // The last argument switches to the substitute prices. This deal has none, so the result is 0
  // and not the ordinary price of 300.
  EXPECT_EQ(ExtensionMethods::GetMayhemMedalPrice(*cap, "default", true), 0) << "no substitute list";
  // The amount getters read what the deal grants, not what it costs, hence 25 from its items and
  // no tokens, although tokens are part of its price.
  EXPECT_EQ(ExtensionMethods::GetMayhemMedalAmount(*cap), 25);
  EXPECT_EQ(ExtensionMethods::GetZibbleTokenAmount(*cap), 0);

  struct Case {
    std::string deal, priceName;
    bool affordable;
  };
  const Case cases[] = {
      {"deal.headwear.cap", "default", false},      // 39 of 40 tokens
      {"deal.headwear.cap", "ad", false},           // no ad spins
      {"deal.tutorial.gameplay", "default", true},  // no price lists: free
      {"deal.headwear.beanie", "default", true},    // an empty list: free
      {"deal.headwear.beanie", "ad", true},         // no list under the name: free
  };
  for (const Case& c : cases)
    EXPECT_EQ(Extensions::CanAfford(items, *f.DealOf(c.deal), c.priceName), c.affordable)
        << c.deal << " " << c.priceName;
  // Now 40 tokens match the price exactly, so an equal amount is enough. The 5000 medals would
  // cover both medal entries even if they were added up, 300 + 999 = 1299.
  f.inventory = {Owned(kMedals, {{"quantity", 5000}}), Owned(kTokens, {{"quantity", 40}})};
  f.Refresh();
  EXPECT_TRUE(Extensions::CanAfford(items, *cap));

  // A negative price is refused with the deal named, never read as a credit.
  for (auto read : std::vector<std::function<void()>>{
           [&] { Extensions::CanAfford(items, *f.DealOf("deal.headwear.helmet")); },
           [&] { ExtensionMethods::GetZibbleTokenPrice(*f.DealOf("deal.headwear.helmet")); }}) {
    // Caught by hand because the message is checked as well as the type. If nothing is thrown,
    // ADD_FAILURE reports it; without that line the loop would pass in silence.
    try {
      read();
      ADD_FAILURE() << "a negative price was accepted";
    } catch (const Zr::FormatException& e) {
      EXPECT_EQ(e.Message(),
                "The deal 'deal.headwear.helmet' has a malformed price 'default': -50 of "
                "item.currency.zibbletoken");
    }
  }
}

// The medals paid are the smaller of those owned and the substitute price, and the token price is
// scaled by the share still uncovered. With 600 of 1000 medals, 400 / 1000 of 50 tokens leaves 20.
// A part of zero is left out of the list.
TEST(DealRules, MedalsOwnedPayFirstAndTheRestIsTokensRoundedUp) {
  struct Case {
    int substitute, owned, tokens;
    std::vector<std::pair<std::string, int>> split;
  };
  // In the first row the exact result is 100 * 300 / 500 = 60. In single precision 0.6 is stored
  // as about 0.60000002, so the product lands just above 60 and rounding up gives 61. Moving the
  // calculation to double would change this price.
  const Case cases[] = {
      {500, 200, 100, {{kMedals, 200}, {kTokens, 61}}},  // single precision: not 60
      {3, 1, 30, {{kMedals, 1}, {kTokens, 20}}},
      {1000, 0, 50, {{kTokens, 50}}},
      {1000, 600, 50, {{kMedals, 600}, {kTokens, 20}}},
      {1000, 1000, 50, {{kMedals, 1000}}},
      {1000, 1200, 50, {{kMedals, 1000}}},
  };
  // Each row gets its own fixture, so neither the medals nor the selected road choice carries over
  // into the next one.
  for (const Case& c : cases) {
    ItemsFixture f;
    Json road = Deal("deal.zibbleroad.weapon.rifle");
    road["items"] = {Amount("item.weapon.rifle", 1)};
    road["prices"] = Price({Amount(kTokens, c.tokens)});
    road["substitute_prices"] = Price({Amount(kMedals, c.substitute)});
    f.deals = {road};
    // With no medals the inventory has no entry for them at all, which the split has to treat as
    // owning 0.
    if (c.owned > 0) f.inventory = {Owned(kMedals, {{"quantity", c.owned}})};
    f.Start();
    std::vector<std::pair<std::string, int>> split;
    for (const auto& item :
         Extensions::GetPriceForDealUsingSubstitutePrice(f.Items(), "deal.zibbleroad.weapon.rifle"))
      split.emplace_back(item->ItemId(), item->Quantity());
    EXPECT_EQ(split, c.split) << c.substitute << " " << c.owned << " " << c.tokens;

    // Only the selected road choice shows the reduced token price.
    f.UseUtility();
    const auto deal = f.DealOf("deal.zibbleroad.weapon.rifle");
    // Nothing is selected yet, so the full token price is expected whatever the player owns.
    EXPECT_EQ(Extensions::GetTokenPriceForZibbleRoadDeal(f.Items(), f.Utility(), *deal), c.tokens);
    f.Utility().SetSelectedZibbleRoadChoice(std::string("deal.zibbleroad.weapon.rifle"), 0);
    // Tokens come last in the split when some are left to pay. If medals cover the whole price,
    // the last entry is medals and the expected token price is 0.
    EXPECT_EQ(Extensions::GetTokenPriceForZibbleRoadDeal(f.Items(), f.Utility(), *deal),
              c.split.back().first == kTokens ? c.split.back().second : 0);
  }
}

TEST(DealRules, SubstituteSplitFailuresNameTheDeal) {
  ItemsFixture f;
  Json plain = Deal("deal.headwear.cap");
  // The cap has an ordinary price but no substitute list. It therefore gets past the deal lookup
  // and fails at the second step, while the unknown id fails at the first.
  plain["prices"] = Price({Amount(kTokens, 10)});
  f.deals = {plain};
  f.Start();
  auto split = [&](const std::string& id) {
    return ErrorOf([&] { Extensions::GetPriceForDealUsingSubstitutePrice(f.Items(), id); });
  };
  EXPECT_EQ(split("deal.nothere"), "Unable to get deal deal.nothere");
  EXPECT_EQ(split("deal.headwear.cap"), "Unable to get price items for dealdeal.headwear.cap");
}

TEST(DealRules, TokenPacksAreRealMoneyCurrencyDealsThatGrantTokens) {
  ItemsFixture f;
  auto pack = [](const std::string& id, const std::string& product, Json items) {
    Json deal = Deal(id);
    deal["price_iap_product_id"] = product;
    deal["items"] = std::move(items);
    return deal;
  };
  // The packs are listed out of order to show the sorting by tokens granted: 100, 100, 1200. The
  // two equal packs come out in the order they have here, small before small2.
  f.deals = {pack("deal.iap.currency.large", "tokens.large", {Amount(kTokens, 1200)}),
             pack("deal.iap.currency.small", "tokens.small", {Amount(kTokens, 100)}),
             pack("deal.iap.currency.medals", "medals", {Amount(kMedals, 500)}),  // grants no tokens
             pack("deal.iap.starterdeal", "starter", {Amount(kTokens, 50)}),      // not a currency pack
             pack("deal.iap.currency.medium", "", {Amount(kTokens, 500)}),  // no product: not real money
             pack("deal.iap.currency.small2", "tokens.small2", {Amount(kTokens, 100)})};
  f.Start();
  std::vector<std::string> ids;
  for (const auto& deal : Extensions::GetZibbleTokenIapDeals(f.Items())) ids.push_back(deal->Id());
  EXPECT_EQ(ids, (std::vector<std::string>{"deal.iap.currency.small", "deal.iap.currency.small2",
                                           "deal.iap.currency.large"}));
}

TEST(DealRules, RequiredDailyScore) {
  ItemsFixture f;
  Json quest = Deal("deal.daily.quest.score");
  // The score is the second must-have entry, so it has to be found by its item id; taking the
  // first entry would return 1 and not 1500.
  quest["requirements"] = {
      {"must_have", {Amount("item.ticket.daily.win", 1), Amount("item.ticket.daily.score", 1500)}}};
  Json none = Deal("deal.daily.quest.none");
  // The same item stands in must_not_have here. A limit on owning it is not a score to reach, so
  // the result is 0, as for the cap without requirements.
  none["requirements"] = {{"must_not_have", {Amount("item.ticket.daily.score", 1)}}};
  f.deals = {quest, none, Deal("deal.headwear.cap")};
  f.Start();
  EXPECT_EQ(ExtensionMethods::GetRequiredDailyScore(*f.DealOf("deal.daily.quest.score")), 1500);
  EXPECT_EQ(ExtensionMethods::GetRequiredDailyScore(*f.DealOf("deal.daily.quest.none")), 0);
  EXPECT_EQ(ExtensionMethods::GetRequiredDailyScore(*f.DealOf("deal.headwear.cap")), 0);
}
