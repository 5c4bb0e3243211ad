#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ForceFieldSystem : public Simkit::SystemFiltered<ForceField> {
 public:
  ForceFieldSystem() : Simkit::SystemFiltered<ForceField>("ForceFieldSystem") {}
  void Update(Frame& frame, EntityRef entity, ForceField* component) override;
};

}  // namespace ZibbleRaiders::Simulation
