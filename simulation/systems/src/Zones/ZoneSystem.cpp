#include <ZibbleRaiders/Simulation/Systems/Zones/ZoneSystem.h>

namespace ZibbleRaiders::Simulation {

void ZoneSystem::EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) {}

void ZoneSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Zone* component) {
  if (component->EntitiesInZone.IsValid()) frame.FreeHashSet(component->EntitiesInZone);
}

void ZoneSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) {}

void ZoneSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, MapItem* /*component*/) {}

void ZoneSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) {}

void ZoneSystem::OnTriggerEnter3D(Frame& /*frame*/, const Simkit::Physics::TriggerInfo3D& /*info*/) {}

void ZoneSystem::OnTriggerExit3D(Frame& /*frame*/, const Simkit::Physics::TriggerInfo3D& /*info*/) {}

}  // namespace ZibbleRaiders::Simulation
