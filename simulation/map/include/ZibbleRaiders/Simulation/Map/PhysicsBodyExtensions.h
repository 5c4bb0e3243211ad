#pragma once
// Velocity and acceleration changes of a physics body, whatever its mass: the change is scaled by
// the body's mass (0 for a body without a positive inverse mass). A relative point is an offset
// from the body's world centre of mass.
#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

struct PhysicsBodyExtensions {
  // 1 / inverse mass, or 0 when the inverse mass is not positive.
  static FP Mass(const Simkit::Physics::PhysicsBody3D& body);

  static void AddVelocity(Simkit::Physics::PhysicsBody3D& body, FPVector3 velocityChange);
  static void AddVelocity(Simkit::Physics::PhysicsBody3D& body, FPVector3 velocityChange,
                          FPVector3 relativePoint, const Simkit::Transform3D& transform);
  static void AddAcceleration(Simkit::Physics::PhysicsBody3D& body, FPVector3 acceleration);
  static void AddAcceleration(Simkit::Physics::PhysicsBody3D& body, FPVector3 acceleration,
                              FPVector3 relativePoint, const Simkit::Transform3D& transform);
  static void AddAccelerationImmediate(Simkit::Physics::PhysicsBody3D& body, const Simkit::Frame& frame,
                                       FPVector3 acceleration);
  static void AddAccelerationImmediate(Simkit::Physics::PhysicsBody3D& body, const Simkit::Frame& frame,
                                       FPVector3 acceleration, FPVector3 relativePoint,
                                       const Simkit::Transform3D& transform);
};

}  // namespace ZibbleRaiders::Simulation
