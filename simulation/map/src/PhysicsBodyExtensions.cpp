/*
 * Turns wanted velocity changes and accelerations into impulses and forces, by multiplying them
 * with the mass recovered from the body's inverse mass. The overloads with a relative point apply
 * the result at an offset from the world centre of mass, so it can also turn the body.
 */
#include "ZibbleRaiders/Simulation/Map/PhysicsBodyExtensions.h"

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;

// A body without inverse mass yields zero instead of a division by zero, so the helpers below pass
// on zero for it. An inverse mass of 0.25 gives mass 4, and a velocity change of 3 becomes an
// impulse of 12.
FP PhysicsBodyExtensions::Mass(const PhysicsBody3D& body) {
  return body.InverseMass > FP::Zero ? FP::One / body.InverseMass : FP::Zero;
}

void PhysicsBodyExtensions::AddVelocity(PhysicsBody3D& body, FPVector3 velocityChange) {
  body.AddLinearImpulse(velocityChange * Mass(body));
}

void PhysicsBodyExtensions::AddVelocity(PhysicsBody3D& body, FPVector3 velocityChange,
                                        FPVector3 relativePoint, const Simkit::Transform3D& transform) {
  body.AddLinearImpulseAtPosition(velocityChange * Mass(body),
                                  body.WorldCenterOfMass(transform) + relativePoint, transform);
}

void PhysicsBodyExtensions::AddAcceleration(PhysicsBody3D& body, FPVector3 acceleration) {
  body.AddForce(acceleration * Mass(body));
}

void PhysicsBodyExtensions::AddAcceleration(PhysicsBody3D& body, FPVector3 acceleration,
                                            FPVector3 relativePoint, const Simkit::Transform3D& transform) {
  body.AddForceAtPosition(acceleration * Mass(body), body.WorldCenterOfMass(transform) + relativePoint,
                          transform);
}

void PhysicsBodyExtensions::AddAccelerationImmediate(PhysicsBody3D& body, const Simkit::Frame& frame,
                                                     FPVector3 acceleration) {
  // Acceleration times the frame's time step is a velocity change, so it goes in as an impulse.
  body.AddLinearImpulse(acceleration * Mass(body) * frame.DeltaTime());
}

void PhysicsBodyExtensions::AddAccelerationImmediate(PhysicsBody3D& body, const Simkit::Frame& frame,
                                                     FPVector3 acceleration, FPVector3 relativePoint,
                                                     const Simkit::Transform3D& transform) {
  body.AddLinearImpulseAtPosition(acceleration * Mass(body) * frame.DeltaTime(),
                                  body.WorldCenterOfMass(transform) + relativePoint, transform);
}

}  // namespace ZibbleRaiders::Simulation
