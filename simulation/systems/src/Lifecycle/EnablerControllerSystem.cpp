/*
 * Decides which map entities are enabled and applies the side effects of a change. Starting states
 * come from the map's prototypes, at init and again on a map reset; later changes come from
 * capture points through the action lists of EnablerController. EnabledStateChanged then switches
 * colliders and clears children.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EnablerControllerSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>

namespace ZibbleRaiders::Simulation {

void EnablerControllerSystem::OnInit(Frame& frame) { InitializeEnabledStates(frame, true); }

void EnablerControllerSystem::ResetMap(Frame& frame) { InitializeEnabledStates(frame, false); }

void EnablerControllerSystem::InitializeEnabledStates(Frame& frame, bool isInitialization) {
  const ZRMap* map = GetFrameMap(frame);
  if (map == nullptr) return;
  for (auto [entity, link] : frame.Filter<Simkit::MapEntityLink>()) {
    // Links that point outside the map's entity list are skipped, and their entities keep their
    // state.
    if (link->Index < 0 || static_cast<std::size_t>(link->Index) >= map->Entities.size()) continue;
    const EntityPrototype* prototype =
        frame.FindAsset(AssetRef<EntityPrototype>{map->Entities[link->Index].Asset.Id});
    // An entity starts enabled exactly when its prototype carries an EnabledPrototype. A missing
    // prototype therefore means disabled.
    const bool enabled =
        prototype != nullptr && prototype->FindComponentPrototype<EnabledPrototype>() != nullptr;
    SetEnabled(frame, entity, enabled, isInitialization);
  }
}

void EnablerControllerSystem::CapturePointStateChanged(Frame& frame, EntityRef entity,
                                                       CapturePointState /*nextState*/) {
  CapturePoint point{};
  if (!frame.TryGet<CapturePoint>(entity, point) || !point.Prototype.IsValid()) return;
  const std::int32_t index = GetComponentPrototype<CapturePointPrototype>(frame, point.Prototype).Index;
  for (auto [controlled, controller] : frame.Filter<EnablerController>()) {
    FrameList<EnablerControllerAction> actions;
    if (!frame.TryResolveList(controller->Actions, actions)) continue;
    for (const EnablerControllerAction& action : actions) {
      // An action set to None never matches. The state compared is the one stored in the
      // component, so it must already be updated when this signal arrives.
      if (action.CapturePointState == CapturePointState::None || action.CapturePointIndex != index ||
          action.CapturePointState != point.State)
        continue;
      SetEnabled(frame, controlled, action.Enable);
      // The first matching action wins; later ones for the same point and state are ignored.
      break;
    }
  }
}

void EnablerControllerSystem::EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) {
  if (frame.Has<ColliderEnabler>(entity)) {
    StaticColliderReference reference{};
    if (frame.TryGet<StaticColliderReference>(entity, reference)) {
      reference.SetEnabled(frame, isEnabled);
      frame.Events().Raise<EventStaticColliderEnabled>(entity, reference.StaticColliderIndex,
                                                       Bool32(isEnabled));
    }
    // Runs for every entity with a ColliderEnabler, with or without a static collider.
    MapItemSystem::UpdateColliderEnabledState(frame, entity);
  }
  Parent* parent = nullptr;
  // Disabling destroys the children, and enabling does not bring them back here.
  if (!isEnabled && frame.TryGetPointer(entity, parent)) parent->DestroyAllChildren(frame);
}

void EnablerControllerSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, EnablerController* component) {
  // The component owns its list: OnAdded allocates it when there is none, and this frees it again.
  if (component->Actions.IsValid()) frame.FreeList(component->Actions);
}

void EnablerControllerSystem::OnAdded(Frame& frame, EntityRef /*entity*/, EnablerController* component) {
  if (!component->Actions.IsValid()) component->Actions = frame.AllocateList<EnablerControllerAction>();
}

}  // namespace ZibbleRaiders::Simulation
