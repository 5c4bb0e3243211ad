#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>

namespace ZibbleRaiders::Simulation {

void DamageReductionSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, DamageReduction* component) {
  if (component->Modifiers.IsValid()) frame.FreeList(component->Modifiers);
}

}  // namespace ZibbleRaiders::Simulation
