#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>

namespace ZibbleRaiders::Simulation {

void HealthSystem::AddHealth(Frame& /*frame*/, EntityRef /*target*/, EntityRef /*source*/,
                             std::int32_t /*healAmount*/) {}

void HealthSystem::DealDamage(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void HealthSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Health* /*component*/) {}

void HealthSystem::DealDamageRaw(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

}  // namespace ZibbleRaiders::Simulation
