#pragma once
// Components of vehicles and their seats.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

class VehicleConfig;
class HoverVehicleConfig;
struct HoverVehicleStateComponent;

struct Vehicle {
  std::int32_t EnteredStateFrameNumber = 0;
  std::int32_t LastMovingFrameNumber = 0;
  VehicleState State{};
  std::int32_t Padding = 0;
  AssetRef<Simulation::VehicleConfig> VehicleConfig{};
  EntityRef DriverEntity{};

  // The highest entity on the parent chain (the entity itself included) that has a Vehicle.
  static EntityRef FindParentVehicle(Frame& frame, EntityRef entity);
  static bool IsCompletelyEmpty(Frame& frame, EntityRef vehicleEntity, EntityRef& parentEntity);
  static void CollisionDamage(Frame& frame, EntityRef vehicleEntity, const CollisionInfo3D& collision,
                              const HoverVehicleConfig& hoverConfig);
};

struct HoverVehicleStateComponent {
  AssetRef<HoverVehicleConfig> Config{};
  FP ForwardAcceleration{};
  FP ForwardMaxSpeed{};
  FP HoverPower{};
};

struct HoverThruster {
  FP Distance{};
  FP ForceMultiplier{};
  FPVector3 Position{};

  void Hover(Frame& frame, EntityRef vehicle, const HoverVehicleStateComponent& hoverState,
             const HoverVehicleConfig& config, const FPVector3& accelerationForce) const;
};

}  // namespace ZibbleRaiders::Simulation
