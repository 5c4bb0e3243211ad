#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Launches what touches a jump pad.
class JumpPadSystem : public Simkit::SystemSignalsOnly, public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  JumpPadSystem() : Simkit::SystemSignalsOnly("JumpPadSystem") {}
  void OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) override;
};

}  // namespace ZibbleRaiders::Simulation
