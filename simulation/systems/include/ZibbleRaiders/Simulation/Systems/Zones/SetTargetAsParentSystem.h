#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Attaches a freshly spawned entity to its target once.
class SetTargetAsParentSystem : public Simkit::SystemFiltered<SetTargetAsParent> {
 public:
  SetTargetAsParentSystem() : Simkit::SystemFiltered<SetTargetAsParent>("SetTargetAsParentSystem") {}
  void Update(Frame& frame, EntityRef entity, SetTargetAsParent* component) override;
};

}  // namespace ZibbleRaiders::Simulation
