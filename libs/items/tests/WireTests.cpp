// Every record of the items service read from and written back to its wire text: each member
// under its wire name, computed members written, the plain encoding of the match result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/RequestBodies.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

using namespace ZibbleRaiders::Items::Shared;
using namespace ZibbleRaiders::Items::Shared::Models;
using namespace ZibbleRaiders::Items::Shared::RequestBodies;
using namespace ZibbleRaiders::Items::Shared::ResponseBodies;

namespace {

// The item texts are macros, not constants, so that the compiler joins them with the raw string
// pieces around them into one literal. A change here therefore reaches each larger text that nests
// the item. This one has no exp property and carries false in is_exp_reward.
#define ITEM \
  R"({"def_id":"item.weapon.dualpistols","properties":{"level":3,"quantity":2},"is_exp_reward":false})"
// The counterpart with an exp property and a true is_exp_reward. Both values of the flag have to
// survive the round trip, here as the duplicate of a chance item and as a chance item itself.
#define EXP_ITEM R"({"def_id":"item.characterclass.medic","properties":{"exp":40},"is_exp_reward":true})"
#define CLIENT_ITEM                                                                                     \
  R"({"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e","def_id":"item.currency.zibbletoken",)" \
  R"("properties":null,"is_exp_reward":false})"
// One deal that mixes filled and null members: a start time without an end time, a chance item
// with a duplicate and one without, a price with a list beside a price that is null. Null must
// come back as null, neither dropped nor turned into an empty list.
#define DEAL                                                                            \
  R"({"id":"deal.wheel.free","name":"WheelFree","description":"WheelFreeDescription",)" \
  R"("start_time":"2026-12-01T00:00:00Z","end_time":null,"items":[)" ITEM R"(],)"       \
  R"("chance_items":[{"item":)" ITEM R"(,"chance":25,"duplicate":)" EXP_ITEM R"(},)"    \
  R"({"item":)" EXP_ITEM R"(,"chance":75,"duplicate":null}],)"                          \
  R"("prices":{"ad":null,"default":[)" ITEM R"(]},"substitute_prices":null,)"           \
  R"("price_iap_product_id":"zr.tokens.small",)"                                        \
  R"("requirements":{"must_have":[)" ITEM R"(],"must_not_have":null}})"

struct Fixture {
  const char* Name;
  // Hides the record type behind one signature, so that instantiations of RoundTrip for different
  // records fit in a single array.
  std::function<std::string(const std::string&, const Zr::Json::Options&)> RoundTrip;
  const char* Text;
  // Points at the options object the fixture is both read and written with; it has to stay valid
  // until the loop over the fixtures has ended.
  const Zr::Json::Options* Encoding;
};

// Reads the text as a T and writes that value out again with the same options. A member whose wire
// name is wrong gets lost on reading or comes out under another name, and the comparison with the
// input shows either.
template <class T>
std::string RoundTrip(const std::string& text, const Zr::Json::Options& options) {
  auto value = Zr::Json::FromText<T>(text, options);
  // A text that yields no object ends in an exception, which fails the test instead of
  // dereferencing null on the next line.
  if (!value) throw std::runtime_error("null");
  return Zr::Json::ToText(*value, options);
}

class ItemsWire : public ::testing::Test {
 protected:
  // Runs ahead of each test body, so Module() has been called before a record is converted.
  void SetUp() override { Module(); }
};

}  // namespace

