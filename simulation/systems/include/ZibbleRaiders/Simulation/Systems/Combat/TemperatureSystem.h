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

  // Back to the ambient temperature, with nobody to blame for the heat.
  static void ResetTemperature(Frame& frame, Temperature& temperature);
};

}  // namespace ZibbleRaiders::Simulation
