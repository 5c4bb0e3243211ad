// Wire forms: snake_case names, ordered output, containers, date-times, member paths in errors.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Zr/Reflection.h"
#include "Zr/ReflectionJson.h"

namespace Wire {

using Time = std::chrono::sys_time<std::chrono::microseconds>;
// The gap in the values shows that the number written is the enum's value 3, not its position in
// the list.
enum class Rarity { Common = 0, Epic = 3 };

// The map sits behind a pointer so that absent properties (null) and an empty map stay distinct.
// The struct must remain an aggregate, as the tests fill it with braces.
struct Item {
  std::string DefId;
  std::shared_ptr<std::map<std::string, int>> Properties;
  static void Reflect(Zr::ClassBuilder<Item>& c) {
    c.Name("Wire.Item").Field<&Item::DefId>("DefId").Field<&Item::Properties>("Properties");
  }
};
struct ClientItem : Item {
  std::string ItemInstanceId;
  static void Reflect(Zr::ClassBuilder<ClientItem>& c) {
    c.Name("Wire.ClientItem").Base<Item>().Field<&ClientItem::ItemInstanceId>("ItemInstanceId");
  }
};
// Id and NumberOfTimes start with values other than empty and zero, so a test can tell a member
// that was never read from one that was cleared. The 16-bit count gives the range checks a narrow
// target.
struct Deal {
  std::string Id = "deal.none";
  std::optional<Time> StartTime;
  std::optional<Time> EndTime;
  Rarity Tier = Rarity::Common;
  std::vector<Item> Items;
  std::shared_ptr<std::map<std::string, std::vector<Item>>> Prices;
  std::string PriceIapProductId;
  std::uint16_t NumberOfTimes = 1;
  static void Reflect(Zr::ClassBuilder<Deal>& c) {
    c.Name("Wire.Deal")
        .Field<&Deal::Id>("Id")
        .Field<&Deal::StartTime>("StartTime")
        .Field<&Deal::EndTime>("EndTime")
        .Field<&Deal::Tier>("Tier")
        .Field<&Deal::Items>("Items")
        .Field<&Deal::Prices>("Prices")
        .Field<&Deal::PriceIapProductId>("PriceIapProductId")
        .Field<&Deal::NumberOfTimes>("NumberOfTimes");
  }
};
struct Deals {
  // Registered under the name "Deals", so the wire key is "deals"; the C++ name Map never shows up
  // in the JSON.
  std::shared_ptr<std::map<std::string, Deal>> Map;
  // JSON keys are text, so the integer keys have to be parsed, which gives the tests a way to make
  // a key fail.
  std::map<std::uint64_t, std::string> Users;
  static void Reflect(Zr::ClassBuilder<Deals>& c) {
    c.Name("Wire.Deals").Field<&Deals::Map>("Deals").Field<&Deals::Users>("Users");
  }
};

// A value computed from the fields, and a polymorphic kind that adds one of its own.
struct Offer {
  std::string Id;
  std::string ProductId;
  // The virtual destructor makes the type polymorphic, which the dynamic_cast in the last test
  // needs.
  virtual ~Offer() = default;
  bool HasProduct() const { return !ProductId.empty(); }
  static void Reflect(Zr::ClassBuilder<Offer>& c) {
    c.Name("Wire.Offer")
        .Field<&Offer::Id>("Id")
        .Field<&Offer::ProductId>("ProductId")
        .Computed<&Offer::HasProduct>("HasProduct");
  }
};
// Shelf exists only here, so its presence in the output proves that the object was written as its
// real kind.
struct StoreOffer : Offer {
  int Shelf = 0;
  static void Reflect(Zr::ClassBuilder<StoreOffer>& c) {
    c.Name("Wire.StoreOffer").Base<Offer>().Field<&StoreOffer::Shelf>("Shelf");
  }
};
struct Basket {
  // The type is written with its namespace because the member of the same name hides it inside
  // this struct.
  std::shared_ptr<Wire::Offer> Offer;
  static void Reflect(Zr::ClassBuilder<Basket>& c) { c.Name("Wire.Basket").Field<&Basket::Offer>("Offer"); }
};

// Registers the enum, the classes and the container types the tests use. The fixture calls it
// before each test, so it runs repeatedly with the same module name.
const Zr::Module& WireModule() {
  return Zr::Registry::Instance().DefineModule("Wire.Tests", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
    m.Enum<Rarity>("Wire.Rarity", {{"Common", Rarity::Common}, {"Epic", Rarity::Epic}});
    m.Class<Item>().Class<ClientItem>().Class<Deal>().Class<Deals>();
    m.Class<Offer>().Class<StoreOffer>().Class<Basket>();
    Zr::Json::RegisterContainer<std::shared_ptr<Offer>>();
    Zr::Json::RegisterContainer<std::shared_ptr<std::map<std::string, int>>>();
    Zr::Json::RegisterContainer<std::optional<Time>>();
    Zr::Json::RegisterContainer<std::shared_ptr<std::map<std::string, std::vector<Item>>>>();
    Zr::Json::RegisterContainer<std::shared_ptr<std::map<std::string, Deal>>>();
    Zr::Json::RegisterContainer<std::map<std::uint64_t, std::string>>();
    // Not a field of the classes above; only the test of the plain calls uses this list, directly
    // as a root value.
    Zr::Json::RegisterContainer<std::vector<ClientItem>>();
  });
}

