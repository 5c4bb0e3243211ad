/*
 * Declares the authored form of the aiming, target and bot navigation components. Larger records,
 * such as the aim rules, view options and waypoint data, stay in the prototype as settings, so
 * systems reach them through the prototype rather than the component.
 */
#pragma once
// The prototypes of the targeting components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/AIWaypointData.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

#define ZR_SETTINGS_AIAiming(X) X(Simulation::AITargetingParams, Targeting)
ZR_PROTOTYPE_WITH_SETTINGS(AIAiming);

ZR_PROTOTYPE(AIDangerZone);

ZR_PROTOTYPE(AISafeZone);

// The bots' waypoints where the match has no map; read with their path tables.
#define ZR_SETTINGS_AIWaypoints(X) X(Simulation::AIWaypointData, Data)
ZR_PROTOTYPE_WITH_SETTINGS(AIWaypoints);

ZR_PROTOTYPE_CHECKED(AimTarget);

#define ZR_SETTINGS_Aiming(X)             \
  X(Simulation::AimSettings, aimSettings) \
  X(bool, PreserveCurrentTarget)          \
  X(bool, RequireWeaponLOS)               \
  X(Simulation::AimingViewConfig, ViewConfig)
class AimingPrototype final : public GameComponentPrototype<Aiming> {
 public:
  ZR_PROTOTYPE_MEMBERS(Aiming, ZR_SETTINGS_Aiming);
  ZR_PROTOTYPE_CHECKS;

  // A data member and a method cannot share a name, hence the lower-case field. Inside this class
  // AimSettings means the method, so the type needs its Simulation:: prefix.
  const Simulation::AimSettings& AimSettings() const { return aimSettings; }
};

ZR_PROTOTYPE(SetTargetAsParent);

ZR_PROTOTYPE(SetTargetingFlags);

ZR_PROTOTYPE(TargetReference);

}  // namespace ZibbleRaiders::Simulation
