/*
 * Supplies the shared vocabulary that components store and systems test. The enumerations fall
 * into two kinds: flag sets, whose values are single bits and which get operators from
 * ZR_FLAGS_ENUM, and plain lists, which hold one value at a time and must not be combined.
 * FlagsExtensions offers the same bit work as named calls. Component fields are value-initialised,
 * so the enumerator numbered 0 is what a field holds until something sets it.
 */
#pragma once
// The game's enumerations. All are 32-bit: they are stored in components, copied as blocks and
// hashed with the frame, so their width and values are part of the snapshot layout.

#include <cstdint>

#include <ZibbleRaiders/Simulation/Map/MapEnums.h>

namespace ZibbleRaiders::Simulation {

// Bit operators for the flag-set enumerations.
#define ZR_FLAGS_ENUM(E)                                                                  \
  constexpr E operator|(E a, E b) {                                                       \
    return static_cast<E>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b)); \
  }                                                                                       \
  constexpr E operator&(E a, E b) {                                                       \
    return static_cast<E>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)); \
  }                                                                                       \
  constexpr E operator^(E a, E b) {                                                       \
    return static_cast<E>(static_cast<std::uint32_t>(a) ^ static_cast<std::uint32_t>(b)); \
  }                                                                                       \
  constexpr E operator~(E a) { return static_cast<E>(~static_cast<std::uint32_t>(a)); }   \
  constexpr E& operator|=(E& a, E b) { return a = a | b; }                                \
  constexpr E& operator&=(E& a, E b) { return a = a & b; }

// Single bits, so a mask can name several states at once. UNUSED keeps bit 256 taken, and closing
// the gap would renumber Kick and InVehicle.
enum class CharacterState : std::int32_t {
  None = 0,
  Idle = 1,
  Run = 2,
  Jump = 4,
  Dive = 8,
  Ragdoll = 16,
  Downed = 32,
  GrabMapItem = 64,
  GrabCharacter = 128,
  UNUSED = 256,
  Kick = 512,
  InVehicle = 1024,
};
// The operators return the enumeration, which has no conversion to bool, so a test compares with
// None. The complement also sets bits that no enumerator names and is good for masking only: (Run
// | Jump) & ~Run is 6 & 0xFFFFFFFD = 4, which is Jump.
ZR_FLAGS_ENUM(CharacterState)

enum class Class : std::int32_t { None = 0, Assault = 1, Medic = 2, Engineer = 4, Scout = 8 };
ZR_FLAGS_ENUM(Class)

enum class VehicleState : std::int32_t { None = 0, Empty = 1, Idle = 2, Move = 3 };
enum class VehicleType : std::int32_t { None = 0, HoverVehicle = 1, Turret = 2 };
enum class WeaponState : std::int32_t { None = 0, Idle = 1, Aim = 2, Shoot = 3 };

// Several can hold at once: Cooldown | Overheated is 5. Compare with None to ask whether none of
// them is set.
enum class WeaponActivationFlags : std::int32_t {
  None = 0,
  Cooldown = 1,
  OutOfAmmo = 2,
  Overheated = 4,
  PostActivate = 8,
};
ZR_FLAGS_ENUM(WeaponActivationFlags)

enum class ShootTriggerType : std::int32_t { None = 0, Hold = 1, OnPress = 2, OnRelease = 3 };
enum class ShootPattern : std::int32_t { None = 0, Simultaneous = 1, Loop = 2 };

// A plain list, not a mask: Kick | DamageZone would give 3, which is BurnStatusEffect.
enum class DamageType : std::int32_t {
  None = 0,
  Kick = 1,
  DamageZone = 2,
  BurnStatusEffect = 3,
  Grenade = 4,
  Bullet = 5,
  Explosion = 6,
  VehicleCollision = 7,
  RepairWrench = 8,
  DebugCommand = 9,
};

enum class StatusEffectType : std::int32_t { None = 0, Burn = 1, TurboBoost = 2, Shield = 3 };

// Self has a bit of its own, so a mask of Allies alone does not cover it (1 & 4 is 0).
enum class TargetTypes : std::int32_t { None = 0, Allies = 1, Enemies = 2, Self = 4, Neutral = 8 };
ZR_FLAGS_ENUM(TargetTypes)

enum class TargetTypeFilter : std::int32_t {
  None = 0,
  Character = 1,
  Vehicle = 2,
  Misc = 4,
  Deployable = 8,
  Drone = 16,
};
ZR_FLAGS_ENUM(TargetTypeFilter)

enum class TargetingFlags : std::int32_t {
  None = 0,
  TargetedByRepairDrone = 1,
  Damageable = 2,
  Alive = 4,
  TargetedByMedigun = 8,
  Damaged = 16,
  Buildable = 32,
};
ZR_FLAGS_ENUM(TargetingFlags)

enum class TeamFlags : std::int32_t { None = 0, Neutral = 1, Team1 = 2, Team2 = 4 };
ZR_FLAGS_ENUM(TeamFlags)

