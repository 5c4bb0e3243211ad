/*
 * Keeps which item id sits in the weapon, utility, hat, shoulder pads and outfit slots of the four
 * character classes. A slot holds no value itself: it is a preference name made from class id and
 * slot name, and its reads and writes go to the preferences. A read falls back to a table of
 * starting items while the preference has no key. ValidateLoadout checks stored ids against the
 * player's inventory and puts slots that fail back to their starting value.
 */
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"

#include <array>

#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Preferences.h"

namespace ZibbleRaiders::Items {

namespace {
// The class items in the order every class rule walks them (medic, assault, scout, engineer).
constexpr std::array<std::string_view, 4> kCharacterClassItemIds = {
    "item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout",
    "item.characterclass.engineer"};
}  // namespace

// The keys must equal the names Get builds, or the default is silently missed. Hats, shoulder pads
// and outfits have no entry, so those slots start without a value.
const std::map<std::string, std::string>& LoadoutItem::DefaultValues() {
  static const std::map<std::string, std::string> defaults = {
      {"item.characterclass.medic.Weapon", "item.weapon.smg"},
      {"item.characterclass.assault.Weapon", "item.weapon.pumpshotgun"},
      {"item.characterclass.scout.Weapon", "item.weapon.boltactionsniper"},
      {"item.characterclass.engineer.Weapon", "item.weapon.grenadelauncher"},
      {"item.characterclass.medic.Utility", "item.utility.bigsyringe"},
      {"item.characterclass.assault.Utility", "item.utility.rocketlauncher"},
      {"item.characterclass.scout.Utility", "item.utility.mortarstrike"},
      {"item.characterclass.engineer.Utility", "item.utility.repairwrench"},
  };
  return defaults;
}

std::optional<std::string> LoadoutItem::Value() const {
  // A stored value wins even over an existing default; the table counts only while the key is
  // absent.
  if (Zr::GetPreferences().HasKey(PrefName)) return Utils::PreferencesHelper::GetString(PrefName);
  auto found = DefaultValues().find(PrefName);
  if (found == DefaultValues().end()) return std::nullopt;
  return found->second;
}

void LoadoutItem::SetValue(const std::optional<std::string>& value) const {
  Utils::PreferencesHelper::SetString(PrefName, value.value_or(std::string()));
}

void LoadoutItem::Reset() const {
  auto found = DefaultValues().find(PrefName);
  // The default is written out and the key is not removed; a slot without a default gets empty
  // text.
  Utils::PreferencesHelper::SetString(PrefName,
                                      found == DefaultValues().end() ? std::string() : found->second);
}

ClassLoadout ClassLoadout::Get(std::string_view name) {
  // For "item.characterclass.scout" the hat slot is named "item.characterclass.scout.Hat".
  const std::string prefix = std::string(name) + ".";
  return ClassLoadout{{prefix + "Weapon"},
                      {prefix + "Utility"},
                      {prefix + "Hat"},
                      {prefix + "ShoulderPads"},
                      {prefix + "Outfit"}};
}

bool ClassLoadout::IsWeaponItemEquipped(std::string_view itemId) const {
  return Weapon.Is(std::string(itemId));
}
bool ClassLoadout::IsUtilityItemEquipped(std::string_view itemId) const {
  return Utility.Is(std::string(itemId));
}
bool ClassLoadout::IsCosmeticItemEquipped(std::string_view itemId) const {
  const std::string id(itemId);
  return Hat.Is(id) || ShoulderPads.Is(id) || Outfit.Is(id);
}
bool ClassLoadout::IsItemEquipped(std::string_view itemId) const {
  return IsWeaponItemEquipped(itemId) || IsUtilityItemEquipped(itemId) || IsCosmeticItemEquipped(itemId);
}

bool ClassLoadout::IsEquipped(std::string_view itemId) {
  for (std::string_view classItemId : kCharacterClassItemIds)
    if (Get(classItemId).IsItemEquipped(itemId)) return true;
  return false;
}

// Call this once the inventory is loaded: EngineItemService throws from its inventory lookup
// before that.
void ClassLoadout::ValidateLoadout(Client::Engine::IEngineItemService& itemService) {
  for (std::string_view classItemId : kCharacterClassItemIds) {
    // A named local is needed, because the loop below walks pointers to its members.
    const ClassLoadout loadout = Get(classItemId);
    for (const LoadoutItem* slot : {&loadout.Weapon, &loadout.Hat, &loadout.ShoulderPads, &loadout.Outfit}) {
      Client::Engine::IItemPtr owned;
      // A slot with no value is looked up under an empty id.
      const std::optional<std::string> value = slot->Value();
      if (!itemService.TryGetInventoryItem<ItemImplementers::ItemImplementer>(value.value_or(std::string()),
                                                                              owned))
        slot->Reset();
    }
  }
}

}  // namespace ZibbleRaiders::Items
