#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>

namespace ZibbleRaiders::Simulation {

void TemperatureSystem::Update(Frame& /*frame*/) {}

void TemperatureSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Temperature* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
