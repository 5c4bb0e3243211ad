/*
 * Holds the running state of vehicles and the thrusters that keep hover vehicles off the ground.
 * Vehicle records the driver, the state and the frames used for timing, and its static methods
 * work from entity references through the frame. HoverVehicleStateComponent carries the values of
 * one hover vehicle, which HoverThruster::Hover receives together with the shared configuration.
 */
#pragma once
// Components of vehicles and their seats.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Declared instead of included because VehicleConfigs.h includes this header for HoverThruster;
// including it back would make a cycle.
class VehicleConfig;
class HoverVehicleConfig;
struct HoverVehicleStateComponent;

#define ZR_FIELDS_Vehicle(X)                                      \
  X(State, std::int32_t, EnteredStateFrameNumber)                 \
  X(State, std::int32_t, LastMovingFrameNumber)                   \
  X(Authored, VehicleState, State)                                \
  X(Padding, std::int32_t, Padding)                               \
  X(Authored, AssetRef<Simulation::VehicleConfig>, VehicleConfig) \
  X(State, EntityRef, DriverEntity)
struct Vehicle {
  ZR_COMPONENT_FIELDS(Vehicle);

  // The highest entity on the parent chain (the entity itself included) that has a Vehicle.
  static EntityRef FindParentVehicle(Frame& frame, EntityRef entity);
  // Gives two results: the answer as the return value and an entity through parentEntity, which
  // the caller must provide.
  static bool IsCompletelyEmpty(Frame& frame, EntityRef vehicleEntity, EntityRef& parentEntity);
  static void CollisionDamage(Frame& frame, EntityRef vehicleEntity, const CollisionInfo3D& collision,
                              const HoverVehicleConfig& hoverConfig);
};

// ForwardAcceleration and ForwardMaxSpeed repeat names from HoverVehicleConfig. As State they
// belong to one vehicle and can change in play without touching the configuration that others
// share.
#define ZR_FIELDS_HoverVehicleStateComponent(X)  \
  X(State, AssetRef<HoverVehicleConfig>, Config) \
  X(State, FP, ForwardAcceleration)              \
  X(State, FP, ForwardMaxSpeed)                  \
  X(State, FP, HoverPower)
struct HoverVehicleStateComponent {
  ZR_COMPONENT_FIELDS(HoverVehicleStateComponent);
};

// Thrusters live in the configuration's list, so Hover is const and nothing about a particular
// vehicle may be stored here.
struct HoverThruster {
  FP Distance{};
  FP ForceMultiplier{};
  FPVector3 Position{};

  void Hover(Frame& frame, EntityRef vehicle, const HoverVehicleStateComponent& hoverState,
             const HoverVehicleConfig& config, const FPVector3& accelerationForce) const;
};

}  // namespace ZibbleRaiders::Simulation
