/*
 * Keeps for each zone the set of entities inside it and signals when one is added or removed.
 * Trigger contacts are first resolved to a zone, then change its set, and the set's answer decides
 * whether a signal goes out, so repeated contacts stay silent. Entities also leave when the zone
 * is disabled or when their character, map item or vehicle component is removed.
 */
#include <ZibbleRaiders/Simulation/Systems/Zones/ZoneSystem.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

// False for a zone whose set cannot be resolved, as when nothing has entered it and none was
// allocated yet; callers then have no members to handle.
bool Members(Frame& frame, Zone& zone, FrameHashSet<EntityRef>& members) {
  return frame.TryResolveHashSet(zone.EntitiesInZone, members);
}

}  // namespace

bool ZoneSystem::TryGetZone(Frame& frame, std::int32_t staticColliderIndex, EntityRef& zoneEntity,
                            Zone*& zone) {
  // Cleared first, so the caller gets null when the collider lookup already fails and the zone is
  // never asked for.
  zone = nullptr;
  return StaticColliderReferenceSystem::TryGetStaticColliderEntity(frame, staticColliderIndex, zoneEntity) &&
         frame.TryGetPointer<Zone>(zoneEntity, zone);
}

// The zone a trigger stands for: a static trigger of the map through its collider reference, or
// a zone entity's own trigger collider (zones placed as entities on a map).
static bool ZoneOfTrigger(Frame& frame, const Simkit::Physics::TriggerInfo3D& info, EntityRef& zoneEntity,
                          Zone*& zone) {
  // For a trigger that is an entity, Other must be the zone and Entity the one inside. Contacts
  // with an Other that has no Zone component return false and are dropped by both handlers.
  if (info.IsStatic) return ZoneSystem::TryGetZone(frame, info.StaticColliderIndex, zoneEntity, zone);
  zoneEntity = info.Other;
  return frame.TryGetPointer<Zone>(zoneEntity, zone);
}

void ZoneSystem::OnTriggerEnter3D(Frame& frame, const Simkit::Physics::TriggerInfo3D& info) {
  EntityRef zoneEntity{};
  Zone* zone = nullptr;
  if (!ZoneOfTrigger(frame, info, zoneEntity, zone)) return;
  // The set is allocated on the first entry, so a zone nobody enters holds none.
  if (!zone->EntitiesInZone.IsValid()) zone->EntitiesInZone = frame.AllocateHashSet<EntityRef>();
  if (frame.ResolveHashSet(zone->EntitiesInZone).Add(info.Entity))
    frame.Signal(&ISignalEntityAddedInZone::EntityAddedInZone, info.Entity, zoneEntity, zone);
}

void ZoneSystem::OnTriggerExit3D(Frame& frame, const Simkit::Physics::TriggerInfo3D& info) {
  EntityRef zoneEntity{};
  Zone* zone = nullptr;
  FrameHashSet<EntityRef> members;
  if (!ZoneOfTrigger(frame, info, zoneEntity, zone) || !Members(frame, *zone, members)) return;
  // Remove is true only for a real member, so leaving twice, or after RemoveFromAll, sends no
  // second signal.
  if (members.Remove(info.Entity))
    frame.Signal(&ISignalEntityRemovedFromZone::EntityRemovedFromZone, info.Entity, zoneEntity, zone);
}

// Walks all zones, because an entity does not record which ones it is in. A second call for the
// same entity finds nothing and signals nothing.
void ZoneSystem::RemoveFromAll(Frame& frame, EntityRef entity) {
  for (auto [zoneEntity, zone] : frame.Filter<Zone>()) {
    FrameHashSet<EntityRef> members;
    if (Members(frame, *zone, members) && members.Remove(entity))
      frame.Signal(&ISignalEntityRemovedFromZone::EntityRemovedFromZone, entity, zoneEntity, zone);
  }
}

void ZoneSystem::EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) {
  Zone* zone = nullptr;
  FrameHashSet<EntityRef> members;
  // Enabling needs no work here; members are added again by trigger contacts.
  if (isEnabled || !frame.TryGetPointer<Zone>(entity, zone) || !Members(frame, *zone, members)) return;
  // Handlers may touch the set: its members are taken first.
  const std::vector<EntityRef> leaving(members.begin(), members.end());
  // Unlike on a trigger exit, the members are still in the set while these signals run, and it is
  // cleared only afterwards.
  for (const EntityRef member : leaving)
    frame.Signal(&ISignalEntityRemovedFromZone::EntityRemovedFromZone, member, entity, zone);
  // Resolved again, since a handler may have changed the set in the meantime.
  if (Members(frame, *zone, members)) members.Clear();
}

// Frees the set with its zone and sends no removal signals, so listeners are not told about
// members still inside.
void ZoneSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Zone* component) {
  if (component->EntitiesInZone.IsValid()) frame.FreeHashSet(component->EntitiesInZone);
}

// Without this the sets would keep references to entities that are gone.
void ZoneSystem::OnRemoved(Frame& frame, EntityRef entity, Character* /*component*/) {
  RemoveFromAll(frame, entity);
}
void ZoneSystem::OnRemoved(Frame& frame, EntityRef entity, MapItem* /*component*/) {
  RemoveFromAll(frame, entity);
}
void ZoneSystem::OnRemoved(Frame& frame, EntityRef entity, Vehicle* /*component*/) {
  RemoveFromAll(frame, entity);
}

}  // namespace ZibbleRaiders::Simulation
