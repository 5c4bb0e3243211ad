// Component interface names, the currency bands, and the registry descriptions of the component
// assets and catalogue records.
#include <algorithm>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/ItemEntities.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemParameters.h"

namespace ZibbleRaiders::Items::Client::Engine {

namespace {
// A function-local static is built on first use, so Add works even when it is called from static
// initializers that run before this file's own.
std::vector<ItemComponentType>& Types() {
  static std::vector<ItemComponentType> types;
  return types;
}
}  // namespace

// Names are unique: adding a known name overwrites that description in place, and a new name is
// appended. Appending may move the vector's storage, so finish registration before keeping
// pointers from Find, as blueprint components do.
void ItemComponentTypes::Add(ItemComponentType type) {
  auto& types = Types();
  auto same = std::find_if(types.begin(), types.end(),
                           [&](const ItemComponentType& t) { return t.Name == type.Name; });
  if (same != types.end())
    *same = std::move(type);
  else
    types.push_back(std::move(type));
}

// Compares the exact, case-sensitive name and returns null when it is unknown; the catalogue code
// turns that null into a FormatException. The pointer refers to the registry's own element.
const ItemComponentType* ItemComponentTypes::Find(std::string_view name) {
  for (const ItemComponentType& type : Types())
    if (type.Name == name) return &type;
  return nullptr;
}

// Uniqueness holds for names only, so if two names share a type the one registered first is
// returned.
const ItemComponentType* ItemComponentTypes::Find(std::type_index type) {
  for (const ItemComponentType& t : Types())
    if (t.Type == type) return &t;
  return nullptr;
}

// The quoted names are independent of the C++ members, so m_limit can be renamed without changing
// the described name Limit.
void ItemData::Reflect(Zr::ClassBuilder<ItemData>& c) {
  c.Name("ZibbleRaiders.Items.Client.Engine.ItemData")
      .Field<&ItemData::m_isSingleInstance>("IsSingleInstance")
      .Field<&ItemData::m_limit>("Limit")
      .Field<&ItemData::m_hasLimit>("HasLimit");
}

// Loading reads only ImplementsType and AssetGuid. Serialize fills Type with the same interface
// name as ImplementsType.
void SerializedComponent::Reflect(Zr::ClassBuilder<SerializedComponent>& c) {
  c.Name("ZibbleRaiders.Items.Client.Engine.SerializedComponent")
      .Field<&SerializedComponent::Type>("Type")
      .Field<&SerializedComponent::AssetGuid>("AssetGuid")
      .Field<&SerializedComponent::ImplementsType>("ImplementsType");
}

// ItemId is written by Serialize but not read when a blueprint is built, which takes ItemType and
// Name. EntityId together with the catalogue group forms the entity key.
void SerializedItemCatalogEntry::Reflect(Zr::ClassBuilder<SerializedItemCatalogEntry>& c) {
  c.Name("ZibbleRaiders.Items.Client.Engine.SerializedItemCatalogEntry")
      .Field<&SerializedItemCatalogEntry::ItemType>("ItemType")
      .Field<&SerializedItemCatalogEntry::Name>("Name")
      .Field<&SerializedItemCatalogEntry::ItemId>("ItemId")
      .Field<&SerializedItemCatalogEntry::Data>("Data")
      .Field<&SerializedItemCatalogEntry::EntityId>("EntityId")
      .Field<&SerializedItemCatalogEntry::Components>("Components");
}

}  // namespace ZibbleRaiders::Items::Client::Engine

// ---- currency bands ----

