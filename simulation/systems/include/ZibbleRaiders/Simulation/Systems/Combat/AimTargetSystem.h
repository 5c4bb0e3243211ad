#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Gives every aim target its unique id (never 0) and finds an aim target by id: the client sends
// only the id of the target it picked.
class AimTargetSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentAdded<AimTarget> {
 public:
  AimTargetSystem() : Simkit::SystemSignalsOnly("AimTargetSystem") {}
  void OnAdded(Frame& frame, EntityRef entity, AimTarget* component) override;

  // None for id 0 or an id nobody holds.
  static EntityRef FindAimTarget(Frame& frame, std::uint16_t id);
};

}  // namespace ZibbleRaiders::Simulation
