#pragma once
// Quests as the meta-game rules describe them, and the road of weapon and utility unlocks as
// rebuilt from the game data, the inventory and the stored road choice.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"

namespace ZibbleRaiders {

struct QuestData {
  // Progress threshold -> the reward deal bought when the progress reaches it, in the order the
  // rules added the steps; a threshold appears once.
  std::vector<std::pair<std::int32_t, std::shared_ptr<Items::Client::Engine::IShopDeal>>> RewardPerProgress;
  std::string TextLocalizationEntry;
  // Format arguments of the text; none when the text takes none.
  std::optional<std::vector<std::int32_t>> LocalizationStringArgs;
  // The inventory item whose owned quantity is the progress (its Quantity here is the target).
  Items::Client::Engine::IItemPtr ProgressItem;

  // Adds a step; false (and nothing added) when the threshold is there already.
  bool AddStep(std::int32_t threshold, std::shared_ptr<Items::Client::Engine::IShopDeal> deal);
  // More than one step: a chain of rewards.
  bool IsChainQuest() const { return RewardPerProgress.size() > 1; }
  // The largest threshold; 0 without steps.
  std::int32_t MaxProgress() const;
};

// The progress a match made on one quest, both values capped at its largest threshold.
struct QuestProgressData {
  QuestData Quest;
  std::int32_t OldProgressValue = 0;
  std::int32_t NewProgressValue = 0;
};

struct ZibbleRoadChoice {
  // A placeholder not revealed yet: it carries the deal and item of the most recent known
  // choice of its category.
  bool IsUnknown = false;
  std::shared_ptr<Items::Client::Engine::IShopDeal> Deal;
  Items::Client::Engine::IItemPtr Item;
};

struct UserZibbleRoadBlock {
  std::string Category;
  // Empty when the block is done.
  std::vector<ZibbleRoadChoice> Choices;

  UserZibbleRoadBlock() = default;
  UserZibbleRoadBlock(std::string category, std::vector<ZibbleRoadChoice> choices)
      : Category(std::move(category)), Choices(std::move(choices)) {}
  // The first choice that is not a placeholder; false when there is none.
  bool TryGetKnownChoice(ZibbleRoadChoice& choice) const;
};

}  // namespace ZibbleRaiders