// Each text must spell out the members its record writes, null ones included, because an extra key
// in the output fails as much as a missing one. A new member on a record therefore has to be added
// to its text here, and to the macro if the record is nested.
TEST_F(ItemsWire, EveryRecordRoundTripsUnderItsWireNames) {
  const Zr::Json::Options& http = HttpEncoding();
  const Zr::Json::Options& plain = PlainEncoding();
  const Fixture fixtures[] = {
      {"Item", RoundTrip<Item>, ITEM, &http},
      {"ClientItem", RoundTrip<ClientItem>, CLIENT_ITEM, &http},
      {"ShopDeal", RoundTrip<ShopDeal>, DEAL, &http},
      {"PurchaseDealRequestBody", RoundTrip<PurchaseDealRequestBody>,
       R"({"number_of_times":2,"deal":)" DEAL R"(,"price_name":"default","use_substitute_price":true,)"
       R"("iap_receipt":{"store":"GooglePlay","transaction_id":"GPA.1","payload":"{}"}})",
       &http},
      {"GetGameDataResponseBody", RoundTrip<GetGameDataResponseBody>,
       R"({"leveling":{"item_leveling":{"item.characterclass.medic":{"levels":{"1":{"rewards":[)" ITEM
       R"(],"exp":0},"2":{"rewards":null,"exp":100}}},"item.characterclass.scout":{"levels":null}}},)"
       R"("zibble_road":[{"category":"weapon","additions":["deal.zibbleroad.weapon.smg"]},{"category":"currency","additions":null}]})",
       &http},
      {"GetInventoryResponseBody", RoundTrip<GetInventoryResponseBody>,
       R"({"user_id":7,"items":[)" CLIENT_ITEM
       R"(],"next_drop_times":{"zibbledrop":"2026-12-26T06:33:21.5Z"}})",
       &http},
      {"GetDealsResponseBody", RoundTrip<GetDealsResponseBody>,
       R"({"deals":{"deal.wheel.free":)" DEAL R"(}})", &http},
      {"PurchaseDealResponseBody", RoundTrip<PurchaseDealResponseBody>,
       R"({"roll_info":[{"rolled_index":1,"duplicate":true}],"updated_inventory":[)" CLIENT_ITEM
       R"(],"level_up_rewards":{"item.characterclass.medic":{"level":2,"experience":10,"rewards_by_level":{"2":[)" ITEM
       R"(],"3":null}}}})",
       &http},
      {"ClaimBonusRewardResponseBody", RoundTrip<ClaimBonusRewardResponseBody>,
       R"({"updated_inventory":[)" CLIENT_ITEM R"(]})", &http},
      {"MatchResultRequestBody", RoundTrip<MatchResultRequestBody>,
       R"({"user_scores":[{"user_id":1,"podium_placement":2,"class_scores":[{"def_id":"item.characterclass.medic","item_stats":[)" ITEM
       R"(]}]}]})",
       &http},
      {"MatchResultResponseBody", RoundTrip<MatchResultResponseBody>,
       R"({"user_rewards":[{"user_id":3,"match_rewards":null,"bonus_rewards":null,"daily_limits":{},"level_up_rewards":{}}]})",
       &http},
      {"UserReward (plain)", RoundTrip<UserReward>,
       R"({"UserId":7,"MatchRewards":[{"DefId":"item.currency.battlebond","Properties":{"quantity":25},"IsExpReward":false}],)"
       R"("BonusRewards":{"Rewards":[{"DefId":"item.currency.battlebond","Properties":{"quantity":10},"IsExpReward":false}]},)"
       R"("DailyLimits":{"item.currency.battlebond":{"Current":25,"Max":300}},)"
       R"("LevelUpRewards":{"item.characterclass.medic":{"Level":2,"Experience":5,"RewardsByLevel":null}}})",
       &plain},
      {"MatchRewardOptions", RoundTrip<Options::MatchRewardOptions>,
       R"({"match_rewards":[)" ITEM R"(],"podium_rewards":{"1":[)" ITEM R"(]},"ad_bonus_rewards":[],)"
       R"("daily_limits":[{"def_id":"item.currency.battlebond","limit":300}],"owning_limits":[],"ad_bonus_price_item":)" ITEM
       R"(})",
       &http},
      {"InventoryAction", RoundTrip<InventoryAction>, R"({"action_type":2,"items":[)" ITEM R"(]})", &http},
      {"StatReward", RoundTrip<StatReward>, R"({"exp":null})", &http},
      {"ItemLimit", RoundTrip<ItemLimit>, R"({"def_id":"item.weapon.smg","limit":1})", &http},
  };
  // A mismatch is recorded and the loop goes on, but an exception from a round trip leaves the
  // test and the fixtures after it are not run.
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.Name);
    const std::string written = f.RoundTrip(f.Text, *f.Encoding);
    // Comparing parsed values ignores key order and spacing, and 25 equals 25.0. Strings still
    // have to match character by character, so the drop time must come back as 21.5Z and not as
    // 21.500Z.
    EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(f.Text)) << written;
  }
}

