#pragma once
// Response bodies of the items service, and the match result the room service's plugin sends.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Items/Shared/Options.h"

namespace ZibbleRaiders::Items::Shared::ResponseBodies {

struct GetGameDataResponseBody {
  Options::ItemsLevelingOptions Leveling;
  std::vector<ZibbleRoadBlock> ZibbleRoad;
  GetGameDataResponseBody() = default;  // for reading
  GetGameDataResponseBody(Options::ItemsLevelingOptions leveling, std::vector<ZibbleRoadBlock> zibbleRoad)
      : Leveling(std::move(leveling)), ZibbleRoad(std::move(zibbleRoad)) {}
  static void Reflect(Zr::ClassBuilder<GetGameDataResponseBody>& c);
};

struct GetInventoryResponseBody {
  std::uint32_t UserId = 0;                                                // not used by the client
  std::shared_ptr<std::vector<Models::ClientItem>> Items;                  // may be absent
  std::shared_ptr<std::map<std::string, Models::DateTime>> NextDropTimes;  // may be absent
  static void Reflect(Zr::ClassBuilder<GetInventoryResponseBody>& c);
};

struct GetDealsResponseBody {
  // By key; the client uses each deal's own Id, never the key.
  std::shared_ptr<std::map<std::string, Models::ShopDeal>> Deals;  // may be absent
  GetDealsResponseBody() = default;                                // for reading
  explicit GetDealsResponseBody(std::shared_ptr<std::map<std::string, Models::ShopDeal>> deals)
      : Deals(std::move(deals)) {}
  static void Reflect(Zr::ClassBuilder<GetDealsResponseBody>& c);
};

struct PurchaseDealResponseBody {
  std::vector<Models::RollInfo> RollInfo;                             // one per roll
  std::shared_ptr<std::vector<Models::ClientItem>> UpdatedInventory;  // may be absent: the whole inventory
  std::map<std::string, Models::Reward> LevelUpRewards;               // by catalogue id
  static void Reflect(Zr::ClassBuilder<PurchaseDealResponseBody>& c);
};

struct ClaimBonusRewardResponseBody {
  std::shared_ptr<std::vector<Models::ClientItem>> UpdatedInventory;  // may be absent
  static void Reflect(Zr::ClassBuilder<ClaimBonusRewardResponseBody>& c);
};

struct MatchResultResponseBody {
  // One player's rewards; the room service sends each player its own (plain encoding).
  struct UserReward {
    struct DailyLimit {
      std::int32_t Current = 0;  // earned today
      std::int32_t Max = 0;      // the cap
      static void Reflect(Zr::ClassBuilder<DailyLimit>& c);
    };

    std::uint32_t UserId = 0;
    Models::ItemListPtr MatchRewards;                              // may be absent
    std::shared_ptr<Models::BonusMatchRewardObject> BonusRewards;  // may be absent
    std::map<std::string, DailyLimit> DailyLimits;
    std::map<std::string, Models::Reward> LevelUpRewards;

    UserReward() = default;  // for reading
    explicit UserReward(std::uint32_t userid) : UserId(userid) {}
    static void Reflect(Zr::ClassBuilder<UserReward>& c);
  };

  std::vector<UserReward> UserRewards;
  static void Reflect(Zr::ClassBuilder<MatchResultResponseBody>& c);
};

using UserReward = MatchResultResponseBody::UserReward;

}  // namespace ZibbleRaiders::Items::Shared::ResponseBodies
