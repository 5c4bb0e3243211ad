#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Gives every aim target its id and finds an aim target by id.
class AimTargetSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentAdded<AimTarget> {
 public:
  AimTargetSystem() : Simkit::SystemSignalsOnly("AimTargetSystem") {}
  void OnAdded(Frame& frame, EntityRef entity, AimTarget* component) override;

  // The entity whose aim target has this id; none for 0 or an unknown id.
  static EntityRef FindAimTarget(Frame& frame, std::uint16_t id);
};

}  // namespace ZibbleRaiders::Simulation
