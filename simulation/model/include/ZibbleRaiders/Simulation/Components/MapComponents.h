/*
 * Gives authored map objects their settings and the little state they keep during a match. Zone
 * tracks the entities inside it as a set, while DamageZone keeps a list that also notes a start
 * time for each entity. Several components carry a TeamFilter, the kind of mask that
 * CheckTeamFilter takes. Those with larger settings leave them in their own prototype and hold
 * only a reference to it.
 */
#pragma once
// Components of the authored map furniture: items, events, zones, pads and moving parts.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class DamageZoneConfig;

#define ZR_FIELDS_MapItem(X)        \
  X(State, Bool32, InPhysicsBounds) \
  X(Padding, std::int32_t, Padding) \
  X(Authored, AssetRef<EntityPrototype>, Prototype)
struct MapItem {
  ZR_COMPONENT_FIELDS(MapItem);
};

// Only the frame number changes in a match; the settings are read through Prototype.
#define ZR_FIELDS_MapEvent(X)                 \
  X(State, std::int32_t, TriggersFailedFrame) \
  X(Padding, std::int32_t, Padding)           \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct MapEvent {
  ZR_COMPONENT_FIELDS(MapEvent);
};

#define ZR_FIELDS_MapEntityGroup(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct MapEntityGroup {
  ZR_COMPONENT_FIELDS(MapEntityGroup);
};

#define ZR_FIELDS_ZoneMap(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct ZoneMap {
  ZR_COMPONENT_FIELDS(ZoneMap);
};

// A set, so adding an entity that is already inside does not make a second entry.
#define ZR_FIELDS_Zone(X) X(State, HashSetHandle<EntityRef>, EntitiesInZone)
struct Zone {
  ZR_COMPONENT_FIELDS(Zone);
};

struct DamageZoneEntityInfo {
  EntityRef Entity{};
  FP StartTime{};

  // Entries name one entity each.
  friend bool operator==(const DamageZoneEntityInfo& a, const DamageZoneEntityInfo& b) {
    return a.Entity == b.Entity;
  }
};

#define ZR_FIELDS_DamageZone(X)                                     \
  X(State, ListHandle<DamageZoneEntityInfo>, DamageZoneEntityInfos) \
  X(Authored, TeamFlags, TeamFilter)                                \
  X(Authored, AssetRef<DamageZoneConfig>, Config)
struct DamageZone {
  ZR_COMPONENT_FIELDS(DamageZone);
};

#define ZR_FIELDS_SpeedZone(X) \
  X(Authored, FP, Drag)        \
  X(Authored, FP, SpeedPercent)
struct SpeedZone {
  ZR_COMPONENT_FIELDS(SpeedZone);
};

// Three 32-bit fields and the Padding word make 16 bytes, so LaunchVelocity starts on an 8-byte
// boundary. A further 32-bit setting can take the place of Padding without moving it.
#define ZR_FIELDS_JumpPad(X)                              \
  X(Authored, JumpPadCharacterState, ForceCharacterState) \
  X(Authored, LayerMask, Layers)                          \
  X(Authored, TeamFlags, TeamFilter)                      \
  X(Padding, std::int32_t, Padding)                       \
  X(Authored, FPVector3, LaunchVelocity)
struct JumpPad {
  ZR_COMPONENT_FIELDS(JumpPad);
};

#define ZR_FIELDS_ForceField(X)                     \
  X(Authored, TeamFlags, TeamFilter)                \
  X(Padding, std::int32_t, Padding)                 \
  X(OwnPrototype, ComponentPrototypeRef, Prototype) \
  X(State, Shape3D, Shape)
struct ForceField {
  ZR_COMPONENT_FIELDS(ForceField);
};

// OriginalTransform is match state and is zero in a new record unless Initialize fills it, so its
// content means nothing before it has been stored.
#define ZR_FIELDS_MovementSwitch(X)   \
  X(State, Bool32, Initialized)       \
  X(Padding, std::int32_t, Padding)   \
  X(Authored, FP, MovementTime)       \
  X(State, FP, Timer)                 \
  X(Authored, FPVector3, OffPosition) \
  X(Authored, FPVector3, OnPosition)  \
  X(State, Transform3D, OriginalTransform)
struct MovementSwitch {
  ZR_COMPONENT_FIELDS(MovementSwitch);
};

// Two plain integers with no separate mark for "not set": an untouched 0, 0 looks the same as a
// stored one.
#define ZR_FIELDS_ImpassableCheck(X) \
  X(State, std::int32_t, LastValidX) \
  X(State, std::int32_t, LastValidY)
struct ImpassableCheck {
  ZR_COMPONENT_FIELDS(ImpassableCheck);
};

#define ZR_FIELDS_InvulnerabilityZone(X) \
  X(Authored, TeamFlags, TeamFilter)     \
  X(Padding, std::int32_t, Padding)      \
  X(Authored, FP, StartDelay)
struct InvulnerabilityZone {
  ZR_COMPONENT_FIELDS(InvulnerabilityZone);
};

}  // namespace ZibbleRaiders::Simulation
