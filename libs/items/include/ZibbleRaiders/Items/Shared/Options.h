#pragma once
// Game-data options: item levelling and the ZibbleRoad blocks, and the service's match-reward
// options.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Models.h"

namespace ZibbleRaiders::Items::Shared::Options {

// The rewards and experience figure of one level of an item.
struct LevelOptions {
  Models::ItemListPtr Rewards;  // may be absent
  std::int32_t Exp = 0;
  static void Reflect(Zr::ClassBuilder<LevelOptions>& c);
};

struct LevelingOptions {
  std::shared_ptr<std::map<std::int32_t, LevelOptions>> Levels;  // may be absent
  // Null when Levels is absent or lacks the level.
  const LevelOptions* GetLevelOptions(std::int32_t level) const;
  static void Reflect(Zr::ClassBuilder<LevelingOptions>& c);
};

struct ItemsLevelingOptions {
  std::map<std::string, LevelingOptions> ItemLeveling;
  // Null when the item or its level is not listed.
  const LevelOptions* GetLevelOptions(const std::string& defId, std::int32_t level) const;
  static void Reflect(Zr::ClassBuilder<ItemsLevelingOptions>& c);
};

// Service side: what a match grants.
struct MatchRewardOptions {
  std::vector<Models::Item> MatchRewards;
  std::map<std::uint32_t, std::vector<Models::Item>> PodiumRewards;
  std::vector<Models::Item> AdBonusRewards;
  std::vector<Models::ItemLimit> DailyLimits;
  std::vector<Models::ItemLimit> OwningLimits;
  Models::Item AdBonusPriceItem;
  static void Reflect(Zr::ClassBuilder<MatchRewardOptions>& c);
};

}  // namespace ZibbleRaiders::Items::Shared::Options

// One block of the ZibbleRoad.
struct ZibbleRoadBlock {
  std::string Category;
  std::shared_ptr<std::vector<std::string>> Additions;  // may be absent
  static void Reflect(Zr::ClassBuilder<ZibbleRoadBlock>& c);
};
