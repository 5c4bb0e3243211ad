// Registry descriptions of the bodies and options, the encodings and the module.
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/Options.h"
#include "ZibbleRaiders/Items/Shared/RequestBodies.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"

namespace ZibbleRaiders::Items::Shared {

namespace Options {
// The lookup is exact: a level that is not in Levels, or a null Levels, gives nullptr, with no
// fallback to a nearby level. With entries for 1 and 2, asking for 3 gives nullptr. The pointer
// leads into the map itself, so it must not be kept longer than that entry lives.
const LevelOptions* LevelingOptions::GetLevelOptions(std::int32_t level) const {
  if (!Levels) return nullptr;
  auto found = Levels->find(level);
  return found == Levels->end() ? nullptr : &found->second;
}
// Finds the item first, then lets that item's LevelingOptions find the level. An unknown defId and
// a known one without that level both give nullptr, so the caller cannot tell the two apart from
// the result.
const LevelOptions* ItemsLevelingOptions::GetLevelOptions(const std::string& defId,
                                                          std::int32_t level) const {
  auto found = ItemLeveling.find(defId);
  return found == ItemLeveling.end() ? nullptr : found->second.GetLevelOptions(level);
}

// Each string given to Field is written by hand beside its member pointer. Renaming the C++ member
// leaves the registered name as it was, while editing the string changes the key that the JSON
// encodings start from.
void LevelOptions::Reflect(Zr::ClassBuilder<LevelOptions>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Options.LevelOptions")
      .Field<&LevelOptions::Rewards>("Rewards")
      .Field<&LevelOptions::Exp>("Exp");
}
// Levels is a pointer to a map keyed by level number and may be null, which GetLevelOptions checks
// before it searches.
void LevelingOptions::Reflect(Zr::ClassBuilder<LevelingOptions>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Options.LevelingOptions").Field<&LevelingOptions::Levels>("Levels");
}
void ItemsLevelingOptions::Reflect(Zr::ClassBuilder<ItemsLevelingOptions>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Options.ItemsLevelingOptions")
      .Field<&ItemsLevelingOptions::ItemLeveling>("ItemLeveling");
}
void MatchRewardOptions::Reflect(Zr::ClassBuilder<MatchRewardOptions>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Options.MatchRewardOptions")
      .Field<&MatchRewardOptions::MatchRewards>("MatchRewards")
      .Field<&MatchRewardOptions::PodiumRewards>("PodiumRewards")
      .Field<&MatchRewardOptions::AdBonusRewards>("AdBonusRewards")
      .Field<&MatchRewardOptions::DailyLimits>("DailyLimits")
      .Field<&MatchRewardOptions::OwningLimits>("OwningLimits")
      .Field<&MatchRewardOptions::AdBonusPriceItem>("AdBonusPriceItem");
}
}  // namespace Options

namespace RequestBodies {
// PurchaseDeal fills all five members and writes them through HttpEncoding(), so NumberOfTimes is
// sent as number_of_times.
void PurchaseDealRequestBody::Reflect(Zr::ClassBuilder<PurchaseDealRequestBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.RequestBodies.PurchaseDealRequestBody")
      .Field<&PurchaseDealRequestBody::NumberOfTimes>("NumberOfTimes")
      .Field<&PurchaseDealRequestBody::Deal>("Deal")
      .Field<&PurchaseDealRequestBody::PriceName>("PriceName")
      .Field<&PurchaseDealRequestBody::UseSubstitutePrice>("UseSubstitutePrice")
      .Field<&PurchaseDealRequestBody::IapReceipt>("IapReceipt");
}
void ClassScore::Reflect(Zr::ClassBuilder<ClassScore>& c) {
  c.Name("ZibbleRaiders.Items.Shared.RequestBodies.ClassScore")
      .Field<&ClassScore::DefId>("DefId")
      .Field<&ClassScore::ItemStats>("ItemStats");
}
void UserScore::Reflect(Zr::ClassBuilder<UserScore>& c) {
  c.Name("ZibbleRaiders.Items.Shared.RequestBodies.UserScore")
      .Field<&UserScore::UserId>("UserId")
      .Field<&UserScore::PodiumPlacement>("PodiumPlacement")
      .Field<&UserScore::ClassScores>("ClassScores");
}
void MatchResultRequestBody::Reflect(Zr::ClassBuilder<MatchResultRequestBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.RequestBodies.MatchResultRequestBody")
      .Field<&MatchResultRequestBody::UserScores>("UserScores");
}
}  // namespace RequestBodies

namespace ResponseBodies {
void GetGameDataResponseBody::Reflect(Zr::ClassBuilder<GetGameDataResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.GetGameDataResponseBody")
      .Field<&GetGameDataResponseBody::Leveling>("Leveling")
      .Field<&GetGameDataResponseBody::ZibbleRoad>("ZibbleRoad");
}
// Items and NextDropTimes can be missing independently: for a null one GetInventory keeps the
// cached value, while the other is still replaced.
void GetInventoryResponseBody::Reflect(Zr::ClassBuilder<GetInventoryResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.GetInventoryResponseBody")
      .Field<&GetInventoryResponseBody::UserId>("UserId")
      .Field<&GetInventoryResponseBody::Items>("Items")
      .Field<&GetInventoryResponseBody::NextDropTimes>("NextDropTimes");
}
// RequestDeals treats a null Deals as a failed read, but accepts an empty map, which then replaces
// the cached deals.
void GetDealsResponseBody::Reflect(Zr::ClassBuilder<GetDealsResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.GetDealsResponseBody")
      .Field<&GetDealsResponseBody::Deals>("Deals");
}
// UpdatedInventory must have the same member name here and in ClaimBonusRewardResponseBody,
// because the template CompleteWithInventory reads it from either type. When it is null the whole
// call is reported as failed, even if the other members were read.
void PurchaseDealResponseBody::Reflect(Zr::ClassBuilder<PurchaseDealResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.PurchaseDealResponseBody")
      .Field<&PurchaseDealResponseBody::RollInfo>("RollInfo")
      .Field<&PurchaseDealResponseBody::UpdatedInventory>("UpdatedInventory")
      .Field<&PurchaseDealResponseBody::LevelUpRewards>("LevelUpRewards");
}
void ClaimBonusRewardResponseBody::Reflect(Zr::ClassBuilder<ClaimBonusRewardResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.ClaimBonusRewardResponseBody")
      .Field<&ClaimBonusRewardResponseBody::UpdatedInventory>("UpdatedInventory");
}
// Nested types are registered with dots between the outer and inner names, not with the C++ double
// colon.
void MatchResultResponseBody::UserReward::DailyLimit::Reflect(Zr::ClassBuilder<DailyLimit>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.MatchResultResponseBody.UserReward.DailyLimit")
      .Field<&DailyLimit::Current>("Current")
      .Field<&DailyLimit::Max>("Max");
}
void MatchResultResponseBody::UserReward::Reflect(Zr::ClassBuilder<UserReward>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.MatchResultResponseBody.UserReward")
      .Field<&UserReward::UserId>("UserId")
      .Field<&UserReward::MatchRewards>("MatchRewards")
      .Field<&UserReward::BonusRewards>("BonusRewards")
      .Field<&UserReward::DailyLimits>("DailyLimits")
      .Field<&UserReward::LevelUpRewards>("LevelUpRewards");
}
void MatchResultResponseBody::Reflect(Zr::ClassBuilder<MatchResultResponseBody>& c) {
  c.Name("ZibbleRaiders.Items.Shared.ResponseBodies.MatchResultResponseBody")
      .Field<&MatchResultResponseBody::UserRewards>("UserRewards");
}
}  // namespace ResponseBodies

// Built on the first call and shared by reference afterwards. Snake case turns a registered name
// such as DefId into def_id. Code that needs different settings works on a copy, as RequestDeals
// does before it sets OnError, so the strict behaviour stays in place for the other calls.
const Zr::Json::Options& HttpEncoding() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::SnakeCase);
  return options;
}

