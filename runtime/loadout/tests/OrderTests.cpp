// The card screens' display order: the item screens put what the player owns first, the
// cosmetic screen goes by rarity alone; both keep the card-data order where keys tie.
#include <gtest/gtest.h>

#include "ZibbleRaiders/UI/Loadout/LoadoutScreens.h"

using ZibbleRaiders::UI::Loadout::CardSortKey;
using ZibbleRaiders::UI::Loadout::ItemCardState;

namespace {

std::vector<std::string> Named(const std::vector<std::size_t>& order, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (std::size_t i : order) out.push_back(names[i]);
  return out;
}

}  // namespace

TEST(LoadoutOrder, OwnedCardsComeFirstOnTheItemScreensAndRarityAloneDecidesOnTheCosmeticScreen) {
  // Card data: Rare (owned), Common (owned), Legendary (a locked deal), Epic (equipped), Rare (owned).
  const std::vector<CardSortKey> keys{{ItemCardState::Owned, ItemRarity::Rare},
                                      {ItemCardState::Owned, ItemRarity::Common},
                                      {ItemCardState::LoadoutLocked, ItemRarity::Legendary},
                                      {ItemCardState::Equipped, ItemRarity::Epic},
                                      {ItemCardState::Owned, ItemRarity::Rare}};
  const std::vector<std::string> names{"rare-a", "common", "legendary-deal", "epic", "rare-b"};
  EXPECT_EQ(Named(ZibbleRaiders::UI::Loadout::ItemScreenOrder(keys), names),
            (std::vector<std::string>{"epic", "rare-a", "rare-b", "common", "legendary-deal"}));
  EXPECT_EQ(Named(ZibbleRaiders::UI::Loadout::CosmeticScreenOrder(keys), names),
            (std::vector<std::string>{"legendary-deal", "epic", "rare-a", "rare-b", "common"}));
}

TEST(LoadoutGrid, CellsFillTheWidthInTheirColumnsAtTheirAspectRatio) {
  using ZibbleRaiders::UI::Loadout::FlexibleGridLayout;
  EXPECT_EQ(FlexibleGridLayout::CellSize(1000, 0, 0, 20, 4, 0.8f), glm::vec2(235.f, 293.75f));
  EXPECT_EQ(FlexibleGridLayout::CellSize(1000, 30, 10, 20, 4, 0.8f), glm::vec2(225.f, 281.25f));
  EXPECT_EQ(FlexibleGridLayout::CellSize(500, 0, 0, 20, 1, 1.f), glm::vec2(500.f, 500.f));
}
