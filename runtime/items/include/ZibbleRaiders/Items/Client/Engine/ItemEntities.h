#pragma once
// The three entity kinds of the item database: catalogue blueprints, prototypes holding the
// loaded component assets, and the item instances the game sees; and the catalogue entry records.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Kelvora/Engine/ECS/EntityView.hpp>

#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponent.h"

namespace ZibbleRaiders::Items::Client::Engine {

// Item data a blueprint carries (no client operation reads it; the local service does).
class ItemData {
 public:
  bool IsSingleInstance() const noexcept { return m_isSingleInstance; }
  void SetIsSingleInstance(bool value) noexcept { m_isSingleInstance = value; }
  std::int32_t Limit() const noexcept { return m_hasLimit ? m_limit : 0; }
  void SetLimit(std::int32_t value) noexcept { m_limit = value; }
  bool HasLimit() const noexcept { return m_hasLimit; }
  void SetHasLimit(bool value) noexcept {
    m_hasLimit = value;
    if (!value) m_limit = 0;
  }
  static void Reflect(Zr::ClassBuilder<ItemData>& c);

 private:
  bool m_isSingleInstance = true;
  bool m_hasLimit = false;
  std::int32_t m_limit = 0;
};

// One component of a catalogue entry.
struct SerializedComponent {
  std::string Type;            // written, not read
  std::string AssetGuid;       // the settings asset that provides the component
  std::string ImplementsType;  // the component interface it provides
  static void Reflect(Zr::ClassBuilder<SerializedComponent>& c);
};

struct SerializedItemCatalogEntry {
  std::string ItemType;
  std::string Name;
  std::string ItemId;  // written, not read
  std::shared_ptr<ItemData> Data;
  std::int32_t EntityId = 0;
  std::shared_ptr<std::vector<SerializedComponent>> Components;  // required
  static void Reflect(Zr::ClassBuilder<SerializedItemCatalogEntry>& c);
};

// The catalogue text: group id -> entries.
using SerializedCatalog = std::map<std::int32_t, std::vector<SerializedItemCatalogEntry>>;

class ItemBlueprintComponent final : public IItemComponent {
 public:
  ItemBlueprintComponent(std::string assetGuid, const ItemComponentType* implementsType)
      : AssetGuid(std::move(assetGuid)), ImplementsType(implementsType) {}
  std::string AssetGuid;                    // the reference to the settings asset
  const ItemComponentType* ImplementsType;  // the interface it provides
};

class ItemBlueprint final : public ECS::EntityView<ItemBlueprintComponent> {
 public:
  static constexpr std::string_view FullName = "ZibbleRaiders.Items.Client.Engine.ItemBlueprint";
  std::string Name;
  std::string ItemType;
  std::shared_ptr<ItemData> Data = std::make_shared<ItemData>();

  std::string ItemId() const { return ItemType + "." + Name; }
  void OnDispose(ECS::IEntityDB& entityDb) override;
};

class ItemPrototype final : public ECS::EntityView<IItemPrototypeComponent> {
 public:
  static constexpr std::string_view FullName = "ZibbleRaiders.Items.Client.Engine.ItemPrototype";
  std::string ItemType;
  std::string ItemId;
  void OnDispose(ECS::IEntityDB& entityDb) override;
};

class ItemInstance final : public ECS::EntityView<IItemComponent>, public IItem {
 public:
  static constexpr std::string_view FullName = "ZibbleRaiders.Items.Client.Engine.ItemInstance";
  std::string ItemType;
  std::string m_itemId;
  // The inventory entry's GUID text, a made-up key for deal items, none for GetItem instances.
  std::optional<std::string> ItemGuid;
  Shared::Models::PropertyMap m_properties;
  // Called after an inventory refresh changed the properties.
  std::function<void()> Updated;

  const std::string& ItemId() const override { return m_itemId; }
  std::int32_t Quantity() const override;
  const Shared::Models::PropertyMap& Properties() const override { return m_properties; }
  bool IsExpReward() const override;
  std::shared_ptr<IItemComponent> FindComponent(std::type_index type) const override;
  void OnDispose(ECS::IEntityDB& entityDb) override;

  using IItem::GetComponent;
  using IItem::TryGetComponent;
};

}  // namespace ZibbleRaiders::Items::Client::Engine
