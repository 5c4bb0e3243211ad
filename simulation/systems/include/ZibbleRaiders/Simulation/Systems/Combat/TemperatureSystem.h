#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heat that builds up to burning and cools down again.
class TemperatureSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentAdded<Temperature> {
 public:
  TemperatureSystem() : Simkit::SystemPerFrame("TemperatureSystem") {}
  void Update(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Temperature* component) override;
};

}  // namespace ZibbleRaiders::Simulation