const ICurrencyPreviewComponent::Data* ICurrencyPreviewComponentExtensions::GetTexturePreviewData(
    const ICurrencyPreviewComponent& component, std::int32_t quantity) {
  // Picks the band with the highest minimum that the quantity reaches, in one pass and without
  // needing a sorted list. With minimums 100, 1 and 500, a quantity of 250 selects 100, and a
  // quantity of 0 reaches none and falls back to 1.
  const auto& bands = component.CurrencyPreviews();
  const ICurrencyPreviewComponent::Data* best = nullptr;
  const ICurrencyPreviewComponent::Data* smallest = nullptr;
  for (const auto& band : bands) {
    // Ties keep list order: a later band of the same MinQuantity never replaces an earlier one.
    if (band.MinQuantity <= quantity && (!best || band.MinQuantity > best->MinQuantity)) best = &band;
    // Tracked apart from best because a quantity below every minimum still has to show something.
    // The strict comparison keeps the earlier of two equal minimums.
    if (!smallest || band.MinQuantity < smallest->MinQuantity) smallest = &band;
  }
  // Null only when the component has no bands. Otherwise the pointer refers into the component's
  // own list and lasts no longer than that element.
  return best ? best : smallest;
}

std::optional<std::string> ICurrencyPreviewComponentExtensions::GetTexture(
    const ICurrencyPreviewComponent& component, std::int32_t quantity) {
  const auto* band = GetTexturePreviewData(component, quantity);
  // No bands at all gives nullopt, which callers can tell apart from a band whose sprite text is
  // empty.
  if (!band) return std::nullopt;
  return band->Sprite;
}

ItemRarity ICurrencyPreviewComponentExtensions::GetRarity(const ICurrencyPreviewComponent& component,
                                                          std::int32_t quantity) {
  const auto* band = GetTexturePreviewData(component, quantity);
  // Common is the answer for a component without bands; otherwise the rarity comes from the same
  // band as the texture.
  return band ? band->Rarity : ItemRarity::Common;
}

void ICurrencyPreviewComponent::Data::Reflect(Zr::ClassBuilder<Data>& c) {
  c.Name("ICurrencyPreviewComponent.Data")
      .Field<&Data::MinQuantity>("MinQuantity")
      .Field<&Data::Sprite>("Sprite")
      .Field<&Data::Rarity>("Rarity");
}

// ---- component assets ----

void ClassConfigParameters::Reflect(Zr::ClassBuilder<ClassConfigParameters>& c) {
  // The base entry ties the class to IItemPrototypeComponent, the type to which LoadComponents
  // casts each loaded asset. The other component assets below declare it for the same reason, and
  // a new one needs it too.
  c.Name("ClassConfigParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&ClassConfigParameters::ClassConfig>("ClassConfig");
}
void CurrencyPreviewParameters::Reflect(Zr::ClassBuilder<CurrencyPreviewParameters>& c) {
  c.Name("CurrencyPreviewParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&CurrencyPreviewParameters::CurrencyPreview>("CurrencyPreview");
}
void ItemDisplayDataParameters::Reflect(Zr::ClassBuilder<ItemDisplayDataParameters>& c) {
  c.Name("ItemDisplayDataParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&ItemDisplayDataParameters::DisplayName>("DisplayName")
      .Field<&ItemDisplayDataParameters::DescriptionKey>("DescriptionKey");
}
void ItemRarityParameters::Reflect(Zr::ClassBuilder<ItemRarityParameters>& c) {
  c.Name("ItemRarityParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&ItemRarityParameters::Rarity>("Rarity");
}
void ModelTemplateParameters::Reflect(Zr::ClassBuilder<ModelTemplateParameters>& c) {
  c.Name("ModelTemplateParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&ModelTemplateParameters::Template>("Template");
}
void ModelPreviewParameters::Reflect(Zr::ClassBuilder<ModelPreviewParameters>& c) {
  c.Name("ModelPreviewParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&ModelPreviewParameters::ModelPreview>("ModelPreview");
}
void SupportedClassesParameters::Reflect(Zr::ClassBuilder<SupportedClassesParameters>& c) {
  c.Name("SupportedClassesParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&SupportedClassesParameters::SupportedClassesIcon>("SupportedClassesIcon")
      .Field<&SupportedClassesParameters::SupportedClasses>("SupportedClasses");
}
void WeaponConfigParameters::Reflect(Zr::ClassBuilder<WeaponConfigParameters>& c) {
  c.Name("WeaponConfigParameters")
      .Base<ZibbleRaiders::Items::Client::Engine::IItemPrototypeComponent>()
      .Field<&WeaponConfigParameters::WeaponConfig>("WeaponConfig");
}
