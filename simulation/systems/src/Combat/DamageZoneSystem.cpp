#include <ZibbleRaiders/Simulation/Systems/Combat/DamageZoneSystem.h>

namespace ZibbleRaiders::Simulation {

void DamageZoneSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, DamageZone* /*component*/) {}

void DamageZoneSystem::EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) {}

void DamageZoneSystem::EntityAddedInZone(Frame& /*frame*/, EntityRef /*targetEntity*/,
                                         EntityRef /*zoneEntity*/, Zone* /*zone*/) {}

void DamageZoneSystem::EntityRemovedFromZone(Frame& /*frame*/, EntityRef /*targetEntity*/,
                                             EntityRef /*zoneEntity*/, Zone* /*zone*/) {}

void DamageZoneSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, DamageZone* component) {
  if (component->DamageZoneEntityInfos.IsValid()) frame.FreeList(component->DamageZoneEntityInfos);
}

}  // namespace ZibbleRaiders::Simulation
