#pragma once
// The loadout's new-item marks: the weapons, utilities and headwear the player newly owns (or can
// newly claim) until a loadout screen has shown them. Kept in the stored setting
// "Loadout.NewItems"; filled when the inventory changes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Settings/SettingGroups.h"

namespace ZibbleRaiders::Settings {

enum class LoadoutType : int32_t { Weapon = 0, Utility = 1, Hat = 2, ShoulderPads = 3, Outfit = 4 };
enum class ItemCardState : int32_t {
  Owned = 0,
  LoadoutUnlocking = 1,
  LoadoutLocked = 2,
  ZibbleRoad = 3,
  Claimable = 4,
  InDevelopment = 5,
  Equipped = 6,
};

// What the tracking reads of the item service and the economy rules; the composition root
// implements it over them.
class INewItemSource {
 public:
  struct Card {
    std::string ItemId;
    ItemCardState State = ItemCardState::Owned;
    // The classes that can use the item.
    Simulation::Class SupportedClasses = Simulation::Class::None;
    // The deal's price in medals under the price name "default" (0 without a deal).
    int32_t MedalPrice = 0;
  };
  virtual ~INewItemSource() = default;
  // Extensions.GetLoadoutCards at the server's time for one deal-id prefix and item-type prefix.
  virtual std::vector<Card> GetLoadoutCards(const std::string& dealIdPrefix,
                                            const std::string& itemTypePrefix) = 0;
  // Extensions.GetMayhemMedals.
  virtual int32_t GetMayhemMedals() = 0;
  // ItemIdUtility.CharacterClassItemIds, in order.
  virtual std::vector<std::string> CharacterClassItemIds() = 0;
  // The class of a class item's class configuration; None when it has none.
  virtual Simulation::Class ClassOfClassItem(const std::string& classItemId) = 0;
};

class INewItemSettings : public virtual ISettings {
 public:
  // Raised after every save of the new-item set.
  virtual Zr::MulticastDelegate<void()>& NewItemsUpdated() = 0;
  // Once per run; later calls do nothing.
  virtual void InitItems() = 0;
  // Only after InitItems.
  virtual void UpdateItems() = 0;
  virtual std::set<std::string> GetNewItems() const = 0;
  // Removes the id and saves when it was there.
  virtual bool RemoveNewItem(const std::string& itemId) = 0;
  virtual bool HasNewItem() = 0;
  virtual bool HasNewItem(const std::string& classItem) = 0;
  virtual bool HasNewItem(const std::string& classItem, LoadoutType loadoutType) = 0;
  static void Reflect(Zr::ClassBuilder<INewItemSettings>& c) {
    c.Name("ZibbleRaiders.Settings.INewItemSettings").Interface().Base<ISettings>();
  }
};

class NewItemSettings final : public INewItemSettings {
 public:
  struct NewItemData {
    std::string ItemId;
    int32_t ClassTypes = 0;
    int32_t LoadoutType = 0;
    static void Reflect(Zr::ClassBuilder<NewItemData>& c);
  };
  // The stored form: {"NewItems": [{"ItemId", "ClassTypes", "LoadoutType"}]}.
  struct SerializableNewItems {
    std::vector<NewItemData> NewItems;
    static void Reflect(Zr::ClassBuilder<SerializableNewItems>& c);
  };

  explicit NewItemSettings(std::shared_ptr<INewItemSource> source) : m_source(std::move(source)) {}

  static SettingCategory& Category();
  static SettingPref<std::string>& NewItems();
  // The first of the five loadout parts the id contains; "Cannot find loadout type of ItemId:"
  // for an id with none.
  static LoadoutType GetLoadoutType(const std::string& itemId);

  // Reads the stored set.
  void Init() override;
  Zr::MulticastDelegate<void()>& NewItemsUpdated() override { return m_newItemsUpdated; }
  void InitItems() override;
  void UpdateItems() override;
  std::set<std::string> GetNewItems() const override;
  bool RemoveNewItem(const std::string& itemId) override;
  bool HasNewItem() override;
  bool HasNewItem(const std::string& classItem) override;
  bool HasNewItem(const std::string& classItem, LoadoutType loadoutType) override;

  static void Reflect(Zr::ClassBuilder<NewItemSettings>& c);

 private:
  bool HasNewItem(Simulation::Class classType, LoadoutType loadoutType) const;
  void Save();

  Zr::MulticastDelegate<void()> m_newItemsUpdated;
  std::shared_ptr<INewItemSource> m_source;
  std::map<std::string, NewItemData> m_newItems;
  std::optional<std::map<std::string, NewItemData>> m_items;
  bool m_updatingItems = false;
};

}  // namespace ZibbleRaiders::Settings
