#include <ZibbleRaiders/Simulation/Systems/Population/SpawnWithConditionSystem.h>

namespace ZibbleRaiders::Simulation {

void SpawnWithConditionSystem::Update(Frame& /*frame*/) {}

void SpawnWithConditionSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/,
                                         SpawnWithCondition* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
