#pragma once
// The prototypes of the map components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

class DamageZonePrototype final : public GameComponentPrototype<DamageZone> {
 public:
  ZR_PROTOTYPE_MEMBERS(DamageZone, ZR_NO_SETTINGS);
  ZR_PROTOTYPE_CHECKS;

  // The list of entities inside is allocated with the entity.
  void Initialize(Frame& frame, DamageZone& c, const MaterializationContext& /*context*/) const {
    c.DamageZoneEntityInfos = frame.AllocateList<DamageZoneEntityInfo>();
  }
};

#define ZR_SETTINGS_ForceField(X)         \
  X(Simulation::ShapeConfig, ShapeConfig) \
  X(std::uint32_t, Layers)                \
  X(FP, PushVelocity)
class ForceFieldPrototype final : public GameComponentPrototype<ForceField> {
 public:
  ZR_PROTOTYPE_MEMBERS(ForceField, ZR_SETTINGS_ForceField);

  // The pushing shape comes from ShapeConfig when one is given.
  void Initialize(Frame& /*frame*/, ForceField& c, const MaterializationContext& /*context*/) const {
    if (ShapeConfig.Type != Simkit::Physics::Shape3DType::None) c.Shape = ShapeConfig;
  }
};

ZR_PROTOTYPE(ImpassableCheck);

ZR_PROTOTYPE(InvulnerabilityZone);

ZR_PROTOTYPE(JumpPad);

#define ZR_SETTINGS_MapEntityGroup(X) X(std::vector<std::int32_t>, GroupEntities)
ZR_PROTOTYPE_WITH_SETTINGS(MapEntityGroup);

#define ZR_SETTINGS_MapEvent(X) \
  X(FP, PreTriggerTimeSeconds)  \
  X(FP, PreActionTimeSeconds)
ZR_PROTOTYPE_WITH_SETTINGS(MapEvent);

ZR_PROTOTYPE(MapItem);

ZR_PROTOTYPE(MovementSwitch);

ZR_PROTOTYPE(SpeedZone);

class ZonePrototype final : public GameComponentPrototype<Zone> {
 public:
  ZR_PROTOTYPE_MEMBERS(Zone, ZR_NO_SETTINGS);

  // The set of entities inside is allocated with the entity.
  void Initialize(Frame& frame, Zone& c, const MaterializationContext& /*context*/) const {
    c.EntitiesInZone = frame.AllocateHashSet<EntityRef>();
  }
};

#define ZR_SETTINGS_ZoneMap(X)              \
  X(FP, GridSize)                           \
  X(FP, MaxHeight)                          \
  X(std::vector<std::int32_t>, CellIndices) \
  X(std::vector<std::uint64_t>, CellData)
ZR_PROTOTYPE_WITH_SETTINGS(ZoneMap);

}  // namespace ZibbleRaiders::Simulation
