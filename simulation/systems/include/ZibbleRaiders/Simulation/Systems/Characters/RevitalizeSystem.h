#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heals or repairs what a revitalize entity reaches, at its interval.
class RevitalizeSystem : public Simkit::SystemFiltered<RevitalizeTarget> {
 public:
  RevitalizeSystem() : Simkit::SystemFiltered<RevitalizeTarget>("RevitalizeSystem") {}
  void Update(Frame& frame, EntityRef entity, RevitalizeTarget* component) override;
};

}  // namespace ZibbleRaiders::Simulation
