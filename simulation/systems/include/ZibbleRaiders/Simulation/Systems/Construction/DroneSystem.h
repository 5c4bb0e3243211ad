#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Drones that follow and serve their target.
class DroneSystem : public Simkit::SystemFiltered<Drone> {
 public:
  DroneSystem() : Simkit::SystemFiltered<Drone>("DroneSystem") {}
  void Update(Frame& frame, EntityRef entity, Drone* component) override;
};

}  // namespace ZibbleRaiders::Simulation
