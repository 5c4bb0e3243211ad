#include <ZibbleRaiders/Simulation/Systems/Combat/StatusEffectSystem.h>

namespace ZibbleRaiders::Simulation {

void StatusEffectSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, StatusEffect* /*component*/) {}

void StatusEffectSystem::WeaponActivated(Frame& /*frame*/, EntityRef /*weaponEntity*/) {}

void StatusEffectSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, StatusEffect* component) {
  if (component->Infos.IsValid()) frame.FreeList(component->Infos);
}

void StatusEffectSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, StatusEffect* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
