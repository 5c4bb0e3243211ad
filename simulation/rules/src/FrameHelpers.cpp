/*
 * Gives the rules short ways into the frame: configuration, loadouts, ownership, entity age, map
 * entities and the enabled state. Configuration is reached in steps, from RuntimeConfig to
 * SimulationConfig to ItemIdMapping. Most other helpers are single lookups with a fixed answer for
 * a missing component. Changing the enabled state is the involved part, since one call can spread
 * through groups and exclusive tags, with a signal and an event for each entity changed.
 */
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

const RuntimeConfig& GetRuntimeConfig(const Frame& frame) {
  const auto* config = static_cast<const RuntimeConfig*>(frame.Context().RuntimeConfig);
  if (config == nullptr) Simkit::ThrowInvalidOperation("Frame has no runtime configuration");
  return *config;
}

const SimulationConfig& GetSimulationConfig(const Frame& frame) {
  return frame.GetAsset(GetRuntimeConfig(frame).SimulationConfig);
}

// Returns null when the mapping cannot be found, but still throws when the frame has no runtime
// configuration.
const ItemIdMapping* GetItemIdMapping(const Frame& frame) {
  return frame.FindAsset(GetSimulationConfig(frame).ItemIdMapping);
}

EntityRef GetWeaponEntity(Frame& frame, EntityRef entity) { return frame.Get<Loadout>(entity).WeaponEntity; }
EntityRef GetUtilityEntity(Frame& frame, EntityRef entity) {
  return frame.Get<Loadout>(entity).UtilityEntity;
}

bool TryGetWeaponEntity(Frame& frame, EntityRef entity, EntityRef& result) {
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(entity, loadout)) {
    result = EntityRef::None;
    return false;
  }
  // When the weapon no longer exists the result is false, yet result still holds the old
  // reference. It is None only when the entity has no Loadout.
  result = loadout.WeaponEntity;
  return frame.Exists(result);
}

bool TryGetUtilityEntity(Frame& frame, EntityRef entity, EntityRef& result) {
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(entity, loadout)) {
    result = EntityRef::None;
    return false;
  }
  result = loadout.UtilityEntity;
  return frame.Exists(result);
}

void DescendOwnership(Frame& frame, EntityRef entity, EntityRef ownerEntity, EntityRef playerOverride) {
  Owner owner{};
  owner.OwnerEntity = ownerEntity;
  // Without an override the player is taken from the new owner, so something created by an owned
  // entity belongs to the same player.
  owner.OwnerPlayer = playerOverride.IsValid() ? playerOverride : GetOwningPlayer(frame, ownerEntity);
  frame.Set<Owner>(entity, owner);
}

void SetSpawnTimestamp(Frame& frame, EntityRef entity) {
  frame.Set<SpawnTimeStamp>(entity, SpawnTimeStamp{frame.Number()});
}

std::int32_t GetLifetimeFrames(Frame& frame, EntityRef entity) {
  SpawnTimeStamp stamp{};
  // An entity without a stamp counts as older than any other. One stamped at frame 100 is 30
  // frames old at frame 130.
  if (!frame.TryGet<SpawnTimeStamp>(entity, stamp)) return INT32_MAX;
  return frame.Number() - stamp.SpawnFrameNumber;
}

bool IsEnabled(Frame& frame, EntityRef entity) { return frame.Has<Enabled>(entity); }

bool IsEnabled(Frame& frame, EntityRef entity, std::int32_t& enabledFrameNumber) {
  Enabled enabled{};
  const bool found = frame.TryGet<Enabled>(entity, enabled);
  enabledFrameNumber = found ? enabled.EnabledFrameNumber : INT32_MAX;
  return found;
}

std::int32_t GetSimulationRate(const Frame& frame) {
  const std::int64_t step = frame.DeltaTime().RawValue;
  // Adding half a step rounds to the nearest rate instead of down. If RawOne were 1000 and the
  // step 17, this gives 1008 / 17 = 59, where plain division gives 58. A step of zero returns 0.
  return step > 0 ? static_cast<std::int32_t>((FP::RawOne + step / 2) / step) : 0;
}

