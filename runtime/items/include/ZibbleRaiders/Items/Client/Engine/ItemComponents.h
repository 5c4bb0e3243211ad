#pragma once
// The game's item component interfaces and the rarity scale. Which of them an item carries is
// decided by the implementer type it is read with. Sprites and object templates are asset
// addresses (empty: none); simulation configurations are asset references by id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <simkit/EntityRef.h>

#include "ZibbleRaiders/Items/Client/Engine/ItemComponent.h"

namespace ZibbleRaiders::Simulation {
class ClassConfig;
class WeaponConfig;
}  // namespace ZibbleRaiders::Simulation

enum class ItemRarity : std::int32_t {
  Common = 0,
  Uncommon = 1,
  Rare = 2,
  Epic = 3,
  Mythic = 4,
  Legendary = 5
};

using ClassConfigReference = Simkit::AssetRef<ZibbleRaiders::Simulation::ClassConfig>;
using WeaponConfigReference = Simkit::AssetRef<ZibbleRaiders::Simulation::WeaponConfig>;
using ClassFlags = ZibbleRaiders::Simulation::Class;

class IDisplayDataComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual const std::string& DisplayName() const = 0;  // localisation key
  virtual void SetDisplayName(std::string value) = 0;
  virtual const std::string& DescriptionKey() const = 0;
  virtual void SetDescriptionKey(std::string value) = 0;
};

class IItemRarityComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual ItemRarity Rarity() const = 0;
  virtual void SetRarity(ItemRarity value) = 0;
};

class ISupportedClassesComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual const std::string& SupportedClassesIcon() const = 0;  // sprite
  virtual void SetSupportedClassesIcon(std::string value) = 0;
  virtual ClassFlags SupportedClasses() const = 0;  // Assault 1, Medic 2, Engineer 4, Scout 8
  virtual void SetSupportedClasses(ClassFlags value) = 0;
};

class IModelPreviewComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual const std::string& ModelPreview() const = 0;  // object template of the preview scene
  virtual void SetModelPreview(std::string value) = 0;
};

class IModelTemplateComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual const std::string& Template() const = 0;  // object template a character wears
  virtual void SetTemplate(std::string value) = 0;
};

class IClassConfigComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual ClassConfigReference ClassConfig() const = 0;
  virtual void SetClassConfig(ClassConfigReference value) = 0;
};

class IWeaponConfigComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  virtual WeaponConfigReference WeaponConfig() const = 0;
  virtual void SetWeaponConfig(WeaponConfigReference value) = 0;
};

class ICurrencyPreviewComponent : public virtual ZibbleRaiders::Items::Client::Engine::IItemComponent {
 public:
  // A quantity band: the picture and rarity shown for amounts from MinQuantity up.
  struct Data {
    std::int32_t MinQuantity = 0;
    std::string Sprite;
    ItemRarity Rarity = ItemRarity::Common;
    static void Reflect(Zr::ClassBuilder<Data>& c);
  };
  virtual const std::vector<Data>& CurrencyPreviews() const = 0;
  virtual void SetCurrencyPreviews(std::vector<Data> value) = 0;
};

struct ICurrencyPreviewComponentExtensions {
  // The band with the largest MinQuantity not above `quantity` (the first such in list order);
  // below every band, the band with the smallest MinQuantity; none for an empty list.
  static const ICurrencyPreviewComponent::Data* GetTexturePreviewData(
      const ICurrencyPreviewComponent& component, std::int32_t quantity);
  static std::optional<std::string> GetTexture(const ICurrencyPreviewComponent& component,
                                               std::int32_t quantity);
  // Common for an empty list.
  static ItemRarity GetRarity(const ICurrencyPreviewComponent& component, std::int32_t quantity);
};
