#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void TemperatureSystem::Update(Frame& /*frame*/) {}

void TemperatureSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Temperature* /*component*/) {}

void TemperatureSystem::ResetTemperature(Frame& frame, Temperature& temperature) {
  temperature.Value = GetSimulationConfig(frame).Temperature.AmbientTemperature;
  temperature.DamageSourcePlayer = EntityRef::None;
}

}  // namespace ZibbleRaiders::Simulation