// Builds the expected time from calendar parts, independently of the parser under test. The last
// argument is in microseconds, so 500000 is half a second.
Time At(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  using namespace std::chrono;
  return Time(sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) +
              microseconds(micros));
}

}  // namespace Wire

using namespace Wire;
using Zr::Json::Naming;

class JsonWire : public ::testing::Test {
 protected:
  void SetUp() override { WireModule(); }
  const Zr::Json::Options snake = Zr::Json::Options::Wire(Naming::SnakeCase);
};

// Needs no fixture, because MemberName works on the text alone and looks up no registered type.
TEST(JsonWireNaming, SnakeCaseSplitsWordsLikeTheServiceDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"DefId", "def_id"},
      {"PriceIapProductId", "price_iap_product_id"},
      {"IsExpReward", "is_exp_reward"},
      {"Id", "id"},
      {"XMLReader", "xml_reader"},
      {"SHA512Hash", "sha512_hash"},
      {"refresh_token", "refresh_token"},
      {"UserIds", "user_ids"},
  };
  for (auto [field, wire] : cases) EXPECT_EQ(Zr::Json::MemberName(field, Naming::SnakeCase), wire) << field;
  EXPECT_EQ(Zr::Json::MemberName("DefId", Naming::AsDeclared), "DefId");
}

TEST_F(JsonWire, WritesFieldsInOrderUnderSnakeCaseWithNullForAbsent) {
  Deal deal;
  deal.Id = "deal.wheel.free";
  deal.EndTime = At(2026, 12, 26, 6, 33, 21, 500000);
  deal.Tier = Rarity::Epic;
  deal.Items.push_back({"item.currency.zibbletoken", std::make_shared<std::map<std::string, int>>(
                                                         std::map<std::string, int>{{"quantity", 5}})});
  deal.Prices = std::make_shared<std::map<std::string, std::vector<Item>>>();
  (*deal.Prices)["default"].push_back({"item.currency.medal", nullptr});
  // The comparison covers the full text, so it also fixes the member order. The unset start time
  // and the missing properties appear as null instead of being left out, the half second shrinks
  // to ".5", and the tier is written as a number.
  EXPECT_EQ(Zr::Json::ToText(deal, snake),
            R"({"id":"deal.wheel.free","start_time":null,"end_time":"2026-12-26T06:33:21.5Z","tier":3,)"
            R"("items":[{"def_id":"item.currency.zibbletoken","properties":{"quantity":5}}],)"
            R"("prices":{"default":[{"def_id":"item.currency.medal","properties":null}]},)"
            R"("price_iap_product_id":"","number_of_times":1})");

  // Reading the text back must give the same deal, with null turning into an empty optional and a
  // null pointer again.
  auto back = Zr::Json::FromText<Deal>(Zr::Json::ToText(deal, snake), snake);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, deal.Id);
  EXPECT_FALSE(back->StartTime);
  EXPECT_EQ(back->EndTime, deal.EndTime);
  EXPECT_EQ(back->Tier, Rarity::Epic);
  ASSERT_EQ(back->Items.size(), 1u);
  EXPECT_EQ(back->Items[0].Properties->at("quantity"), 5);
  EXPECT_EQ(back->Prices->at("default").at(0).DefId, "item.currency.medal");
  EXPECT_FALSE(back->Prices->at("default").at(0).Properties);

  // Base fields come through an inheriting type; the declared names stay when asked for.
  ClientItem item;
  item.DefId = "item.weapon.dualpistols";
  item.ItemInstanceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string text = Zr::Json::ToText(item, Zr::Json::Options::Wire(Naming::AsDeclared));
  // Searches for fragments instead of comparing the full text, so this part does not depend on the
  // order of base and own fields.
  EXPECT_NE(text.find(R"("ItemInstanceId":"0f8fad5b)"), std::string::npos);
  EXPECT_NE(text.find(R"("DefId":"item.weapon.dualpistols")"), std::string::npos);
  // With an indent of 2, the opening brace is at position 0 and the line break, two spaces and
  // quote follow at position 1.
  EXPECT_EQ(Zr::Json::ToText(item, snake, 2).find("\n  \""), 1u);
}

