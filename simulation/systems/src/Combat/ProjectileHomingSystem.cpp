#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileHomingSystem.h>

namespace ZibbleRaiders::Simulation {

void ProjectileHomingSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, ProjectileHoming* /*component*/) {
}

}  // namespace ZibbleRaiders::Simulation
