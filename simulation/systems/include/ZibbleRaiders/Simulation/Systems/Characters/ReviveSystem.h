#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Revives the downed characters a revive entity reaches.
class ReviveSystem : public Simkit::SystemFiltered<ReviveTarget> {
 public:
  ReviveSystem() : Simkit::SystemFiltered<ReviveTarget>("ReviveSystem") {}
  void Update(Frame& frame, EntityRef entity, ReviveTarget* component) override;
};

}  // namespace ZibbleRaiders::Simulation
