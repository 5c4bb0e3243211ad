#include <ZibbleRaiders/Simulation/Systems/Population/TeamManagementSystem.h>

namespace ZibbleRaiders::Simulation {

void TeamManagementSystem::AssignEntityTeam(Frame& /*frame*/, EntityRef /*entity*/, std::int32_t /*teamId*/) {
}

void TeamManagementSystem::PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

void TeamManagementSystem::PlayerEntityDestroyed(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

}  // namespace ZibbleRaiders::Simulation
