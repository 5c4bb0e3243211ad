#pragma once
// Components of the authored map furniture: items, events, zones, pads and moving parts.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

class DamageZoneConfig;

struct MapItem {
  Bool32 InPhysicsBounds{};
  std::int32_t Padding = 0;
  AssetRef<EntityPrototype> Prototype{};
};

struct MapEvent {
  std::int32_t TriggersFailedFrame = 0;
  std::int32_t Padding = 0;
  ComponentPrototypeRef Prototype{};
};

struct MapEntityGroup {
  ComponentPrototypeRef Prototype{};
};

struct ZoneMap {
  ComponentPrototypeRef Prototype{};
};

struct Zone {
  HashSetHandle<EntityRef> EntitiesInZone{};
};

struct DamageZoneEntityInfo {
  EntityRef Entity{};
  FP StartTime{};

  // Entries name one entity each.
  friend bool operator==(const DamageZoneEntityInfo& a, const DamageZoneEntityInfo& b) { return a.Entity == b.Entity; }
};

struct DamageZone {
  ListHandle<DamageZoneEntityInfo> DamageZoneEntityInfos{};
  TeamFlags TeamFilter{};
  AssetRef<DamageZoneConfig> Config{};
};

struct SpeedZone {
  FP Drag{};
  FP SpeedPercent{};
};

struct JumpPad {
  JumpPadCharacterState ForceCharacterState{};
  LayerMask Layers{};
  TeamFlags TeamFilter{};
  std::int32_t Padding = 0;
  FPVector3 LaunchVelocity{};
};

struct ForceField {
  TeamFlags TeamFilter{};
  std::int32_t Padding = 0;
  ComponentPrototypeRef Prototype{};
  Shape3D Shape{};
};

struct MovementSwitch {
  Bool32 Initialized{};
  std::int32_t Padding = 0;
  FP MovementTime{};
  FP Timer{};
  FPVector3 OffPosition{};
  FPVector3 OnPosition{};
  Transform3D OriginalTransform{};
};

struct ImpassableCheck {
  std::int32_t LastValidX = 0;
  std::int32_t LastValidY = 0;
};

struct InvulnerabilityZone {
  TeamFlags TeamFilter{};
  std::int32_t Padding = 0;
  FP StartDelay{};
};

}  // namespace ZibbleRaiders::Simulation
