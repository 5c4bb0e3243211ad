#pragma once
// What one item card shows: the item, the deal that sells it (none for an owned item) and the
// state that decides the card's buttons and overlays.
#include <cstdint>
#include <memory>

#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"

namespace ZibbleRaiders::UI::Loadout {

enum class ItemCardState : std::int32_t {
    Owned = 0,
    LoadoutUnlocking = 1,
    LoadoutLocked = 2,
    ZibbleRoad = 3,
    Claimable = 4,
    InDevelopment = 5,
    Equipped = 6,
};

struct ItemCardData {
    Items::Client::Engine::IItemPtr Item;
    std::shared_ptr<Items::Client::Engine::IShopDeal> Deal;
    ItemCardState State = ItemCardState::Owned;
    bool IsNew = false;
    // A hidden road choice: no name, quantity, model, buttons or class icons.
    bool IsUnknown = false;
};

} // namespace ZibbleRaiders::UI::Loadout
