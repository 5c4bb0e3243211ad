/*
 * Adds and strips item id prefixes and looks ids up in the character class and hidden item lists,
 * comparing text exactly.
 */
#include "ZibbleRaiders/Economy/ItemIdUtility.h"

#include <algorithm>

namespace ZibbleRaiders {

std::string ItemIdUtility::ItemIdWithoutPrefix(std::string_view itemId, std::string_view prefix) {
  if (itemId.starts_with(prefix)) itemId.remove_prefix(prefix.size());
  return std::string(itemId);
}

// Applying it twice changes nothing: with the prefix "a." both "b" and "a.b" give "a.b".
std::string ItemIdUtility::ItemIdWithPrefix(std::string_view itemId, std::string_view prefix) {
  if (itemId.starts_with(prefix)) return std::string(itemId);
  return std::string(prefix) + std::string(itemId);
}

bool ItemIdUtility::IsCharacterClassItemId(std::string_view itemId) {
  return GetCharacterClassItemIndex(itemId) >= 0;
}

// A linear search that returns the first match's position, or -1, which IsCharacterClassItemId
// relies on.
std::int32_t ItemIdUtility::GetCharacterClassItemIndex(std::string_view itemId) {
  for (std::size_t i = 0; i < CharacterClassItemIds.size(); ++i)
    if (CharacterClassItemIds[i] == itemId) return static_cast<std::int32_t>(i);
  return -1;
}

bool ItemIdUtility::IsHidden(std::string_view itemId) {
  return std::find(HiddenItems.begin(), HiddenItems.end(), itemId) != HiddenItems.end();
}

}  // namespace ZibbleRaiders