// Keys stay exactly as registered: UserRewards remains UserRewards, where HttpEncoding() would
// give user_rewards. Writer and reader must use the same encoding or the keys will not match.
const Zr::Json::Options& PlainEncoding() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared);
  return options;
}

// The using directives let the registration list name types from four namespaces without prefixes.
// A type name that exists in two of these namespaces would be ambiguous when used here.
const Zr::Module& Module() {
  using namespace Models;
  using namespace Options;
  using namespace RequestBodies;
  using namespace ResponseBodies;
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Items.Shared", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        // Guid has no Class entry below: it travels as one piece of text through its own codec,
        // not as a set of fields.
        RegisterGuidCodec();
        // The strings are the registered names of the values and are independent of the C++
        // spelling, so a new enumerator needs its own pair here.
        m.Enum<ItemActionType>("ZibbleRaiders.Items.Shared.Models.ItemActionType",
                               {{"AddItem", ItemActionType::AddItem},
                                {"RemoveItem", ItemActionType::RemoveItem},
                                {"SetProperty", ItemActionType::SetProperty}});
        m.Class<Item>().Class<ClientItem>().Class<Inventory>().Class<ChanceItem>().Class<DealRequirements>();
        m.Class<ShopDeal>()
            .Class<RollInfo>()
            .Class<IapReceipt>()
            .Class<Reward>()
            .Class<BonusMatchRewardObject>();
        m.Class<ItemLimit>().Class<InventoryAction>().Class<StatReward>();
        m.Class<LevelOptions>()
            .Class<LevelingOptions>()
            .Class<ItemsLevelingOptions>()
            .Class<MatchRewardOptions>();
        // This type lives in the global namespace, and unqualified lookup finds it from here
        // without a using directive.
        m.Class<ZibbleRoadBlock>();
        m.Class<PurchaseDealRequestBody>()
            .Class<ClassScore>()
            .Class<UserScore>()
            .Class<MatchResultRequestBody>();
        m.Class<GetGameDataResponseBody>().Class<GetInventoryResponseBody>().Class<GetDealsResponseBody>();
        m.Class<PurchaseDealResponseBody>().Class<ClaimBonusRewardResponseBody>();
        // The innermost type comes first: DailyLimit is part of UserReward, which is the element
        // type of the UserRewards list. All three need an entry, since describing the outer class
        // does not name the inner ones as classes.
        m.Class<UserReward::DailyLimit>().Class<UserReward>().Class<MatchResultResponseBody>();

        using Zr::Json::RegisterContainer;
        // Class entries cover only the structs themselves. The pointers, lists, maps and optionals
        // built around them are separate C++ types and are listed one by one from here on, so a
        // member with a new container type calls for a look at this list.
        RegisterContainer<std::shared_ptr<PropertyMap>>();
        RegisterContainer<std::shared_ptr<Item>>();
        RegisterContainer<ItemList>();
        RegisterContainer<ItemListPtr>();
        // The plain list and the pointer to it are two different types, so each has its own line.
        // The same goes for the DateTime map below.
        RegisterContainer<std::vector<ClientItem>>();
        RegisterContainer<std::shared_ptr<std::vector<ClientItem>>>();
        RegisterContainer<std::map<std::string, DateTime>>();
        RegisterContainer<std::shared_ptr<std::map<std::string, DateTime>>>();
        RegisterContainer<std::optional<DateTime>>();
        RegisterContainer<std::shared_ptr<std::vector<ChanceItem>>>();
        RegisterContainer<std::shared_ptr<PriceMap>>();
        RegisterContainer<std::shared_ptr<DealRequirements>>();
        RegisterContainer<std::shared_ptr<std::map<std::int32_t, ItemListPtr>>>();
        RegisterContainer<std::vector<ItemLimit>>();
        RegisterContainer<std::optional<std::int32_t>>();
        RegisterContainer<std::map<std::uint32_t, std::vector<Item>>>();
        RegisterContainer<std::shared_ptr<std::map<std::int32_t, LevelOptions>>>();
        RegisterContainer<std::map<std::string, LevelingOptions>>();
        RegisterContainer<std::shared_ptr<std::vector<std::string>>>();
        RegisterContainer<std::vector<ZibbleRoadBlock>>();
        RegisterContainer<std::shared_ptr<std::map<std::string, ShopDeal>>>();
        RegisterContainer<std::vector<RollInfo>>();
        RegisterContainer<std::map<std::string, Reward>>();
        RegisterContainer<std::shared_ptr<ShopDeal>>();
        RegisterContainer<std::shared_ptr<IapReceipt>>();
        RegisterContainer<std::vector<ClassScore>>();
        RegisterContainer<std::vector<UserScore>>();
        RegisterContainer<std::shared_ptr<BonusMatchRewardObject>>();
        RegisterContainer<std::map<std::string, UserReward::DailyLimit>>();
        RegisterContainer<std::vector<UserReward>>();
      });
}

}  // namespace ZibbleRaiders::Items::Shared

// The registered name has no namespace prefix, matching the type's place outside
// ZibbleRaiders::Items::Shared.
void ZibbleRoadBlock::Reflect(Zr::ClassBuilder<ZibbleRoadBlock>& c) {
  c.Name("ZibbleRoadBlock")
      .Field<&ZibbleRoadBlock::Category>("Category")
      .Field<&ZibbleRoadBlock::Additions>("Additions");
}
