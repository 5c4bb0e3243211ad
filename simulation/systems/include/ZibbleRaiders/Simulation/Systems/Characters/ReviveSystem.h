#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// A revive entity revives the downed character it targets, in the one frame it lives.
class ReviveSystem : public Simkit::SystemFiltered<ReviveTarget, TargetReference> {
 public:
  ReviveSystem() : Simkit::SystemFiltered<ReviveTarget, TargetReference>("ReviveSystem") {}
  void Update(Frame& frame, EntityRef entity, ReviveTarget* component, TargetReference* target) override;
};

}  // namespace ZibbleRaiders::Simulation
