/*
 * Describes what an entity offers as a target and what a bot remembers between ticks. AimTarget
 * keeps lasting flags next to two per-frame masks, and readers should take the merged result from
 * GetCombinedFlags instead of reading Flags directly. Bot gathers its choice of behaviour, route,
 * target and timers in one component, together with the input it produces. Several of the other
 * components hold only a prototype reference or filler, and so have no changing state of their
 * own.
 */
#pragma once
// Components of aiming, targeting and bots.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// A declaration is enough because Bot only names the class inside an AssetRef, which keeps the
// configuration headers out of this one.
class BotPlayerConfig;

// Id and Padding0 together fill four bytes ahead of the flag fields; widening Id means dropping or
// resizing the filler.
#define ZR_FIELDS_AimTarget(X)                    \
  X(State, std::uint16_t, Id)                     \
  X(Padding, std::uint16_t, Padding0)             \
  X(Authored, TargetingFlags, Flags)              \
  X(State, TargetingFlags, PerFrameDisabledFlags) \
  X(State, TargetingFlags, PerFrameEnabledFlags)  \
  X(Authored, TargetTypeFilter, Type)             \
  X(Padding, std::int32_t, Padding)               \
  X(Authored, FP, AimAssistFactor)                \
  X(Authored, FP, Size)                           \
  X(Authored, FPVector3, Offset)
struct AimTarget {
  ZR_COMPONENT_FIELDS(AimTarget);

  // Changes the lasting flags and leaves the other bits alone. With Flags 0101 and flags 0011,
  // enabling gives 0111 and disabling gives 0100. The per-frame masks can still override the
  // outcome in GetCombinedFlags.
  void SetAimTargetFlag(TargetingFlags flags, bool enabled) {
    Flags = enabled ? (Flags | flags) : (Flags & ~flags);
  }
  // A bit both enabled and disabled for this frame stays cleared.
  TargetingFlags GetCombinedFlags() const { return (Flags | PerFrameEnabledFlags) & ~PerFrameDisabledFlags; }
};

#define ZR_FIELDS_Aiming(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct Aiming {
  ZR_COMPONENT_FIELDS(Aiming);
};

#define ZR_FIELDS_TargetReference(X) X(State, EntityRef, TargetEntity)
struct TargetReference {
  ZR_COMPONENT_FIELDS(TargetReference);
};

#define ZR_FIELDS_SetTargetAsParent(X) X(Padding, std::int32_t, Reserved)
struct SetTargetAsParent {
  ZR_COMPONENT_FIELDS(SetTargetAsParent);
};

// Two masks let content name bits to clear and bits to set separately; a bit found in neither is
// one the component says nothing about.
#define ZR_FIELDS_SetTargetingFlags(X)      \
  X(Authored, TargetingFlags, DisableFlags) \
  X(Authored, TargetingFlags, EnableFlags)
struct SetTargetingFlags {
  ZR_COMPONENT_FIELDS(SetTargetingFlags);
};

// Only a number is kept, not the entities behind it, so each addition needs exactly one matching
// subtraction or the count drifts.
#define ZR_FIELDS_TargetedByBots(X) X(State, std::int32_t, TargetedCount)
struct TargetedByBots {
  ZR_COMPONENT_FIELDS(TargetedByBots);
};

// Input: the bot writes its own per-tick input here; its character reads it like a human's.
#define ZR_FIELDS_Bot(X)                          \
  X(State, std::uint8_t, BehaviourIndex)          \
  X(State, std::uint8_t, BotIndex)                \
  X(State, std::uint8_t, PrevMoveType)            \
  X(State, std::uint8_t, PrevWaypointIndex)       \
  X(State, std::uint8_t, WaypointIndex)           \
  X(State, std::int8_t, BehaviourSlowUpdateCount) \
  X(State, std::int8_t, LOSBlockedCount)          \
  X(Padding, std::uint8_t, Padding0)              \
  X(State, AssetRef<BotPlayerConfig>, Config)     \
  X(State, EntityRef, Target)                     \
  X(State, FP, RotationSwipe)                     \
  X(State, FP, TargetRotation)                    \
  X(State, FP, UpdateTimer)                       \
  X(State, FPVector3, DangerVector)               \
  X(State, FPVector3, TargetPosition)             \
  X(State, Simulation::Input, Input)              \
  X(Padding, std::int32_t, Padding)
// Indices are unsigned bytes and stop at 255, while the two signed counters stop at 127. A limit
// compared with LOSBlockedCount or BehaviourSlowUpdateCount has to stay within that range to be
// reachable.
struct Bot {
  ZR_COMPONENT_FIELDS(Bot);
};

#define ZR_FIELDS_AIAiming(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct AIAiming {
  ZR_COMPONENT_FIELDS(AIAiming);
};

#define ZR_FIELDS_AIWaypoints(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct AIWaypoints {
  ZR_COMPONENT_FIELDS(AIWaypoints);
};

#define ZR_FIELDS_AIDangerZone(X) X(Authored, FP, Radius)
struct AIDangerZone {
  ZR_COMPONENT_FIELDS(AIDangerZone);
};

#define ZR_FIELDS_AISafeZone(X) X(Padding, std::int32_t, Reserved)
struct AISafeZone {
  ZR_COMPONENT_FIELDS(AISafeZone);
};

}  // namespace ZibbleRaiders::Simulation
