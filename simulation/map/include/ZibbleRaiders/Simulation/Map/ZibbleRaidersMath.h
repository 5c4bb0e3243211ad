#pragma once
// Stateless fixed-point helpers shared by aiming, homing projectiles and the client's effects:
// collider centres and radii, vector averages and the lead of a shot.
#include <exception>
#include <span>
#include <string>

#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

class ZibbleRaidersMathException : public Simkit::SimulationError {
 public:
  ZibbleRaidersMathException() : Simkit::SimulationError("") {}
  explicit ZibbleRaidersMathException(const std::string& message) : Simkit::SimulationError(message) {}
  ZibbleRaidersMathException(const std::string& message, std::exception_ptr inner)
      : Simkit::SimulationError(message), m_inner(std::move(inner)) {}
  const std::exception_ptr& InnerException() const { return m_inner; }

 private:
  std::exception_ptr m_inner;
};

struct ZibbleRaidersMath {
  // The collider's centre in the world: its shape's offset (the mean offset of a compound's
  // children) transformed by the entity's transform.
  static FPVector3 CalculateAverageColliderPosition(Simkit::Frame& frame,
                                                    const Simkit::Physics::PhysicsCollider3D& collider,
                                                    const Simkit::Transform3D& transform);
  // The shape's bounding radius; for a compound the largest child radius.
  static FP GetColliderRadius(Simkit::Frame& frame, const Simkit::Physics::PhysicsCollider3D& collider);
  // Spheres, boxes and compounds only; any other shape is an InvalidOperationError ("not
  // implemented").
  static void CalculateColliderLocalPositionAndRadius(Simkit::Frame& frame,
                                                      const Simkit::Physics::PhysicsCollider3D& collider,
                                                      FPVector3& localPosition, FP& radius);
  // Component-wise mean; an empty list is a ZibbleRaidersMathException.
  static FPVector3 VectorAverage(std::span<const FPVector3> vectors);
  // Aim vector that meets a target moving at targetVel (shooter moving at velocity) with a shot
  // of the given speed under gravity; toTarget unchanged when no meeting time exists.
  static FPVector3 PredictDirection(FPVector3 toTarget, FPVector3 targetVel, FPVector3 velocity, FP speed,
                                    FPVector3 gravity);
};

}  // namespace ZibbleRaiders::Simulation
