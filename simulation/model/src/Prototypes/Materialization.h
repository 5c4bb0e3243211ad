#pragma once
// What the component prototypes expand to in their sources: Materialize and the JSON reading,
// from each component's field table and each prototype's settings table.

#include <string>
#include <vector>

#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

#include "Reading/FieldReader.h"

namespace ZibbleRaiders::Simulation {

// ---- copying an authored field into its component field ----

template <typename T>
void CopyAuthored(Frame& /*frame*/, const MaterializationContext& /*context*/, const T& authored, T& field) {
  field = authored;
}

inline void CopyAuthored(Frame& /*frame*/, const MaterializationContext& /*context*/, bool authored,
                         Bool32& field) {
  field = authored;
}

// Loaded text always fits (FieldReader::Text); a prototype built in code with longer text still
// gets the error, and the entity is not made.
template <std::uint16_t N>
void CopyAuthored(Frame& /*frame*/, const MaterializationContext& /*context*/, const std::string& authored,
                  FixedText<N>& field) {
  field = FixedText<N>::Create(authored);
}

inline void CopyAuthored(Frame& /*frame*/, const MaterializationContext& context, std::int32_t mapEntity,
                         EntityRef& field) {
  field = context.ResolveMapEntity(mapEntity);
}

inline void CopyAuthored(Frame& /*frame*/, const MaterializationContext& /*context*/, std::int32_t slot,
                         PlayerRef& field) {
  field = slot >= 0 ? PlayerRef::FromSlot(slot) : PlayerRef::None;
}

inline void CopyAuthored(Frame& frame, const MaterializationContext& context,
                         const std::vector<std::int32_t>& mapEntities, ListHandle<EntityRef>& field) {
  field = frame.AllocateList<EntityRef>(static_cast<std::uint32_t>(mapEntities.size()));
  FrameList<EntityRef> list = frame.ResolveList(field);
  for (const std::int32_t entry : mapEntities) list.Add(context.ResolveMapEntity(entry));
}

template <typename TElement, typename TPrototype>
void CopyAuthored(Frame& frame, const MaterializationContext& context,
                  const std::vector<TPrototype>& prototypes, ListHandle<TElement>& field) {
  field = frame.AllocateList<TElement>(static_cast<std::uint32_t>(prototypes.size()));
  FrameList<TElement> list = frame.ResolveList(field);
  for (const TPrototype& p : prototypes) {
    TElement e{};
    p.Materialize(frame, e, context);
    list.Add(e);
  }
}

// The component prototype being materialized, for components that keep their settings there.
inline ComponentPrototypeRef OwnPrototypeRef(const MaterializationContext& context) {
  return {AssetRef<Simkit::EntityPrototype>{context.PrototypeId}, context.ComponentIndex, 0};
}

#define ZR_MATERIALIZE_FIELD(Kind, Type, Name) ZR_MATERIALIZE_FIELD_##Kind(Type, Name)
#define ZR_MATERIALIZE_FIELD_Authored(Type, Name) CopyAuthored(frame, context, Name, component.Name);
#define ZR_MATERIALIZE_FIELD_State(Type, Name)
#define ZR_MATERIALIZE_FIELD_Padding(Type, Name)
#define ZR_MATERIALIZE_FIELD_OwnPrototype(Type, Name) component.Name = OwnPrototypeRef(context);

// Copies the authored fields in table order, then runs the prototype's own initialisation.
#define ZR_DEFINE_PROTOTYPE(Component)                                                  \
  void Component##Prototype::Materialize(Frame& frame, Component& component,            \
                                         const MaterializationContext& context) const { \
    ZR_FIELDS_##Component(ZR_MATERIALIZE_FIELD) Initialize(frame, component, context);  \
  }

// ---- reading ----

// Hands each authored member to the field reader; text goes through the capacity check of the
// component field it fills.
struct AuthoredMemberReader {
  const FieldReader& Reader;

  template <typename TMember>
  void operator()(const char* name, TMember& member) const {
    Reader(name, member);
  }
  template <typename TMember, typename TField>
  void operator()(const char* name, TMember& member, TField* /*field*/) const {
    Reader(name, member);
  }
  template <std::uint16_t N>
  void operator()(const char* name, std::string& member, FixedText<N>* /*field*/) const {
    Reader.Text(name, member, N);
  }
};

template <typename TPrototype>
void ReadPrototype(const nlohmann::json& json, TPrototype& prototype, Simkit::Json::AssetLoader& /*loader*/) {
  const FieldReader reader(json, TPrototype::TypeName);
  prototype.VisitAuthored(AuthoredMemberReader{reader});
  prototype.Validate();
}

template <typename TPrototype>
void RegisterPrototype(Simkit::Json::AssetLoader& loader) {
  loader.RegisterComponentPrototype<TPrototype>(TPrototype::TypeName, &ReadPrototype<TPrototype>);
}

// Reads and checks the prototype's members, then lets finish build what the prototype derives
// from them when the content loads (a zone map's cells), so that no tick writes a shared asset.
template <typename TPrototype, typename Finish>
void RegisterPrototype(Simkit::Json::AssetLoader& loader, Finish finish) {
  loader.RegisterComponentPrototype<TPrototype>(
      TPrototype::TypeName,
      [finish](const nlohmann::json& json, TPrototype& p, Simkit::Json::AssetLoader& l) {
        ReadPrototype(json, p, l);
        finish(p);
      });
}

#define ZR_REGISTER_PROTOTYPE(Component) RegisterPrototype<Component##Prototype>(loader);

// Each area's source registers its prototypes.
void RegisterCharacterPrototypes(Simkit::Json::AssetLoader& loader);
void RegisterGameModePrototypes(Simkit::Json::AssetLoader& loader);
void RegisterHealthPrototypes(Simkit::Json::AssetLoader& loader);
// The kit's own components (pose, collider, body).
void RegisterKitPrototypes(Simkit::Json::AssetLoader& loader);
void RegisterMapPrototypes(Simkit::Json::AssetLoader& loader);
void RegisterProjectilePrototypes(Simkit::Json::AssetLoader& loader);
void RegisterStructurePrototypes(Simkit::Json::AssetLoader& loader);
void RegisterTargetingPrototypes(Simkit::Json::AssetLoader& loader);
void RegisterVehiclePrototypes(Simkit::Json::AssetLoader& loader);
void RegisterWeaponPrototypes(Simkit::Json::AssetLoader& loader);

}  // namespace ZibbleRaiders::Simulation