TEST_F(JsonWire, ReadsExactNamesFirstThenIgnoringCaseAndSkipsTheRest) {
  // Each member tests one rule: "ID" loses to the exact "id", "Number_Of_Times" matches only by
  // ignoring case, "unknown" has no field to go to, and the tier is accepted by name although it
  // is written as a number.
  auto deal = Zr::Json::FromText<Deal>(
      R"({"ID": "upper", "id": "exact", "Number_Of_Times": 7, "unknown": {"deep": [1]}, "items": null,)"
      R"( "price_iap_product_id": null, "tier": "Epic"})",
      snake);
  ASSERT_TRUE(deal);
  EXPECT_EQ(deal->Id, "exact");
  EXPECT_EQ(deal->NumberOfTimes, 7);
  EXPECT_TRUE(deal->Items.empty());
  EXPECT_EQ(deal->PriceIapProductId, "");
  EXPECT_EQ(deal->Tier, Rarity::Epic);
  EXPECT_FALSE(deal->StartTime);

  // Missing members keep what the constructor put there; JSON null text is no object.
  auto empty = Zr::Json::FromText<Deal>("{}", snake);
  EXPECT_EQ(empty->Id, "deal.none");
  // ReadText returns false for null, and FromText passes that on as a null pointer, which differs
  // from the default object that "{}" gives.
  EXPECT_EQ(Zr::Json::FromText<Deal>(" null ", snake), nullptr);

  // Without the fallback only exact names match, and null fits only optional fields.
  Zr::Json::Options strict;
  strict.Names = Naming::SnakeCase;
  // The optional's codec is found before the null rule is reached, so it accepts null without
  // NullIsAbsent. "ID" no longer matches, and the constructor's id stays.
  auto exact = Zr::Json::FromText<Deal>(R"({"ID": "upper", "start_time": null})", strict);
  EXPECT_EQ(exact->Id, "deal.none");
  // Without NullIsAbsent, a null for a string goes on to the plain read, which refuses it.
  EXPECT_THROW(Zr::Json::FromText<Deal>(R"({"id": null})", strict), Zr::FormatException);
}

TEST_F(JsonWire, ErrorsNameTheMemberPathAndNeverTheValue) {
  struct Case {
    const char* json;
    const char* path;
  };
  // The numbers lie just outside or well beyond their types: 2147483648 is one more than an int
  // holds, 70000 exceeds the 65535 of the 16-bit field, and -1 does not fit an unsigned one. The
  // other cases use a day that does not exist, the wrong JSON kind or an unknown enum name.
  const Case cases[] = {
      {R"({"items": [{"def_id": "a"}, {"def_id": 12}]})", "Member 'items[1].def_id'"},
      {R"({"items": [{"properties": {"quantity": 2147483648}}]})", "Member 'items[0].properties[quantity]'"},
      {R"({"number_of_times": 70000})", "Member 'number_of_times'"},
      {R"({"number_of_times": -1})", "Member 'number_of_times'"},
      {R"({"end_time": "2026-02-30T00:00:00Z"})", "Member 'end_time'"},
      {R"({"items": {"def_id": "secret-text"}})", "Member 'items'"},
      {R"({"prices": {"default": "secret-text"}})", "Member 'prices[default]'"},
      {R"({"tier": "Legendary"})", "Member 'tier'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      Zr::Json::FromText<Deal>(c.json, snake);
      ADD_FAILURE() << "no error";
    } catch (const Zr::FormatException& e) {
      // rfind with position 0 returns 0 only when the message starts with the path. A path wrapped
      // twice or one cut short of the failing member would not pass.
      EXPECT_EQ(e.Message().rfind(c.path, 0), 0u) << e.Message();
      // Two of the cases put this text where another kind is expected; messages may name the JSON
      // kind but must not quote the content.
      EXPECT_EQ(e.Message().find("secret-text"), std::string::npos) << e.Message();
    }
  }
  // Errors outside a member: text that ends too early, and then a root that is an array instead of
  // an object.
  EXPECT_THROW(Zr::Json::FromText<Deal>(R"({"id": "x")", snake), Zr::FormatException);
  EXPECT_THROW(Zr::Json::FromText<Deal>("[1, 2]", snake), Zr::FormatException);
  // A key must be a number from start to end, so "12x" is not read as 12, and "-1" must not wrap
  // round to a large unsigned value.
  EXPECT_THROW(Zr::Json::FromText<Deals>(R"({"users": {"12x": "a"}})", snake), Zr::FormatException);
  EXPECT_THROW(Zr::Json::FromText<Deals>(R"({"users": {"-1": "a"}})", snake), Zr::FormatException);
}

