/*
 * Provides value holders for item components and combines them by inheritance into the objects
 * that get filled for one item. Each property class stores the values of one component interface
 * behind its getters and setters. An implementer lists the property classes it wants as bases, and
 * has no code of its own. ParametersFor in ItemParameters.h then tests the implementer for one
 * interface, writes through the setters and registers that same object as the component. Until
 * that has happened, the getters answer with the member defaults.
 */
#pragma once
// The implementer types items are read with. Each implements a chosen set of component
// interfaces, which decides the components an item instance carries: reading a balance loads
// nothing, a loadout card loads names, rarities, class flags, previews, models and configurations.
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"

namespace ZibbleRaiders::Items::ItemImplementers {

namespace ECS = Kelvora::Engine::ECS;

// One stored property per component property, nothing else.
namespace Properties {
// The getters return references to the members, so a reference lives no longer than the
// implementer, and its text changes when the setter runs again.
class DisplayDataProperties : public IDisplayDataComponent {
 public:
  const std::string& DisplayName() const override { return m_displayName; }
  void SetDisplayName(std::string value) override { m_displayName = std::move(value); }
  const std::string& DescriptionKey() const override { return m_descriptionKey; }
  void SetDescriptionKey(std::string value) override { m_descriptionKey = std::move(value); }

 private:
  std::string m_displayName, m_descriptionKey;
};
class RarityProperties : public IItemRarityComponent {
 public:
  ItemRarity Rarity() const override { return m_rarity; }
  void SetRarity(ItemRarity value) override { m_rarity = value; }

 private:
  // Reads as Common until a rarity is filled in, so an unfilled item can't be told from one
  // authored as Common.
  ItemRarity m_rarity = ItemRarity::Common;
};
class SupportedClassesProperties : public ISupportedClassesComponent {
 public:
  const std::string& SupportedClassesIcon() const override { return m_icon; }
  void SetSupportedClassesIcon(std::string value) override { m_icon = std::move(value); }
  ClassFlags SupportedClasses() const override { return m_classes; }
  void SetSupportedClasses(ClassFlags value) override { m_classes = value; }

 private:
  std::string m_icon;
  // With no fill the flags stay None and the icon string stays empty.
  ClassFlags m_classes = ClassFlags::None;
};
class ModelPreviewProperties : public IModelPreviewComponent {
 public:
  const std::string& ModelPreview() const override { return m_preview; }
  void SetModelPreview(std::string value) override { m_preview = std::move(value); }

 private:
  std::string m_preview;
};
class ModelTemplateProperties : public IModelTemplateComponent {
 public:
  const std::string& Template() const override { return m_template; }
  void SetTemplate(std::string value) override { m_template = std::move(value); }

 private:
  std::string m_template;
};
class ClassConfigProperties : public IClassConfigComponent {
 public:
  ClassConfigReference ClassConfig() const override { return m_config; }
  void SetClassConfig(ClassConfigReference value) override { m_config = value; }

 private:
  // The braces value-initialise the reference, so a read before any fill gives a defined value.
  ClassConfigReference m_config{};
};
class WeaponConfigProperties : public IWeaponConfigComponent {
 public:
  WeaponConfigReference WeaponConfig() const override { return m_config; }
  void SetWeaponConfig(WeaponConfigReference value) override { m_config = value; }

 private:
  WeaponConfigReference m_config{};
};
class CurrencyPreviewProperties : public ICurrencyPreviewComponent {
 public:
  const std::vector<Data>& CurrencyPreviews() const override { return m_previews; }
  // Replaces the whole list instead of appending, so iterators and element references taken from
  // CurrencyPreviews() don't survive a second call.
  void SetCurrencyPreviews(std::vector<Data> value) override { m_previews = std::move(value); }

 private:
  std::vector<Data> m_previews;
};
}  // namespace Properties

// Ownership, quantity and property reads of any item.
class ItemImplementer final : public ECS::IEntityImplementer {};

// Takes every property class above except the currency previews, so a CurrencyPreviewParameters
// asset adds nothing to it. The bases have to stay public, because the dynamic cast that looks for
// a component can't reach a private one.
class LoadoutImplementer final : public ECS::IEntityImplementer,
                                 public Properties::DisplayDataProperties,
                                 public Properties::RarityProperties,
                                 public Properties::SupportedClassesProperties,
                                 public Properties::ModelPreviewProperties,
                                 public Properties::ModelTemplateProperties,
                                 public Properties::ClassConfigProperties,
                                 public Properties::WeaponConfigProperties {};

// Has no rarity and no model template: ItemRarityParameters and ModelTemplateParameters find no
// interface here and are skipped without an error.
class WeaponImplementer final : public ECS::IEntityImplementer,
                                public Properties::DisplayDataProperties,
                                public Properties::ModelPreviewProperties,
                                public Properties::SupportedClassesProperties,
                                public Properties::WeaponConfigProperties {};

// Carries the class configuration but not the supported-class flags, which belong to items that
// classes can use.
class CharacterClassImplementer final : public ECS::IEntityImplementer,
                                        public Properties::DisplayDataProperties,
                                        public Properties::ModelPreviewProperties,
                                        public Properties::ClassConfigProperties {};

// Registers at most one component, the class configuration; names and previews authored for the
// same item are passed over.
class CharacterClassConfigImplementer final : public ECS::IEntityImplementer,
                                              public Properties::ClassConfigProperties {};

class CustomizeMenuItemImplementer final : public ECS::IEntityImplementer,
                                           public Properties::DisplayDataProperties,
                                           public Properties::ModelPreviewProperties {};

// Has a model template but no display data, so neither a name nor a description can be read
// through it.
class HatWheelPreviewImplementer final : public ECS::IEntityImplementer,
                                         public Properties::ModelTemplateProperties,
                                         public Properties::SupportedClassesProperties {};

// The one implementer here with currency previews. It leaves out the model template and both
// configurations, so those settings are skipped when it is filled.
class RewardWheelImplementer final : public ECS::IEntityImplementer,
                                     public Properties::DisplayDataProperties,
                                     public Properties::RarityProperties,
                                     public Properties::SupportedClassesProperties,
                                     public Properties::ModelPreviewProperties,
                                     public Properties::CurrencyPreviewProperties {};

}  // namespace ZibbleRaiders::Items::ItemImplementers

// Currency balances and currency amounts of deals.
class CurrencyImplementer final : public Kelvora::Engine::ECS::IEntityImplementer {};
// Tickets and keys.
class TicketImplementer final : public Kelvora::Engine::ECS::IEntityImplementer {};
