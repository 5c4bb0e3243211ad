#pragma once
// The equipped items of each character class: five slots per class, each one stored preference
// holding the equipped item id (the empty string: nothing equipped). The device keeps them; the
// items service knows nothing of them.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::Items {

struct LoadoutItem {
  // The class item id, a full stop and the slot word: "item.characterclass.medic.Weapon".
  std::string PrefName;

  // The default item of each weapon and utility slot (cosmetic slots have none).
  static const std::map<std::string, std::string>& DefaultValues();

  // The stored id; the slot's default when nothing is stored (none for a cosmetic slot).
  std::optional<std::string> Value() const;
  // Stores the id; none is stored as the empty string (nothing equipped).
  void SetValue(const std::optional<std::string>& value) const;
  // Stores the default, or the empty string for a slot without one.
  void Reset() const;
  // The stored value equals `itemId` (none equals only none).
  bool Is(const std::optional<std::string>& itemId) const { return Value() == itemId; }
};

struct ClassLoadout {
  LoadoutItem Weapon;
  LoadoutItem Utility;
  LoadoutItem Hat;
  LoadoutItem ShoulderPads;
  LoadoutItem Outfit;

  // The slots of a class item id (any text is accepted); touches no storage.
  static ClassLoadout Get(std::string_view name);

  bool IsWeaponItemEquipped(std::string_view itemId) const;
  bool IsUtilityItemEquipped(std::string_view itemId) const;
  bool IsCosmeticItemEquipped(std::string_view itemId) const;
  bool IsItemEquipped(std::string_view itemId) const;
  // Equipped in any slot of any class.
  static bool IsEquipped(std::string_view itemId);
  // Resets every weapon and cosmetic slot whose item the inventory does not hold (the utility
  // slot is left to the screens). Call it once the inventory is initialised; the item service's
  // failures pass through.
  static void ValidateLoadout(Client::Engine::IEngineItemService& itemService);
};

}  // namespace ZibbleRaiders::Items
