/*
 * Keeps a dictionary in the frame's globals from static collider index to the entity that refers
 * to it. Adding and removing the component maintains the entries, and lookups go through
 * TryGetStaticColliderEntity.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>

#include <string>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

FrameDictionary<std::int32_t, EntityRef> StaticColliderReferenceSystem::GetStaticColliderEntities(
    Frame& frame) {
  FrameGlobals& globals = Globals(frame);
  // Allocated on first use, so it does not matter whether a component is added before OnInit runs.
  if (!globals.StaticColliderEntities.IsValid())
    globals.StaticColliderEntities = frame.AllocateDictionary<std::int32_t, EntityRef>(8);
  return frame.ResolveDictionary(Globals(frame).StaticColliderEntities);
}

void StaticColliderReferenceSystem::OnInit(Frame& frame) { GetStaticColliderEntities(frame); }

void StaticColliderReferenceSystem::OnAdded(Frame& frame, EntityRef entity,
                                            StaticColliderReference* component) {
  const std::int32_t index = component->StaticColliderIndex;
  // An index has a single owner: a second entity throws instead of replacing the first.
  if (!GetStaticColliderEntities(frame).TryAdd(index, entity))
    throw Simkit::InvalidOperationError("Static collider " + std::to_string(index) +
                                        " referenced by multiple entities");
}

void StaticColliderReferenceSystem::OnRemoved(Frame& frame, EntityRef entity,
                                              StaticColliderReference* component) {
  FrameDictionary<std::int32_t, EntityRef> entities = GetStaticColliderEntities(frame);
  EntityRef registered{};
  // Removes the entry only if it names this entity, so that a duplicate which failed to register
  // cannot erase the rightful one.
  if (entities.TryGetValue(component->StaticColliderIndex, registered) && registered == entity)
    entities.Remove(component->StaticColliderIndex);
}

bool StaticColliderReferenceSystem::TryGetStaticColliderEntity(Frame& frame, std::int32_t staticColliderIndex,
                                                               EntityRef& entity) {
  entity = EntityRef::None;
  // Fails for an entity that no longer exists, but the out parameter may then still hold its
  // reference. Callers must go by the return value.
  return GetStaticColliderEntities(frame).TryGetValue(staticColliderIndex, entity) && frame.Exists(entity);
}

}  // namespace ZibbleRaiders::Simulation
