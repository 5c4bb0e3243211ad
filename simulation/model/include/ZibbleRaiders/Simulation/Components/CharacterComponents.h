/*
 * Declares the per-entity data of characters as plain structs, each built from an X-macro list
 * that gives a kind, a type and a name per field. The list stands just above its struct, which
 * passes its own name to ZR_COMPONENT_FIELDS. A field is therefore added, moved or removed in the
 * list, and doing so changes the snapshot layout. Methods without a body here are only declared;
 * those that look beyond their own component take the Frame.
 */
#pragma once
// Components of characters, movement and loadout. Field order is the snapshot layout.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

namespace ZibbleRaiders::Simulation {

// Named only as AssetRef arguments below, so forward declarations are enough.
class CharacterConfig;
class ClassConfig;
class GrabTargetConfig;

// Embedded whole in Character, so a change here also changes that component's layout. Padding is a
// real member set to zero, which gives those bytes a defined value.
struct GroundCollision {
  std::int32_t LastGroundedFrameNumber = 0;
  EntityRef GroundEntity{};
  std::int32_t Padding = 0;
  FPVector3 GroundCheckOffset{};
  // Contact point in the ground entity's local space (world space for static ground); zero
  // while not grounded.
  FPVector3 GroundLocalPosition{};
};

// Types are qualified with Simulation:: where the field has the same name, since inside the struct
// the bare name would then mean the field.
#define ZR_FIELDS_Character(X)                                        \
  X(State, CharacterState, NextState)                                 \
  X(Authored, CharacterState, State)                                  \
  X(State, std::int32_t, DiveCooldownFrame)                           \
  X(State, std::int32_t, EnteredStateFrameNumber)                     \
  X(State, std::int32_t, KickCooldownFrame)                           \
  X(State, Bool32, CanJumpDive)                                       \
  X(State, Bool32, IsGrabbing)                                        \
  X(State, Bool32, StartDiveCooldown)                                 \
  X(Authored, AssetRef<Simulation::CharacterConfig>, CharacterConfig) \
  X(Authored, AssetRef<Simulation::ClassConfig>, ClassConfig)         \
  X(State, EntityRef, GrabTarget)                                     \
  X(State, EntityRef, PilotedVehicle)                                 \
  X(State, FP, SlideStartTime)                                        \
  X(State, FPVector3, StickToPosition)                                \
  X(State, Simulation::GroundCollision, GroundCollision)
struct Character {
  ZR_COMPONENT_FIELDS(Character);

  bool OnGround() const;
  // Takes the frame because the stored point is relative to the ground entity. With an unrotated
  // platform moving from x = 10 to x = 12, a local x of 1 goes from world 11 to 13 while the field
  // stays the same.
  FPVector3 GetGroundWorldPosition(Frame& frame) const;
  FPVector3 GetGroundVelocity(Frame& frame) const;
};

#define ZR_FIELDS_GrabTarget(X)                                         \
  X(State, std::int32_t, GrabCharacterCount)                            \
  X(Padding, std::int32_t, Padding)                                     \
  X(Authored, AssetRef<Simulation::GrabTargetConfig>, GrabTargetConfig) \
  X(State, EntityRef, GrabCharacterEntity)
struct GrabTarget {
  ZR_COMPONENT_FIELDS(GrabTarget);

  // Both calls are static and name the target by entity. EndGrab is given no grabber, so the
  // caller can't choose who lets go.
  static void StartGrab(Frame& frame, EntityRef grabTargetEntity, EntityRef grabberEntity);
  static void EndGrab(Frame& frame, EntityRef grabTargetEntity);
};

#define ZR_FIELDS_KickTarget(X)         \
  X(Authored, Bool32, IsFriendlyFireOn) \
  X(Padding, std::int32_t, Padding)     \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct KickTarget {
  ZR_COMPONENT_FIELDS(KickTarget);
};

#define ZR_FIELDS_InertiaMultiplier(X) X(Authored, FPVector3, Multiplier)
struct InertiaMultiplier {
  ZR_COMPONENT_FIELDS(InertiaMultiplier);
};

#define ZR_FIELDS_SpeedMultiplier(X)   \
  X(State, FP, AdditionalSpeedPercent) \
  X(State, FP, PreviousValue)
struct SpeedMultiplier {
  ZR_COMPONENT_FIELDS(SpeedMultiplier);

  // Marks a field as unset.
  static FP Undefined() { return FP::FromInt(-99999); }

  FP GetMultiplier() const;
  // Asks for the multiplier on each call: 4 with a multiplier of 1.5 gives 6.
  FP Apply(FP value) const { return value * GetMultiplier(); }
};

// Holds only the start, so the duration has to come from elsewhere.
#define ZR_FIELDS_Invulnerability(X) X(State, std::int32_t, StartFrameNumber)
struct Invulnerability {
  ZR_COMPONENT_FIELDS(Invulnerability);
};

// Has no state of its own; its presence is all it can tell.
#define ZR_FIELDS_SpawnProtection(X) X(Padding, std::int32_t, Reserved)
struct SpawnProtection {
  ZR_COMPONENT_FIELDS(SpawnProtection);
};

#define ZR_FIELDS_Hat(X) X(Authored, ItemIdText, ItemId)
struct Hat {
  ZR_COMPONENT_FIELDS(Hat);
};
#define ZR_FIELDS_ShoulderPads(X) X(Authored, ItemIdText, ItemId)
struct ShoulderPads {
  ZR_COMPONENT_FIELDS(ShoulderPads);
};
#define ZR_FIELDS_Outfit(X) X(Authored, ItemIdText, ItemId)
struct Outfit {
  ZR_COMPONENT_FIELDS(Outfit);
};

// Each slot pairs an authored prototype with a runtime entity reference, and setting one doesn't
// update the other.
#define ZR_FIELDS_Loadout(X)                                     \
  X(Authored, AssetRef<EntityPrototype>, UtilityEntityPrototype) \
  X(Authored, AssetRef<EntityPrototype>, WeaponEntityPrototype)  \
  X(State, EntityRef, UtilityEntity)                             \
  X(State, EntityRef, WeaponEntity)
struct Loadout {
  ZR_COMPONENT_FIELDS(Loadout);
};

#define ZR_FIELDS_LoadoutItem(X) \
  X(State, Bool32, Cancel)       \
  X(State, Button, btn)
struct LoadoutItem {
  ZR_COMPONENT_FIELDS(LoadoutItem);
};

}  // namespace ZibbleRaiders::Simulation