TEST_F(JsonWire, AnErrorHandlerSkipsTheFailedValueAndGoesOn) {
  std::vector<std::string> errors;
  // Works on a copy, as the fixture's options are const and have no handler.
  Zr::Json::Options lenient = snake;
  lenient.OnError = [&](const std::string& message) { errors.push_back(message); };
  // Three values are wrong at different depths: a number as a date, a number as a string inside a
  // list element, and a key that is not a number. Each has correct neighbours that must still
  // arrive.
  auto deals = Zr::Json::FromText<Deals>(
      R"({"deals": {"a": {"id": "deal.a", "start_time": 5, "items": [{"def_id": 1}, {"def_id": "ok"}]},)"
      R"( "b": {"id": "deal.b"}}, "users": {"12": "ann", "x": "bob", "13": "cy"}})",
      lenient);
  ASSERT_TRUE(deals && deals->Map);
  ASSERT_EQ(deals->Map->size(), 2u);
  const Deal& a = deals->Map->at("a");
  EXPECT_EQ(a.Id, "deal.a");
  EXPECT_FALSE(a.StartTime);
  ASSERT_EQ(a.Items.size(), 2u);  // the element kept, its bad member skipped
  EXPECT_EQ(a.Items[1].DefId, "ok");
  EXPECT_EQ(deals->Map->at("b").Id, "deal.b");
  // The bad key drops its whole entry, because there is no place to store "bob"; the entries
  // before and after it stay.
  EXPECT_EQ(deals->Users, (std::map<std::uint64_t, std::string>{{12, "ann"}, {13, "cy"}}));
  // Each fault is reported once, at the deepest level, and not again by the levels around it. The
  // order is that of the walk, with deals before users.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("Member 'deals[a].start_time'", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("Member 'deals[a].items[0].def_id'", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2].rfind("Member 'users[x]'", 0), 0u) << errors[2];
}