TEST_F(ItemsWire, AbsentValuesAreNullAndPriceNamesStayAsTheyAre) {
  ShopDeal deal;
  deal.Id = "deal.x";
  // One price has a null list and the other an empty list. Both keys must be written, so an entry
  // may not be skipped because it holds nothing.
  deal.Prices =
      std::make_shared<PriceMap>(PriceMap{{"default", nullptr}, {"ad", std::make_shared<ItemList>()}});
  const auto json = nlohmann::json::parse(Zr::Json::ToText(deal, HttpEncoding()));
  // at() throws when the key is missing, so these lines check that the member is written as well
  // as that it is null.
  EXPECT_TRUE(json.at("start_time").is_null());
  EXPECT_TRUE(json.at("end_time").is_null());
  EXPECT_TRUE(json.at("items").is_null());
  EXPECT_TRUE(json.at("requirements").is_null());
  EXPECT_TRUE(json.at("prices").contains("default"));
  EXPECT_TRUE(json.at("prices").contains("ad"));
}

TEST_F(ItemsWire, ReadingMatchesExactNamesThenAnyCaseSkipsUnknownsAndTakesOffsetsAsUtc) {
  // ID and Price_Iap_Product_Id differ from the wire names only in case. The value of unknown is
  // an array, so skipping it means stepping over a whole nested value.
  auto deal = Zr::Json::FromText<ShopDeal>(
      R"({"ID":"deal.a","Price_Iap_Product_Id":"p","start_time":"2026-12-01T02:00:00+02:00","unknown":[1,2],"is_iap":true})",
      HttpEncoding());
  ASSERT_TRUE(deal);
  EXPECT_EQ(deal->Id, "deal.a");
  EXPECT_EQ(deal->PriceIapProductId, "p");
  // A member the text does not mention stays null after reading.
  EXPECT_FALSE(deal->Items);
  // 02:00 at an offset of +02:00 is 00:00 UTC on the same day, and the writer puts it out with a Z
  // instead of the offset it was read with.
  EXPECT_EQ(nlohmann::json::parse(Zr::Json::ToText(*deal, HttpEncoding())).at("start_time"),
            "2026-12-01T00:00:00Z");

  // The plain encoding of the match result: field names in any case, never snake case.
  auto reward = Zr::Json::FromText<UserReward>(R"({"userid":12,"DAILYLIMITS":{"x":{"current":1,"max":2}}})",
                                               PlainEncoding());
  ASSERT_TRUE(reward);
  EXPECT_EQ(reward->UserId, 12u);
  EXPECT_EQ(reward->DailyLimits.at("x").Max, 2);
  EXPECT_FALSE(reward->MatchRewards);
  // Ignoring case does not ignore the underscore: user_id is not UserId, so it is skipped as
  // unknown and the field keeps its 0 without an error.
  EXPECT_EQ(Zr::Json::FromText<UserReward>(R"({"user_id":12})", PlainEncoding())->UserId, 0u);
}

TEST_F(ItemsWire, ValuesThatDoNotFitNameTheirMember) {
  try {
    Zr::Json::FromText<GetInventoryResponseBody>(
        R"({"items":[{"def_id":"a","item_instance_id":"not-a-guid"}]})", HttpEncoding());
    // FAIL returns from the test at once, so the number check further down does not run if the bad
    // guid is accepted.
    FAIL() << "read a bad guid";
  } catch (const Zr::FormatException& e) {
    // The message carries the path to the member, with a list index that counts from 0.
    EXPECT_NE(e.Message().find("items[0].item_instance_id"), std::string::npos) << e.Message();
    // The rejected text itself must stay out of the message.
    EXPECT_EQ(e.Message().find("not-a-guid"), std::string::npos) << e.Message();
  }
  // A number too large for its member has to throw and may not be cut down. Wrapped to 16 bits,
  // for example, 70000 would turn into 4464 without notice.
  EXPECT_THROW(Zr::Json::FromText<PurchaseDealRequestBody>(R"({"number_of_times":70000})", HttpEncoding()),
               Zr::FormatException);
}
