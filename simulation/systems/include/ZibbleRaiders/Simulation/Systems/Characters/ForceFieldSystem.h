#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Force fields that push out what their team filter keeps away.
class ForceFieldSystem : public Simkit::SystemFiltered<ForceField> {
 public:
  ForceFieldSystem() : Simkit::SystemFiltered<ForceField>("ForceFieldSystem") {}
  void Update(Frame& frame, EntityRef entity, ForceField* component) override;
};

}  // namespace ZibbleRaiders::Simulation
