#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>

#include <string>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

namespace {

FrameDictionary<std::int32_t, EntityRef> Entities(Frame& frame) {
  FrameGlobals& globals = Globals(frame);
  if (!globals.StaticColliderEntities.IsValid())
    globals.StaticColliderEntities = frame.AllocateDictionary<std::int32_t, EntityRef>(8);
  return frame.ResolveDictionary(globals.StaticColliderEntities);
}

}  // namespace

void StaticColliderReferenceSystem::OnAdded(Frame& frame, EntityRef entity, StaticColliderReference* component) {
  if (!Entities(frame).TryAdd(component->StaticColliderIndex, entity))
    throw Simkit::InvalidOperationError("Static collider " + std::to_string(component->StaticColliderIndex) +
                                        " referenced by multiple entities");
}

void StaticColliderReferenceSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, StaticColliderReference* component) {
  Entities(frame).Remove(component->StaticColliderIndex);
}

bool StaticColliderReferenceSystem::TryGetStaticColliderEntity(Frame& frame, std::int32_t staticColliderIndex,
                                                               EntityRef& entity) {
  entity = EntityRef::None;
  return Entities(frame).TryGetValue(staticColliderIndex, entity) && frame.Exists(entity);
}

void StaticColliderReferenceSystem::OnInit(Frame& frame) {
  FrameGlobals& globals = Globals(frame);
  if (!globals.StaticColliderEntities.IsValid())
    globals.StaticColliderEntities = frame.AllocateDictionary<std::int32_t, EntityRef>();
}

}  // namespace ZibbleRaiders::Simulation
