/*
 * Copies authored item settings into an implementer and records which component interfaces it
 * turned out to support. ParametersFor holds the shared steps: cast the implementer to the
 * interface, let the concrete asset fill it, then add it to the component map. Each concrete class
 * supplies only its values and a Fill that passes them to the interface's setters. Since the
 * implementer's bases decide whether the cast succeeds, the same assets can serve implementers
 * with different component sets.
 */
#pragma once
// The component settings assets: each holds authored values and fills one component interface of
// the implementer being built, when the implementer has it.
#include <string>
#include <typeindex>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Items::ItemParameters {

namespace Engine = ZibbleRaiders::Items::Client::Engine;

// Registers the implementer under I after copying the asset's values into it; nothing when the
// implementer does not implement I. A second registration of I is an error.
template <class I, class Self>
class ParametersFor : public Engine::IItemPrototypeComponent {
 public:
  // Names the interface, not the asset class, and is the same key that ImplementComponents uses in
  // the map.
  std::type_index ImplementsComponent() const override { return typeid(I); }
  void ImplementComponents(
      Engine::ItemComponentMap& components,
      const std::shared_ptr<Kelvora::Engine::ECS::IEntityImplementer>& implementer) override {
    // A cross-cast from the entity base to an unrelated base of the same object. The result shares
    // ownership with the implementer, so a map entry keeps the whole implementer alive. A null
    // implementer also gives null and ends at the next line.
    auto component = std::dynamic_pointer_cast<I>(implementer);
    if (!component) return;
    // Self has to be the class deriving from this template, otherwise the static cast is invalid.
    // Going through a const pointer means filling can't change the asset, which can therefore fill
    // many implementers.
    static_cast<const Self*>(this)->Fill(*component);
    std::shared_ptr<Engine::IItemComponent> value = component;
    // On a duplicate key, emplace keeps the first entry and the exception follows. Fill has
    // already run by then, so the implementer holds the second asset's values. Two rarity assets
    // for one loadout item, for example, end here.
    if (!components.emplace(typeid(I), std::move(value)).second)
      throw Zr::ArgumentException("An item with the same key has already been added. Key: " +
                                  Kelvora::Engine::ECS::detail::DottedTypeName(typeid(I).name()));
  }
};

}  // namespace ZibbleRaiders::Items::ItemParameters

class ClassConfigParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IClassConfigComponent,
                                                                 ClassConfigParameters> {
 public:
  ClassConfigReference ClassConfig{};
  // Has to be reachable from ParametersFor, which calls it by name through Self and not through a
  // virtual method.
  void Fill(IClassConfigComponent& c) const { c.SetClassConfig(ClassConfig); }
  static void Reflect(Zr::ClassBuilder<ClassConfigParameters>& c);
};

class CurrencyPreviewParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<ICurrencyPreviewComponent,
                                                                 CurrencyPreviewParameters> {
 public:
  std::vector<ICurrencyPreviewComponent::Data> CurrencyPreview;
  // The setter takes its list by value, so the implementer gets its own copy and the asset's list
  // stays intact for the next fill. Of the types in ItemImplementers.h, only
  // RewardWheelImplementer accepts it.
  void Fill(ICurrencyPreviewComponent& c) const { c.SetCurrencyPreviews(CurrencyPreview); }
  static void Reflect(Zr::ClassBuilder<CurrencyPreviewParameters>& c);
};

class ItemDisplayDataParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IDisplayDataComponent,
                                                                 ItemDisplayDataParameters> {
 public:
  std::string DisplayName;
  std::string DescriptionKey;
  // Writes both strings even when they are empty, replacing whatever the component held.
  void Fill(IDisplayDataComponent& c) const {
    c.SetDisplayName(DisplayName);
    c.SetDescriptionKey(DescriptionKey);
  }
  static void Reflect(Zr::ClassBuilder<ItemDisplayDataParameters>& c);
};

class ItemRarityParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IItemRarityComponent, ItemRarityParameters> {
 public:
  // An asset with no rarity authored still writes Common when it fills a component.
  ItemRarity Rarity = ItemRarity::Common;
  void Fill(IItemRarityComponent& c) const { c.SetRarity(Rarity); }
  static void Reflect(Zr::ClassBuilder<ItemRarityParameters>& c);
};

// Among the types in ItemImplementers.h, this reaches LoadoutImplementer and
// HatWheelPreviewImplementer; for the others the cast fails and the template is not copied.
class ModelTemplateParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IModelTemplateComponent,
                                                                 ModelTemplateParameters> {
 public:
  std::string Template;
  void Fill(IModelTemplateComponent& c) const { c.SetTemplate(Template); }
  static void Reflect(Zr::ClassBuilder<ModelTemplateParameters>& c);
};

class ModelPreviewParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IModelPreviewComponent,
                                                                 ModelPreviewParameters> {
 public:
  std::string ModelPreview;
  void Fill(IModelPreviewComponent& c) const { c.SetModelPreview(ModelPreview); }
  static void Reflect(Zr::ClassBuilder<ModelPreviewParameters>& c);
};

class SupportedClassesParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<ISupportedClassesComponent,
                                                                 SupportedClassesParameters> {
 public:
  std::string SupportedClassesIcon;
  ClassFlags SupportedClasses = ClassFlags::None;
  // The icon and the flags are copied independently: neither is derived from or checked against
  // the other.
  void Fill(ISupportedClassesComponent& c) const {
    c.SetSupportedClassesIcon(SupportedClassesIcon);
    c.SetSupportedClasses(SupportedClasses);
  }
  static void Reflect(Zr::ClassBuilder<SupportedClassesParameters>& c);
};

class WeaponConfigParameters final
    : public ZibbleRaiders::Items::ItemParameters::ParametersFor<IWeaponConfigComponent,
                                                                 WeaponConfigParameters> {
 public:
  WeaponConfigReference WeaponConfig{};
  void Fill(IWeaponConfigComponent& c) const { c.SetWeaponConfig(WeaponConfig); }
  static void Reflect(Zr::ClassBuilder<WeaponConfigParameters>& c);
};
