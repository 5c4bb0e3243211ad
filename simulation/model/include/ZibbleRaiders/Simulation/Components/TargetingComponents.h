#pragma once
// Components of aiming, targeting and bots.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>

namespace ZibbleRaiders::Simulation {

class BotPlayerConfig;

struct AimTarget {
  std::uint16_t Id = 0;
  std::uint16_t Padding0 = 0;
  TargetingFlags Flags{};
  TargetingFlags PerFrameDisabledFlags{};
  TargetingFlags PerFrameEnabledFlags{};
  TargetTypeFilter Type{};
  std::int32_t Padding = 0;
  FP AimAssistFactor{};
  FP Size{};
  FPVector3 Offset{};

  void SetAimTargetFlag(TargetingFlags flags, bool enabled) {
    Flags = enabled ? (Flags | flags) : (Flags & ~flags);
  }
  // A bit both enabled and disabled for this frame stays cleared.
  TargetingFlags GetCombinedFlags() const { return (Flags | PerFrameEnabledFlags) & ~PerFrameDisabledFlags; }
};

struct Aiming {
  ComponentPrototypeRef Prototype{};
};

struct TargetReference {
  EntityRef TargetEntity{};
};

struct SetTargetAsParent {
  std::int32_t Reserved = 0;
};

struct SetTargetingFlags {
  TargetingFlags DisableFlags{};
  TargetingFlags EnableFlags{};
};

struct TargetedByBots {
  std::int32_t TargetedCount = 0;
};

struct Bot {
  std::uint8_t BehaviourIndex = 0;
  std::uint8_t BotIndex = 0;
  std::uint8_t PrevMoveType = 0;
  std::uint8_t PrevWaypointIndex = 0;
  std::uint8_t WaypointIndex = 0;
  std::int8_t BehaviourSlowUpdateCount = 0;
  std::int8_t LOSBlockedCount = 0;
  std::uint8_t Padding0 = 0;
  AssetRef<BotPlayerConfig> Config{};
  EntityRef Target{};
  FP RotationSwipe{};
  FP TargetRotation{};
  FP UpdateTimer{};
  FPVector3 DangerVector{};
  FPVector3 TargetPosition{};
  // The bot writes its own per-tick input here; its character reads it like a human's.
  Simulation::Input Input{};
  std::int32_t Padding = 0;
};

struct AIAiming {
  ComponentPrototypeRef Prototype{};
};

struct AIWaypoints {
  ComponentPrototypeRef Prototype{};
};

struct AIDangerZone {
  FP Radius{};
};

struct AISafeZone {
  std::int32_t Reserved = 0;
};

}  // namespace ZibbleRaiders::Simulation
