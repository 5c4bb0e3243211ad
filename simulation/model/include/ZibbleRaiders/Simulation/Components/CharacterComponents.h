#pragma once
// Components of characters, movement and loadout. Field order is the snapshot layout.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

namespace ZibbleRaiders::Simulation {

class CharacterConfig;
class ClassConfig;
class GrabTargetConfig;

struct GroundCollision {
  std::int32_t LastGroundedFrameNumber = 0;
  EntityRef GroundEntity{};
  std::int32_t Padding = 0;
  FPVector3 GroundCheckOffset{};
  // Contact point in the ground entity's local space (world space for static ground); zero
  // while not grounded.
  FPVector3 GroundLocalPosition{};
};

struct Character {
  CharacterState NextState{};
  CharacterState State{};
  std::int32_t DiveCooldownFrame = 0;
  std::int32_t EnteredStateFrameNumber = 0;
  std::int32_t KickCooldownFrame = 0;
  Bool32 CanJumpDive{};
  Bool32 IsGrabbing{};
  Bool32 StartDiveCooldown{};
  AssetRef<Simulation::CharacterConfig> CharacterConfig{};
  AssetRef<Simulation::ClassConfig> ClassConfig{};
  EntityRef GrabTarget{};
  EntityRef PilotedVehicle{};
  FP SlideStartTime{};
  FPVector3 StickToPosition{};
  Simulation::GroundCollision GroundCollision{};

  bool OnGround() const;
  FPVector3 GetGroundWorldPosition(Frame& frame) const;
  FPVector3 GetGroundVelocity(Frame& frame) const;
};

struct GrabTarget {
  std::int32_t GrabCharacterCount = 0;
  std::int32_t Padding = 0;
  AssetRef<Simulation::GrabTargetConfig> GrabTargetConfig{};
  EntityRef GrabCharacterEntity{};

  static void StartGrab(Frame& frame, EntityRef grabTargetEntity, EntityRef grabberEntity);
  static void EndGrab(Frame& frame, EntityRef grabTargetEntity);
};

struct KickTarget {
  Bool32 IsFriendlyFireOn{};
  std::int32_t Padding = 0;
  ComponentPrototypeRef Prototype{};
};

struct InertiaMultiplier {
  FPVector3 Multiplier{};
};

struct SpeedMultiplier {
  // Marks a field as unset.
  static FP Undefined() { return FP::FromInt(-99999); }

  FP AdditionalSpeedPercent{};
  FP PreviousValue{};

  FP GetMultiplier() const;
  FP Apply(FP value) const { return value * GetMultiplier(); }
};

struct Invulnerability {
  std::int32_t StartFrameNumber = 0;
};

struct SpawnProtection {
  std::int32_t Reserved = 0;
};

struct Hat {
  ItemIdText ItemId{};
};
struct ShoulderPads {
  ItemIdText ItemId{};
};
struct Outfit {
  ItemIdText ItemId{};
};

struct Loadout {
  AssetRef<EntityPrototype> UtilityEntityPrototype{};
  AssetRef<EntityPrototype> WeaponEntityPrototype{};
  EntityRef UtilityEntity{};
  EntityRef WeaponEntity{};
};

struct LoadoutItem {
  Bool32 Cancel{};
  Button btn{};
};

}  // namespace ZibbleRaiders::Simulation
