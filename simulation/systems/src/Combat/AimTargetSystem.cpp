#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

namespace ZibbleRaiders::Simulation {

void AimTargetSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, AimTarget* /*component*/) {}

EntityRef AimTargetSystem::FindAimTarget(Frame& frame, std::uint16_t id) {
  if (id == 0) return EntityRef::None;
  for (auto [entity, target] : frame.Filter<AimTarget>())
    if (target->Id == id) return entity;
  return EntityRef::None;
}

}  // namespace ZibbleRaiders::Simulation
