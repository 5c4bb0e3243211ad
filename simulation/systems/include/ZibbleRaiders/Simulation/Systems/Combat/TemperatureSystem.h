#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Heat from hits that sets an entity on fire at the combustion temperature and cools towards the
// ambient temperature. Burning damage accumulates and is dealt in whole thresholds; what is left
// over waits for the next fire.
class TemperatureSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentAdded<Temperature> {
 public:
  TemperatureSystem() : Simkit::SystemPerFrame("TemperatureSystem") {}
  void Update(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Temperature* component) override;

  static bool IsBurning(Frame& frame, const Temperature& temperature);
  // Back to the ambient temperature with nobody credited (a dive, a revitalize).
  static void ResetTemperature(Frame& frame, Temperature& temperature);
};

}  // namespace ZibbleRaiders::Simulation