bool IsInvulnerable(Frame& frame, EntityRef entity) {
  Invulnerability invulnerability{};
  // A start frame in the future does not protect yet. No end is tested, so protection lasts as
  // long as the component stays.
  return frame.TryGet<Invulnerability>(entity, invulnerability) &&
         frame.Number() >= invulnerability.StartFrameNumber;
}

namespace {

// Groups may name each other; the depth bound keeps such authoring from recursing without end.
constexpr std::int32_t kMaxGroupDepth = 8;

void SetEnabledAtDepth(Frame& frame, EntityRef entity, bool enabled, bool isInitialization,
                       std::int32_t depth);

void SetGroupMembers(Frame& frame, const MapEntityGroupPrototype& group, EntityRef groupEntity, bool enabled,
                     std::int32_t depth) {
  if (depth >= kMaxGroupDepth) return;
  for (const std::int32_t id : group.GroupEntities) {
    // Group ids are one above the map index, so id 1 is index 0, and an id of 0 becomes -1, which
    // finds nothing.
    const EntityRef member = FindMapEntity(frame, id - 1);
    // Skipping the group itself stops it from switching itself again; longer cycles end at the
    // depth bound.
    if (member.IsValid() && member != groupEntity)
      SetEnabledAtDepth(frame, member, enabled, false, depth + 1);
  }
}

void SetEnabledAtDepth(Frame& frame, EntityRef entity, bool enabled, bool isInitialization,
                       std::int32_t depth) {
  if (!frame.Exists(entity) || frame.IsDestroyPending(entity)) return;
  // Initialization sets just this entity and signals even if the state is unchanged. Groups and
  // exclusive tags act only on later changes.
  if (!isInitialization) {
    MapEntityGroup group{};
    if (frame.TryGet<MapEntityGroup>(entity, group) && group.Prototype.IsValid())
      SetGroupMembers(frame, GetComponentPrototype<MapEntityGroupPrototype>(frame, group.Prototype), entity,
                      enabled, depth);
    EnabledExclusiveTag tag{};
    // Enabling one entity first disables the others that share its tag. Those calls pass false, so
    // they do not start this search again.
    if (enabled && frame.TryGet<EnabledExclusiveTag>(entity, tag))
      for (auto [other, otherTag, on] : frame.Filter<EnabledExclusiveTag, Enabled>())
        if (other != entity && otherTag->Tag == tag.Tag) SetEnabledAtDepth(frame, other, false, false, depth);
    // Tested after the members, so a group that is already enabled still passes the state on to
    // them.
    if (IsEnabled(frame, entity) == enabled) return;
  }
  if (enabled)
    frame.Set<Enabled>(entity, Enabled{frame.Number()});
  else
    frame.Remove<Enabled>(entity);
  // The component is changed first, so handlers of the signal read the new state.
  frame.Signal(&ISignalEnabledStateChanged::EnabledStateChanged, entity, enabled);
  frame.Events().Raise<EventEnabledStateChanged>(entity, Bool32(enabled));
}

}  // namespace

void SetEnabled(Frame& frame, EntityRef entity, bool enabled, bool isInitialization) {
  SetEnabledAtDepth(frame, entity, enabled, isInitialization, 0);
}

// Switches the members only; the group entity's own state stays as it is.
void MapEntityGroupPrototype::SetEnabledState(Frame& frame, EntityRef groupEntity, bool enabled) const {
  SetGroupMembers(frame, *this, groupEntity, enabled, 0);
}

const ZRMap* GetFrameMap(const Frame& frame) {
  const auto* config = static_cast<const RuntimeConfig*>(frame.Context().RuntimeConfig);
  // Unlike GetRuntimeConfig, a missing configuration gives null here and does not throw.
  return config == nullptr ? nullptr : frame.FindAsset(config->Map);
}

EntityRef FindMapEntity(Frame& frame, std::int32_t index) {
  if (index < 0) return EntityRef::None;
  // Scans every linked entity on each call, so the cost grows with the map.
  for (auto [entity, link] : frame.Filter<Simkit::MapEntityLink>())
    if (link->Index == index) return entity;
  return EntityRef::None;
}

std::uint64_t LoadoutHelper::GetConfigAssetId(Frame& frame, EntityRef entity) {
  const Weapon* weapon = frame.Find<Weapon>(entity);
  return weapon != nullptr ? weapon->WeaponConfig.Id : 0;
}

}  // namespace ZibbleRaiders::Simulation