enum class CollisionType : std::int32_t { None = 0, Dynamic = 1, Static = 2 };
// Zero is a real choice in this list and the next, not a None: a field left unset reads as Destroy
// or Repair.
enum class EntityDestroyType : std::int32_t { Destroy = 0, Kill = 1 };
enum class RevitalizeType : std::int32_t { Repair = 0, Healing = 1 };
// The numbers differ from CharacterState (Ragdoll is 1 here and 16 there, Dive 2 and 8), so a
// value has to be mapped and not cast.
enum class JumpPadCharacterState : std::int32_t { None = 0, Ragdoll = 1, Dive = 2 };
enum class GameMode : std::int32_t { None = 0, TeamDeathmatch = 1, AttackAndDefend = 2, Tutorial = 3 };

// The numbers are not a timeline: Overtime and Ready stand after Quit. Test for equality, not for
// less or greater.
enum class GameModeState : std::int32_t {
  None = 0,
  Start = 1,
  Match = 2,
  WinLose = 3,
  End = 4,
  Quit = 5,
  Overtime = 6,
  Ready = 7,
};

// The state's name as logs and the localised texts name it.
constexpr const char* GameModeStateName(GameModeState state) {
  // No default label, so compilers that warn about unhandled enumerators can point here when a
  // state is added.
  switch (state) {
    case GameModeState::None:
      return "None";
    case GameModeState::Start:
      return "Start";
    case GameModeState::Match:
      return "Match";
    case GameModeState::WinLose:
      return "WinLose";
    case GameModeState::End:
      return "End";
    case GameModeState::Quit:
      return "Quit";
    case GameModeState::Overtime:
      return "Overtime";
    case GameModeState::Ready:
      return "Ready";
  }
  // Reached only by a number that has no enumerator, such as 8.
  return "Unknown";
}

// 7 has no enumerator, so an array indexed by state needs nine slots, not eight.
enum class CapturePointState : std::int32_t {
  None = 0,
  Idle = 1,
  Capture = 2,
  Defend = 3,
  Pause = 4,
  FinishCapture = 5,
  Locked = 6,
  Unlocked = 8,
};

// The values run from 0 without a gap because ScoreData uses them to size its array. A new kind
// goes before Count, which must stay last; it lengthens every stored ScoreData. There is no None,
// so an unset value reads as Kill.
enum class ScoreType : std::int32_t {
  Kill = 0,
  Revive = 1,
  VehicleDestroyed = 2,
  Damage = 3,
  Repair = 4,
  CapturingPoint = 5,
  DefendingPoint = 6,
  PointCaptured = 7,
  ObjectiveKill = 8,
  VehicleKillAssist = 9,
  MeleeKill = 10,
  BuildingComplete = 11,
  Healing = 12,
  Death = 13,
  UtilityDestroyed = 14,
  HazardKill = 15,
  AssistedSuicide = 16,
  Count = 17,
};

enum class TeamAssignmentStrategy : std::int32_t { EqualFill = 0, EqualRandomFill = 1, EqualReverseFill = 2 };

// Bit order is not the order of the buttons in Input: Cancel is the last bit here but the first
// Button there. Pair them by name, not by position.
enum class InputButtons : std::int32_t { None = 0, Jump = 1, Kick = 2, Shoot = 4, Utility = 8, Cancel = 16 };
ZR_FLAGS_ENUM(InputButtons)

enum class InteractionType : std::int32_t {
  None = 0,
  EnterVehicle = 1,
  ExitVehicle = 2,
  StartGrab = 3,
  EndGrab = 4,
};

// Declared with the map enumerations; its operators are generated here, as are those of
// AIWaypointLinkFlags below.
ZR_FLAGS_ENUM(TerrainTypeMask)

enum class MapEventTriggerType : std::int32_t { IsEnabled = 0, EntityInZone = 1, CharacterStateInZone = 2 };
enum class MapEventActionType : std::int32_t { SetEnabled = 0, RemoveComponent = 1 };
enum class SlideState : std::int32_t { None = 0, Sliding = 1, SlideEnded = 2 };

ZR_FLAGS_ENUM(AIWaypointLinkFlags)

// Flag helpers shared by every flags enumeration.
struct FlagsExtensions {
  // True only when every bit of flag is set: value 10 against flag 6 gives 2, so false. A flag of
  // None gives true for any value.
  template <typename E>
  static constexpr bool IsFlagSet(E value, E flag) {
    return (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(flag)) ==
           static_cast<std::uint32_t>(flag);
  }
  // Returns the new value and leaves the argument alone, so the caller must assign the result.
  // ClearFlag works the same way.
  template <typename E>
  static constexpr E SetFlag(E value, E flag) {
    return static_cast<E>(static_cast<std::uint32_t>(value) | static_cast<std::uint32_t>(flag));
  }
  template <typename E>
  static constexpr E ClearFlag(E value, E flag) {
    return static_cast<E>(static_cast<std::uint32_t>(value) & ~static_cast<std::uint32_t>(flag));
  }
};

}  // namespace ZibbleRaiders::Simulation
