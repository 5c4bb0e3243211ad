#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Enabled force fields push the bodies their team filter keeps away out along their forward axis.
class ForceFieldSystem : public Simkit::SystemFiltered<Transform3D, ForceField> {
 public:
  ForceFieldSystem() : Simkit::SystemFiltered<Transform3D, ForceField>("ForceFieldSystem") {}
  void Update(Frame& frame, EntityRef entity, Transform3D* transform, ForceField* component) override;

  // Removes the velocity against the direction, then adds at most 1 along it up to the push speed.
  static void AdjustVelocity(FPVector3& velocity, FPVector3 direction, FP pushVelocity);
};

}  // namespace ZibbleRaiders::Simulation