TEST_F(JsonWire, DateTimesReadAnyDesignatorAndWriteUtc) {
  struct Case {
    const char* text;
    std::optional<Time> expected;
  };
  // An empty expectation means that reading must fail. 08:33:21.25 at +02:00 moves back two hours,
  // and 00:03:21 at -06:30 moves forward six and a half, both to 06:33:21. Of the seven fraction
  // digits the last is cut, giving 123456 microseconds. 29 February passes in 2024 but not in
  // 2023.
  const Case cases[] = {
      {"2026-12-26T06:33:21Z", At(2026, 12, 26, 6, 33, 21)},
      {"2026-12-26T06:33:21", At(2026, 12, 26, 6, 33, 21)},
      {"2026-12-26T08:33:21.25+02:00", At(2026, 12, 26, 6, 33, 21, 250000)},
      {"2026-12-26T00:03:21.1234567-06:30", At(2026, 12, 26, 6, 33, 21, 123456)},
      {"0001-01-01T00:00:00Z", At(1, 1, 1, 0, 0, 0)},
      {"2024-02-29T23:59:59Z", At(2024, 2, 29, 23, 59, 59)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-26T24:00:00Z", std::nullopt},
      {"2026-12-26 06:33:21Z", std::nullopt},
      {"2026-12-26T06:33:21Zjunk", std::nullopt},
      {"2026-12-26T06:33:21.Z", std::nullopt},
      {"2026-12-26", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string json = std::string(R"({"start_time": ")") + c.text + "\"}";
    if (c.expected) {
      auto deal = Zr::Json::FromText<Deal>(json, snake);
      EXPECT_EQ(deal->StartTime, c.expected);
    } else {
      EXPECT_THROW(Zr::Json::FromText<Deal>(json, snake), Zr::FormatException);
    }
  }
  nlohmann::ordered_json out;
  // Year 1 also checks the padding of the year to four digits.
  const Time early = At(1, 1, 1, 0, 0, 0);
  Zr::Json::Write(Zr::TypeOf<Time>(), &early, out, snake);
  EXPECT_EQ(out, "0001-01-01T00:00:00Z");
  // Flooring yields a time point of whole seconds, a type of its own with no fraction to write.
  // The moment lies before 1970, so its count is negative and the day must be rounded down.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(At(1969, 7, 20, 20, 17, 40));
  Zr::Json::Write(Zr::TypeOf<std::chrono::sys_seconds>(), &seconds, out, snake);
  EXPECT_EQ(out, "1969-07-20T20:17:40Z");
  // Nanosecond clocks cannot hold year 1.
  std::chrono::system_clock::time_point nanos;
  // Year 1 begins 62135596800 seconds before 1970, while 64 bits of nanoseconds reach back only
  // about 9.2 billion seconds. The read must throw instead of overflowing.
  EXPECT_THROW(Zr::Json::Read(Zr::TypeOf<std::chrono::system_clock::time_point>(), &nanos,
                              nlohmann::json("0001-01-01T00:00:00Z"), snake),
               Zr::FormatException);
}

TEST_F(JsonWire, PlainFillingReachesRegisteredContainers) {
  std::vector<ClientItem> items;
  // Calls the overload without options. It reaches the container's codec through the plain
  // registration, with default options, so the keys are the declared names.
  Zr::Json::Read(Zr::TypeOf<std::vector<ClientItem>>(), &items,
                 nlohmann::json::parse(R"([{"DefId": "a", "ItemInstanceId": "1"}, {"DefId": "b"}])"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ItemInstanceId, "1");
  EXPECT_EQ(items[1].DefId, "b");
  nlohmann::json out;
  // The same detour in the other direction: the codec writes ordered JSON, which is converted to
  // the plain kind.
  Zr::Json::Write(Zr::TypeOf<std::vector<ClientItem>>(), &items, out);
  EXPECT_EQ(out[1]["DefId"], "b");
}

TEST_F(JsonWire, ComputedValuesAreWrittenAndNeverRead) {
  Offer offer;
  offer.Id = "deal.iap.starterdeal";
  offer.ProductId = "starter";
  EXPECT_EQ(Zr::Json::ToText(offer, snake),
            R"({"id":"deal.iap.starterdeal","product_id":"starter","has_product":true})");
  // A computed member in the text changes nothing when read.
  auto back = Zr::Json::FromText<Offer>(R"({"id":"x","product_id":"","has_product":true})", snake);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->HasProduct());
  nlohmann::json plain;
  Zr::Json::Write(Zr::TypeOf<Offer>(), &offer, plain);
  // The plain form writes computed values too, under the declared name.
  EXPECT_EQ(plain.at("HasProduct"), true);
}

TEST_F(JsonWire, SharedObjectsAreWrittenAsTheirOwnKindAndReadAsDeclared) {
  auto offer = std::make_shared<StoreOffer>();
  offer->Id = "deal.x";
  offer->Shelf = 2;
  // The basket holds the object as a pointer to its base, so only the runtime type still tells
  // that it is a StoreOffer.
  Basket basket{offer};
  const std::string text = Zr::Json::ToText(basket, snake);
  // The derived type's own field comes before the inherited ones, and the computed value follows
  // all fields.
  EXPECT_EQ(text, R"({"offer":{"shelf":2,"id":"deal.x","product_id":"","has_product":false}})");
  auto back = Zr::Json::FromText<Basket>(text, snake);
  ASSERT_TRUE(back && back->Offer);
  EXPECT_EQ(back->Offer->Id, "deal.x");
  // The JSON carries no type name, so reading creates the declared Offer and "shelf" is ignored as
  // an unknown key.
  EXPECT_EQ(dynamic_cast<StoreOffer*>(back->Offer.get()), nullptr);
}
