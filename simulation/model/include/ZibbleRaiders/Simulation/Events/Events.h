/*
 * Defines 34 event structs, each made of public fields with defaults plus three compile-time
 * constants: an id, a verified-only flag and a type name. ZR_EVENT opens a struct and writes the
 * constants, the lines after it declare the payload, and ZR_EVENT_END closes it, so the two must
 * be used as a pair. The constants belong to the type and can be read without an event at hand.
 * Both macros are undefined at the end, so a new event has to stand above the #undef lines.
 */
#pragma once
// The events the simulation hands to the client after each frame. Ids are fixed and dense.
// Verified-only events record lasting changes and are raised on verified frames only; the
// others are raised on every frame and confirmed or cancelled by the kit as predictions settle.

#include <concepts>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Leaves the struct open, so the fields that follow become its members although they look like
// namespace-level variables. ZR_EVENT(EventKicked, 17, false) gives Id 17, VerifiedOnly false and
// TypeName "EventKicked". Ids are typed by hand; the last in use is 34, so the next free one is
// 35.
#define ZR_EVENT(Name, IdValue, Verified)          \
  struct Name {                                    \
    static constexpr std::int32_t Id = IdValue;    \
    static constexpr bool VerifiedOnly = Verified; \
    static constexpr const char* TypeName = #Name;

// Supplies the closing brace and semicolon that ZR_EVENT leaves out; without it the next event
// would be parsed as nested inside this one.
#define ZR_EVENT_END \
  }                  \
  ;

// Id 0 is the kit's game-result event.

ZR_EVENT(EventAddedInDamageZone, 1, false)
EntityRef TargetEntity{};
EntityRef ZoneEntity{};
FP StartDelayTime{};
ZR_EVENT_END

ZR_EVENT(EventAddHealth, 2, false)
EntityRef Target{};
EntityRef Source{};
std::int32_t HealAmount = 0;
ZR_EVENT_END

ZR_EVENT(EventBuildableProgressChanged, 3, false)
EntityRef BuildableEntity{};
EntityRef SourcePlayer{};
std::int32_t ProgressAmount = 0;
ZR_EVENT_END

ZR_EVENT(EventCapturePointStateChanged, 4, true)
EntityRef Entity{};
CapturePointState NextState{};
ZR_EVENT_END

ZR_EVENT(EventChangeCharacterState, 5, true)
EntityRef Entity{};
// Both ends of the change are carried, so a handler need not remember the previous state;
// EventCapturePointStateChanged and EventGameModeStateChanged carry the next state only.
CharacterState FromState{};
CharacterState ToState{};
ZR_EVENT_END

ZR_EVENT(EventCharacterKilled, 6, true)
Simulation::DamageInfo DamageInfo{};
ZR_EVENT_END

ZR_EVENT(EventCharacterSpawned, 7, true)
EntityRef CharacterEntity{};
FPVector3 SpawnPosition{};
FP SpawnRotation{};
ZR_EVENT_END

ZR_EVENT(EventCollisionDamage, 8, false)
FPVector3 CollisionPoint{};
FPVector3 CollisionNormal{};
ZR_EVENT_END

ZR_EVENT(EventDamageDealt, 9, false)
Simulation::DamageInfo DamageInfo{};
ZR_EVENT_END

ZR_EVENT(EventDamageModified, 10, false)
std::int32_t InitialDamage = 0;
std::int32_t ModifiedDamage = 0;
EntityRef Target{};
ZR_EVENT_END

ZR_EVENT(EventEnabledStateChanged, 11, true)
EntityRef Entity{};
Bool32 IsEnabled{};
ZR_EVENT_END

ZR_EVENT(EventEntityDied, 12, false)
EntityRef Entity{};
ZR_EVENT_END

ZR_EVENT(EventEntityShoot, 13, false)
EntityRef ShooterEntity{};
EntityRef WeaponEntity{};
EntityRef TargetEntity{};
AssetRef<EntityPrototype> ShotEntityPrototype{};
// The type is qualified because the member has the same name, and C++ does not let a name change
// meaning inside a class. DamageInfo, ScoreType and StatusEffectConfig are written this way for
// the same reason.
Simulation::ShootArrayData ShootArrayData{};
ZR_EVENT_END

