/*
 * Tracks which loadout items the player has gained since the known set was taken, and keeps those
 * marks in a stored setting. Init reads the stored marks, InitItems records what is already held
 * and drops marks for items that are gone, and UpdateItems then marks what turns up later. The
 * order matters, as UpdateItems does nothing until InitItems has run. Changes made after Init go
 * through Save, which writes the marks as JSON and then tells the listeners.
 */
#include "ZibbleRaiders/Settings/NewItemSettings.h"

#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/ReflectionJson.h>

namespace ZibbleRaiders::Settings {

namespace {
// (deal-id prefix, item-type prefix), always in this order.
const std::pair<const char*, const char*> kGroups[] = {
    {"deal.zibbleroad.weapon.", "item.weapon."},
    {"deal.zibbleroad.utility.", "item.utility."},
    {"deal.headwear.", "item.headwear."},
};

// Throws through GetLoadoutType when the card's id contains none of the known item prefixes.
NewItemSettings::NewItemData DataOf(const INewItemSource::Card& card) {
  return {card.ItemId, static_cast<int32_t>(card.SupportedClasses),
          static_cast<int32_t>(NewItemSettings::GetLoadoutType(card.ItemId))};
}
}  // namespace

SettingCategory& NewItemSettings::Category() {
  static SettingCategory category("Loadout");
  return category;
}
SettingPref<std::string>& NewItemSettings::NewItems() {
  static SettingPref<std::string> s(Category(), "NewItems", "{}");
  return s;
}

// Looks for the prefix anywhere in the id, not just at its start, and the first match in this
// order decides.
LoadoutType NewItemSettings::GetLoadoutType(const std::string& itemId) {
  if (itemId.find("item.weapon.") != std::string::npos) return LoadoutType::Weapon;
  if (itemId.find("item.utility.") != std::string::npos) return LoadoutType::Utility;
  if (itemId.find("item.headwear.") != std::string::npos) return LoadoutType::Hat;
  if (itemId.find("item.shoulderpads.") != std::string::npos) return LoadoutType::ShoulderPads;
  if (itemId.find("item.outfit.") != std::string::npos) return LoadoutType::Outfit;
  throw Zr::InvalidOperationException("Cannot find loadout type of ItemId:" + itemId);
}

void NewItemSettings::Init() {
  // Cleared before reading, so a failed read leaves no marks from an earlier Init.
  m_newItems.clear();
  // Read from the store: the setting is a process-wide static, and its cached value may still be
  // an earlier run's (another device or account), while the categories load only after Init.
  NewItems().Load();
  const std::string& text = NewItems().Value();
  try {
    // An empty stored string is read as an empty object. If an id is stored twice, the later entry
    // replaces the earlier one.
    auto stored = Zr::Json::FromText<SerializableNewItems>(text.empty() ? "{}" : text);
    if (stored)
      for (const NewItemData& item : stored->NewItems) m_newItems[item.ItemId] = item;
  } catch (const Zr::Exception& e) {
    // A damaged set only loses its marks.
    Zr::LogError(std::string("Stored new items could not be read: ") + e.Message());
  }
}

void NewItemSettings::InitItems() {
  if (m_items) return;
  // Claimable cards count as known here whatever their price, so UpdateItems will not mark them
  // once the medals suffice. Only cards that become owned or affordable after this scan, and were
  // not in it, can be new.
  m_items.emplace();
  for (const auto& [deal, type] : kGroups)
    for (const INewItemSource::Card& card : m_source->GetLoadoutCards(deal, type))
      if (card.State == ItemCardState::Owned || card.State == ItemCardState::Claimable)
        (*m_items)[card.ItemId] = DataOf(card);
  bool removed = false;
  for (auto it = m_newItems.begin(); it != m_newItems.end();) {
    if (m_items->count(it->first) == 0) {
      Zr::LogError("New Item:" + it->first + " was not owned or unlocked");
      // erase returns the next position, so the iterator moves on by itself only in the other
      // branch.
      it = m_newItems.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) Save();
}

void NewItemSettings::UpdateItems() {
  // Save calls listeners, and one of them may call this method again; the flag makes that inner
  // call return at once.
  if (m_updatingItems || !m_items) return;
  m_updatingItems = true;
  try {
    for (const auto& [deal, type] : kGroups) {
      const int32_t medals = m_source->GetMayhemMedals();
      bool added = false;
      for (const INewItemSource::Card& card : m_source->GetLoadoutCards(deal, type)) {
        if (m_items->count(card.ItemId) != 0) continue;
        // A claimable card needs at least its price: at a price of 120, 119 medals leave it out
        // and 120 take it. A card left out stays unknown and is looked at again on the next call.
        const bool take = card.State == ItemCardState::Owned ||
                          (card.State == ItemCardState::Claimable && medals >= card.MedalPrice);
        if (!take) continue;
        NewItemData data = DataOf(card);
        (*m_items)[card.ItemId] = data;
        m_newItems[card.ItemId] = data;
        added = true;
      }
      // One group is announced per call. If a weapon and a hat arrive together, this call marks
      // the weapon and the next call the hat.
      if (added) {
        Save();
        break;
      }
    }
  } catch (...) {
    // Without this reset, one exception would block all later updates of this object.
    m_updatingItems = false;
    throw;
  }
  m_updatingItems = false;
}

// Returns a copy, so a caller can remove marks while walking through it.
std::set<std::string> NewItemSettings::GetNewItems() const {
  std::set<std::string> ids;
  for (const auto& [id, data] : m_newItems) ids.insert(id);
  return ids;
}

bool NewItemSettings::RemoveNewItem(const std::string& itemId) {
  // An id that was not marked causes no write and no event.
  if (m_newItems.erase(itemId) == 0) return false;
  Save();
  return true;
}

bool NewItemSettings::HasNewItem() {
  for (const std::string& classItem : m_source->CharacterClassItemIds())
    if (HasNewItem(classItem)) return true;
  return false;
}

bool NewItemSettings::HasNewItem(const std::string& classItem) {
  const Simulation::Class c = m_source->ClassOfClassItem(classItem);
  for (LoadoutType t : {LoadoutType::Weapon, LoadoutType::Utility, LoadoutType::Hat,
                        LoadoutType::ShoulderPads, LoadoutType::Outfit})
    if (HasNewItem(c, t)) return true;
  return false;
}

bool NewItemSettings::HasNewItem(const std::string& classItem, LoadoutType loadoutType) {
  return HasNewItem(m_source->ClassOfClassItem(classItem), loadoutType);
}

// ClassTypes is a bit mask, so one item can serve several classes. A mask of 9 matches classes
// with bit 1 or 8, but not one with the value 2, because 9 & 2 is 0.
bool NewItemSettings::HasNewItem(Simulation::Class classType, LoadoutType loadoutType) const {
  const auto bits = static_cast<int32_t>(classType);
  for (const auto& [id, data] : m_newItems)
    if (data.LoadoutType == static_cast<int32_t>(loadoutType) && (data.ClassTypes & bits) != 0) return true;
  return false;
}

// Writes the whole set each time. Listeners are called last, so they find the stored text already
// up to date.
void NewItemSettings::Save() {
  SerializableNewItems stored;
  for (const auto& [id, data] : m_newItems) stored.NewItems.push_back(data);
  NewItems().Value() = Zr::Json::ToText(stored);
  NewItems().Save();
  m_newItemsUpdated.Invoke();
}

void NewItemSettings::NewItemData::Reflect(Zr::ClassBuilder<NewItemData>& c) {
  // The field names are the keys in the stored JSON, so renaming one would cut off marks that
  // players have already saved.
  c.Name("ZibbleRaiders.Settings.NewItemSettings.NewItemData")
      .Constructor<>()
      .Field<&NewItemData::ItemId>("ItemId")
      .Field<&NewItemData::ClassTypes>("ClassTypes")
      .Field<&NewItemData::LoadoutType>("LoadoutType");
}

void NewItemSettings::SerializableNewItems::Reflect(Zr::ClassBuilder<SerializableNewItems>& c) {
  c.Name("ZibbleRaiders.Settings.NewItemSettings.SerializableNewItems")
      .Constructor<>()
      .Field<&SerializableNewItems::NewItems>("NewItems");
}

void NewItemSettings::Reflect(Zr::ClassBuilder<NewItemSettings>& c) {
  c.Name("ZibbleRaiders.Settings.NewItemSettings")
      .Base<INewItemSettings>()
      .Constructor<std::shared_ptr<INewItemSource>>();
}

}  // namespace ZibbleRaiders::Settings
