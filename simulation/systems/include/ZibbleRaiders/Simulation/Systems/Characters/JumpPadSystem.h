#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Launches what touches a jump pad's launch surface (the pad shape tagged 1).
class JumpPadSystem : public Simkit::SystemSignalsOnly, public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  JumpPadSystem() : Simkit::SystemSignalsOnly("JumpPadSystem") {}
  // A launched entity does not bounce off the pad.
  void OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) override;

  // True when the other entity was launched: on a pad layer, with a body, of the pad's team (any
  // team for a neutral pad), and not sitting in a vehicle.
  static bool TriggerJumpPad(Frame& frame, EntityRef padEntity, const Transform3D& padTransform,
                             const JumpPad& pad, EntityRef otherEntity);
};

}  // namespace ZibbleRaiders::Simulation
