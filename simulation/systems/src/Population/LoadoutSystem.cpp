#include <ZibbleRaiders/Simulation/Systems/Population/LoadoutSystem.h>

namespace ZibbleRaiders::Simulation {

void LoadoutSystem::Update(Frame& /*frame*/) {}

void LoadoutSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Loadout* /*component*/) {}

void LoadoutSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Loadout* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
