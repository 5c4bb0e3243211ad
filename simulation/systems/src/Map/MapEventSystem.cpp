/*
 * Runs map events: an enabled event waits out a first delay, needs its triggers to hold for a
 * second one, then executes its actions and disables itself. Update drives this for each event,
 * and the prototype holds the conditions and actions. The only progress kept between frames is
 * TriggersFailedFrame on the component, from which the hold time is measured.
 */
#include <ZibbleRaiders/Simulation/Systems/Map/MapEventSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

void MapEventSystem::Update(Frame& frame, EntityRef entity, MapEvent* component, Enabled* /*enabled*/) {
  const auto& prototype = GetComponentPrototype<MapEventPrototype>(frame, component->Prototype);
  // The event's own actions may have marked it for destruction; then there is nothing left to
  // disable.
  if (!prototype.TryExecuteMapEvent(frame, entity, *component) || frame.IsDestroyPending(entity)) return;
  MapEntityGroup group{};
  if (frame.TryGet<MapEntityGroup>(entity, group))
    GetComponentPrototype<MapEntityGroupPrototype>(frame, group.Prototype)
        .SetEnabledState(frame, entity, false);
  // Once per enabling: the event switches itself off.
  if (frame.Remove<Enabled>(entity)) {
    // Reached only if the component was really removed, so an event that its own actions disabled
    // is not announced a second time here.
    frame.Signal(&ISignalEnabledStateChanged::EnabledStateChanged, entity, false);
    frame.Events().Raise<EventEnabledStateChanged>(entity, Bool32(false));
  }
}

EntityRef MapEventPrototype::GetMapEntity(Frame& frame, MapEntityRef id) {
  // Map entity ids count from 1, and 0 means none: id 1 is map entity 0.
  return id.MapEntity >= 1 ? FindMapEntity(frame, id.MapEntity - 1) : EntityRef::None;
}

bool MapEventPrototype::TryExecuteMapEvent(Frame& frame, EntityRef eventEntity, MapEvent& mapEvent) const {
  std::int32_t enabledFrame = 0;
  if (!IsEnabled(frame, eventEntity, enabledFrame)) return false;
  const FP dt = frame.DeltaTime();
  // The triggers' hold time counts from the end of the pre-trigger time, so an event fires no
  // earlier than both times after its enabling.
  if (dt * (frame.Number() - enabledFrame) < PreTriggerTimeSeconds) {
    mapEvent.TriggersFailedFrame = frame.Number();
    return false;
  }
  if (!CheckTriggers(frame)) {
    mapEvent.TriggersFailedFrame = frame.Number();
    return false;
  }
  // A value left from before this enabling is raised to the enabling frame, so that old time does
  // not count towards the hold.
  if (mapEvent.TriggersFailedFrame < enabledFrame) mapEvent.TriggersFailedFrame = enabledFrame;
  // With frames of 0.25 s and a hold of 1 s, triggers that last failed in frame 100 must pass in
  // 101 to 104, and the actions run in 104.
  if (dt * (frame.Number() - mapEvent.TriggersFailedFrame) < PreActionTimeSeconds) return false;
  ExecuteActions(frame);
  return true;
}

bool MapEventPrototype::CheckTriggers(Frame& frame) const {
  // Every trigger must give the result it expects, so one with True set to false demands that its
  // condition does not hold. An empty list passes.
  for (std::size_t i = 0; i < Triggers.size(); ++i)
    if (CheckMapTrigger(frame, Triggers[i], static_cast<std::int32_t>(i)) != Triggers[i].True) return false;
  return true;
}

bool MapEventPrototype::CheckMapTrigger(Frame& frame, const MapEventTrigger& trigger,
                                        std::int32_t /*triggerIndex*/) const {
  const EntityRef target = GetMapEntity(frame, trigger.TargetEntity);
  if (trigger.Type == MapEventTriggerType::IsEnabled) return IsEnabled(frame, target);
  Zone zone{};
  FrameHashSet<EntityRef> inside;
  // A target without a zone or a resolvable set counts as nobody inside, which satisfies a trigger
  // that expects false.
  if (!frame.TryGet<Zone>(target, zone) || !frame.TryResolveHashSet(zone.EntitiesInZone, inside))
    return false;
  for (const EntityRef entity : inside) {
    // With the team filter off, entities of any team count.
    if (trigger.TeamFilter && GetTeamId(frame, entity) != trigger.Team) continue;
    // This type looks only at the character's state and ignores ComponentFilter.
    if (trigger.Type == MapEventTriggerType::CharacterStateInZone) {
      const Character* character = frame.Find<Character>(entity);
      if (character != nullptr && EnumUtil::HasFlag(character->State, trigger.CharacterStates)) return true;
      continue;
    }
    // Without a filter any entity that got this far is enough; otherwise it needs just one of the
    // listed components.
    if (trigger.ComponentFilter.empty()) return true;
    for (const std::int32_t type : trigger.ComponentFilter)
      if (frame.RawGet(entity, type) != nullptr) return true;
  }
  return false;
}

void MapEventPrototype::ExecuteActions(Frame& frame) const {
  for (const MapEventAction& action : Actions) ExecuteAction(frame, action);
}

void MapEventPrototype::ExecuteAction(Frame& frame, const MapEventAction& action) const {
  for (const MapEntityRef& id : action.TargetEntities) {
    const EntityRef target = GetMapEntity(frame, id);
    // Targets that cannot be resolved are skipped, and the remaining ones are still handled.
    if (!target.IsValid()) continue;
    if (action.Type == MapEventActionType::SetEnabled) {
      SetEnabled(frame, target, action.Enable);
      continue;
    }
    for (const std::int32_t type : action.RemoveComponents)
      if (type >= 1 && type <= frame.TypeCount()) frame.RawRemove(target, type, true);
  }
}

}  // namespace ZibbleRaiders::Simulation
