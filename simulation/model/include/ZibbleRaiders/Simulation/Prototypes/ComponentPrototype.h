#pragma once
// Component prototypes, expanded from the components' field tables (Components/FieldTable.h).
// A prototype has one member per Authored field of its component, in the authored form
// (AuthoredForm below), and may keep settings: ZR_SETTINGS_<Component>(X), one X(Type, Name) per
// authored field that the component does not have, which systems read from the prototype. Both
// are read from the asset's JSON under their names.
//
//   ZR_PROTOTYPE(Health);                        copies only
//   ZR_PROTOTYPE_WITH_SETTINGS(WeaponFirerate);  copies and keeps settings
//   class WeaponReloadPrototype final : public GameComponentPrototype<WeaponReload> {
//    public:
//     ZR_PROTOTYPE_MEMBERS(WeaponReload, ZR_SETTINGS_WeaponReload);
//     void Initialize(Frame&, WeaponReload& c, const MaterializationContext&) const;
//   };                                           sets more than the copy
//
// Materializing copies the Authored fields, sets the OwnPrototype ones and then calls
// Initialize, which does nothing unless the prototype declares its own: everything a prototype
// sets beyond the copy is written there, beside its settings.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeChecks.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

// How a component field is authored: the field's own type unless listed here.
template <typename T>
struct AuthoredForm {
  using Type = T;
  static Type Default() { return {}; }
};
template <>
struct AuthoredForm<Bool32> {
  using Type = bool;
  static Type Default() { return false; }
};
// Loaded text is checked against the field's capacity.
template <std::uint16_t N>
struct AuthoredForm<FixedText<N>> {
  using Type = std::string;
  static Type Default() { return {}; }
};
// An index into the map's entity list; an unknown index gives none.
template <>
struct AuthoredForm<EntityRef> {
  using Type = std::int32_t;
  static Type Default() { return -1; }
};
// A player slot; a negative one gives none.
template <>
struct AuthoredForm<PlayerRef> {
  using Type = std::int32_t;
  static Type Default() { return -1; }
};
// Authored arrays become frame lists allocated for the entity, filled in array order.
template <>
struct AuthoredForm<ListHandle<EntityRef>> {
  using Type = std::vector<std::int32_t>;
  static Type Default() { return {}; }
};
template <>
struct AuthoredForm<ListHandle<DamageModifier>> {
  using Type = std::vector<DamageModifierPrototype>;
  static Type Default() { return {}; }
};
template <>
struct AuthoredForm<ListHandle<EnablerControllerAction>> {
  using Type = std::vector<EnablerControllerActionPrototype>;
  static Type Default() { return {}; }
};
template <typename T>
using AuthoredType = typename AuthoredForm<T>::Type;

// Prototypes that check their references override CheckReferences (PrototypeChecks.h).
template <typename TComponent>
class GameComponentPrototype : public Simkit::ComponentPrototypeOf<TComponent>, public IPrototypeChecks {
 public:
  // What materializing sets beyond the authored copy; a prototype that sets more hides this.
  void Initialize(Frame& /*frame*/, TComponent& /*component*/,
                  const MaterializationContext& /*context*/) const {}
  // Rejects, when the content loads, authored values a tick could not take (a FormatError naming
  // the member); a prototype with such values hides this.
  void Validate() const {}
};

}  // namespace ZibbleRaiders::Simulation

#define ZR_PROTOTYPE_MEMBER(Kind, Type, Name) ZR_PROTOTYPE_MEMBER_##Kind(Type, Name)
#define ZR_PROTOTYPE_MEMBER_Authored(Type, Name) AuthoredType<Type> Name = AuthoredForm<Type>::Default();
#define ZR_PROTOTYPE_MEMBER_State(Type, Name)
#define ZR_PROTOTYPE_MEMBER_Padding(Type, Name)
#define ZR_PROTOTYPE_MEMBER_OwnPrototype(Type, Name)
#define ZR_SETTING_MEMBER(Type, Name) Type Name{};

// visit(name, member, field type tag) for an authored field, visit(name, member) for a setting.
#define ZR_VISIT_MEMBER(Kind, Type, Name) ZR_VISIT_MEMBER_##Kind(Type, Name)
#define ZR_VISIT_MEMBER_Authored(Type, Name) visit(#Name, Name, static_cast<Type*>(nullptr));
#define ZR_VISIT_MEMBER_State(Type, Name)
#define ZR_VISIT_MEMBER_Padding(Type, Name)
#define ZR_VISIT_MEMBER_OwnPrototype(Type, Name)
#define ZR_VISIT_SETTING(Type, Name) visit(#Name, Name);

#define ZR_NO_SETTINGS(X)

// The members of Component##Prototype, inside its class: Materialize, the visit of every
// authored member by its name in the asset (for the reader), the type name, the authored members
// and the settings.
#define ZR_PROTOTYPE_MEMBERS(Component, SETTINGS)                                             \
  void Materialize(Frame& frame, Component& component, const MaterializationContext& context) \
      const override;                                                                         \
  template <typename Visit>                                                                   \
  void VisitAuthored([[maybe_unused]] Visit&& visit) {                                        \
    ZR_FIELDS_##Component(ZR_VISIT_MEMBER) SETTINGS(ZR_VISIT_SETTING)                         \
  }                                                                                           \
  static constexpr const char* TypeName = #Component "Prototype";                             \
  ZR_FIELDS_##Component(ZR_PROTOTYPE_MEMBER)                                                  \
      SETTINGS(ZR_SETTING_MEMBER) static_assert(true, "takes the semicolon")

// Validate and CheckReferences of a prototype (defined with the other checks of its area in
// Prototypes/*PrototypeChecks.cpp).
#define ZR_PROTOTYPE_CHECKS \
  void Validate() const;    \
  void CheckReferences(const Simkit::AssetDB& db, const Simkit::EntityPrototype& owner) const override

#define ZR_PROTOTYPE_CHECKED(Component)                                         \
  class Component##Prototype final : public GameComponentPrototype<Component> { \
   public:                                                                      \
    ZR_PROTOTYPE_MEMBERS(Component, ZR_NO_SETTINGS);                            \
    ZR_PROTOTYPE_CHECKS;                                                        \
  }
#define ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(Component)                           \
  class Component##Prototype final : public GameComponentPrototype<Component> { \
   public:                                                                      \
    ZR_PROTOTYPE_MEMBERS(Component, ZR_SETTINGS_##Component);                   \
    ZR_PROTOTYPE_CHECKS;                                                        \
  }

#define ZR_PROTOTYPE(Component)                                                 \
  class Component##Prototype final : public GameComponentPrototype<Component> { \
   public:                                                                      \
    ZR_PROTOTYPE_MEMBERS(Component, ZR_NO_SETTINGS);                            \
  }
#define ZR_PROTOTYPE_WITH_SETTINGS(Component)                                   \
  class Component##Prototype final : public GameComponentPrototype<Component> { \
   public:                                                                      \
    ZR_PROTOTYPE_MEMBERS(Component, ZR_SETTINGS_##Component);                   \
  }
