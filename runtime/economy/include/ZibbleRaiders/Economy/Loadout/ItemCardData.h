#pragma once
// What one item card shows: the item, the deal that sells it (none for an owned item) and the
// state that decides the card's buttons and overlays.
#include <cstdint>
#include <memory>

#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"

namespace ZibbleRaiders::UI::Loadout {

// One state set for the cards and for the new-item marks that read them.
using ItemCardState = Settings::ItemCardState;

struct ItemCardData {
  Items::Client::Engine::IItemPtr Item;
  std::shared_ptr<Items::Client::Engine::IShopDeal> Deal;
  ItemCardState State = ItemCardState::Owned;
  bool IsNew = false;
  // A hidden road choice: no name, quantity, model, buttons or class icons.
  bool IsUnknown = false;
};

}  // namespace ZibbleRaiders::UI::Loadout