ZR_EVENT(EventEntityTeamAssigned, 14, true)
EntityRef Entity{};
std::int32_t TeamId = 0;
ZR_EVENT_END

// Events about one entity, for handlers that only need to know which.
template <typename T>
concept IEntityEvent = requires(const T& e) {
  { e.GetEntity() } -> std::same_as<EntityRef>;
};

ZR_EVENT(EventEntityTriggered, 15, false)
EntityRef Entity{};
EntityRef OtherEntity{};
// Makes this event satisfy IEntityEvent. An Entity field alone, as in EventEntityDied, does not:
// the concept asks for a call on a const event that returns exactly EntityRef.
EntityRef GetEntity() const { return Entity; }
ZR_EVENT_END

ZR_EVENT(EventGameModeStateChanged, 16, true)
GameModeState NextState{};
ZR_EVENT_END

ZR_EVENT(EventKicked, 17, false)
EntityRef Kicker{};
ZR_EVENT_END

ZR_EVENT(EventKickHit, 18, false)
EntityRef Kicker{};
EntityRef Target{};
ZR_EVENT_END

ZR_EVENT(EventPlayerEntityCreated, 19, true)
EntityRef PlayerEntity{};
ZR_EVENT_END

ZR_EVENT(EventPlayerEntityDestroyed, 20, true)
EntityRef PlayerEntity{};
ZR_EVENT_END

ZR_EVENT(EventPlayerScoreUpdated, 21, true)
EntityRef PlayerEntity{};
std::int32_t TeamId = 0;
ScoreData Score{};
Simulation::ScoreType ScoreType{};
std::int32_t Count = 0;
ZR_EVENT_END

ZR_EVENT(EventProjectileBounce, 22, false)
EntityRef ProjectileEntity{};
ProjectileCollision HitData{};
ZR_EVENT_END

ZR_EVENT(EventProjectileHit, 23, false)
EntityRef ProjectileEntity{};
// Same payload as EventProjectileBounce, so only the event type, id 23 against 22, tells a hit
// from a bounce.
ProjectileCollision HitData{};
ZR_EVENT_END

ZR_EVENT(EventRemovedFromDamageZone, 24, false)
EntityRef TargetEntity{};
EntityRef ZoneEntity{};
ZR_EVENT_END

ZR_EVENT(EventReviveCharacter, 25, false)
EntityRef Target{};
EntityRef Source{};
ZR_EVENT_END

ZR_EVENT(EventStaticColliderEnabled, 26, true)
EntityRef TargetEntity{};
std::int32_t StaticColliderIndex = 0;
Bool32 Enabled{};
ZR_EVENT_END

ZR_EVENT(EventStatusEffectAdded, 27, true)
EntityRef TargetEntity{};
AssetRef<Simulation::StatusEffectConfig> StatusEffectConfig{};
ZR_EVENT_END

ZR_EVENT(EventStatusEffectRemoved, 28, true)
EntityRef TargetEntity{};
AssetRef<Simulation::StatusEffectConfig> StatusEffectConfig{};
ZR_EVENT_END

ZR_EVENT(EventTeamJoined, 29, true)
std::int32_t TeamId = 0;
EntityRef PlayerEntity{};
ZR_EVENT_END

ZR_EVENT(EventTeamLeft, 30, true)
std::int32_t TeamId = 0;
EntityRef PlayerEntity{};
ZR_EVENT_END

ZR_EVENT(EventTeamScoreUpdated, 31, true)
std::int32_t TeamId = 0;
std::int32_t Score = 0;
ZR_EVENT_END

ZR_EVENT(EventVehicleEntered, 32, true)
EntityRef VehicleEntity{};
EntityRef CharacterEntity{};
ZR_EVENT_END

ZR_EVENT(EventVehicleExited, 33, true)
EntityRef VehicleEntity{};
EntityRef CharacterEntity{};
ZR_EVENT_END

ZR_EVENT(EventVehicleSeatChanged, 34, true)
EntityRef PreviousVehicleEntity{};
// Previous and target are separate entities, so one event names both ends of the move for the
// character.
EntityRef TargetVehicleEntity{};
EntityRef CharacterEntity{};
ZR_EVENT_END

#undef ZR_EVENT
#undef ZR_EVENT_END

}  // namespace ZibbleRaiders::Simulation
