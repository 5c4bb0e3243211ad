/*
 * Gives game systems short lookups on a Frame for input, configuration, teams, loadouts, ownership
 * and entity age. Configuration is reached in a chain, from the frame's context to the runtime
 * config, then the simulation config, then the item mapping. The Try variants write their output
 * argument even when they return false, so callers must test the result first. DescendOwnership
 * writes the Owner data that the owner queries read back.
 */
#include <ZibbleRaiders/Simulation/Systems/FrameHelpers.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Systems.h>

namespace ZibbleRaiders::Simulation {

Simkit::FrameConfig MakeFrameConfig() {
  Simkit::FrameConfig config;
  config.GlobalsSize = sizeof(FrameGlobals);
  config.InputSize = sizeof(Input);
  config.PlayerCount = Input::MaxCount;
  return config;
}

Input& GetPlayerInput(Frame& frame, std::int32_t slot) {
  // Valid slots run from 0 to MaxCount - 1, matching the player count that MakeFrameConfig sets,
  // so -1 and MaxCount both throw.
  if (slot < 0 || slot >= Input::MaxCount) Simkit::ThrowArgumentOutOfRange("player", "Player slot out of range");
  return *frame.GetInput<Input>(slot);
}

Input& GetPlayerInput(Frame& frame, PlayerRef player) { return GetPlayerInput(frame, player.Slot()); }

const RuntimeConfig& GetRuntimeConfig(const Frame& frame) {
  // The cast is unchecked, so the context pointer must really point to a RuntimeConfig; only null
  // is detected.
  const auto* config = static_cast<const RuntimeConfig*>(frame.Context().RuntimeConfig);
  if (config == nullptr) Simkit::ThrowInvalidOperation("Frame has no runtime configuration");
  return *config;
}

const SimulationConfig& GetSimulationConfig(const Frame& frame) {
  return frame.GetAsset(GetRuntimeConfig(frame).SimulationConfig);
}

const ItemIdMapping* GetItemIdMapping(const Frame& frame) {
  return frame.FindAsset(GetSimulationConfig(frame).ItemIdMapping);
}

EntityRef FindPlayerCharacter(Frame& frame, PlayerRef player) {
  EntityRef playerEntity{};
  if (!PlayerSystem::FindPlayerEntity(frame, player, playerEntity)) return EntityRef::None;
  return frame.Get<Player>(playerEntity).ControlledCharacter;
}

// Returns 0 for an entity without a Team, which looks the same as team 0; use TryGetTeamId where
// that matters.
std::int32_t GetTeamId(Frame& frame, EntityRef entity) {
  std::int32_t team = 0;
  TryGetTeamId(frame, entity, team);
  return team;
}

bool TryGetTeamId(Frame& frame, EntityRef entity, std::int32_t& teamId) {
  Team team{};
  const bool found = frame.TryGet<Team>(entity, team);
  teamId = found ? team.TeamId : 0;
  return found;
}

bool CheckTeamFilter(Frame& frame, TeamFlags teamFilter, EntityRef entity) {
  const std::int32_t team = GetTeamId(frame, entity);
  // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, hence the range
  // test. With filter 6 (binary 110), team 1 gives 6 >> 1 = 3, whose low bit is 1, so it passes;
  // team 0 does not.
  if (team < 0 || team > 31) return false;
  return ((static_cast<std::uint32_t>(teamFilter) >> team) & 1u) != 0;
}

EntityRef GetWeaponEntity(Frame& frame, EntityRef entity) { return frame.Get<Loadout>(entity).WeaponEntity; }
EntityRef GetUtilityEntity(Frame& frame, EntityRef entity) { return frame.Get<Loadout>(entity).UtilityEntity; }

bool TryGetWeaponEntity(Frame& frame, EntityRef entity, EntityRef& result) {
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(entity, loadout)) {
    result = EntityRef::None;
    return false;
  }
  // The stored reference is written even if its entity is gone; only the return value tells the
  // two cases apart.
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

namespace {
template <typename... Ts>
bool HasAny(Frame& frame, EntityRef entity) {
  return (frame.Has<Ts>(entity) || ...);
}

// Prefers the entity itself. Otherwise only a Vehicle with a Child component is followed, one
// level up, so a vehicle without Health resolves to its parent if that has it.
template <typename... Ts>
EntityRef FindWith(Frame& frame, EntityRef entity) {
  if (HasAny<Ts...>(frame, entity)) return entity;
  Child child{};
  if (frame.Has<Vehicle>(entity) && frame.TryGet<Child>(entity, child) && HasAny<Ts...>(frame, child.ParentEntity))
    return child.ParentEntity;
  return EntityRef::None;
}
}  // namespace

EntityRef FindEntityWithHealth(Frame& frame, EntityRef entity) { return FindWith<Health>(frame, entity); }
EntityRef FindEntityWithHealthOrBuildable(Frame& frame, EntityRef entity) {
  return FindWith<Health, Buildable>(frame, entity);
}

EntityRef GetOwningPlayer(Frame& frame, EntityRef entity) { return GetComponentOrDefault<Owner>(frame, entity).OwnerPlayer; }
EntityRef GetOwningEntity(Frame& frame, EntityRef entity) { return GetComponentOrDefault<Owner>(frame, entity).OwnerEntity; }

bool TryGetOwningPlayer(Frame& frame, EntityRef entity, EntityRef& result) {
  Owner owner{};
  const bool found = frame.TryGet<Owner>(entity, owner);
  result = owner.OwnerPlayer;
  return found;
}

bool TryGetOwningEntity(Frame& frame, EntityRef entity, EntityRef& result) {
  Owner owner{};
  const bool found = frame.TryGet<Owner>(entity, owner);
  result = owner.OwnerEntity;
  return found;
}

bool IsHumanOwnedEntity(Frame& frame, EntityRef entity) {
  const EntityRef player = GetOwningPlayer(frame, entity);
  // An owner that exists but has no PlayerLink does not count as human.
  return frame.Exists(player) && frame.Has<PlayerLink>(player);
}

// A valid override wins; otherwise the player is copied from ownerEntity's own Owner. The copy is
// made once, so later changes to that Owner do not reach this entity.
void DescendOwnership(Frame& frame, EntityRef entity, EntityRef ownerEntity, EntityRef playerOverride) {
  Owner owner{};
  owner.OwnerEntity = ownerEntity;
  owner.OwnerPlayer = playerOverride.IsValid() ? playerOverride : GetOwningPlayer(frame, ownerEntity);
  frame.Set<Owner>(entity, owner);
}

EntityRef CreateWithSourcePrototype(Frame& frame, AssetRef<EntityPrototype> prototype) {
  const EntityRef e = frame.Create(prototype);
  frame.Set<SourceEntityPrototype>(e, SourceEntityPrototype{prototype});
  return e;
}

bool TryGetSourcePrototype(Frame& frame, EntityRef entity, AssetRef<EntityPrototype>& prototype) {
  SourceEntityPrototype source{};
  const bool found = frame.TryGet<SourceEntityPrototype>(entity, source);
  prototype = source.Prototype;
  return found;
}

void ThrowInvalidEntityPrototype(std::uint64_t id) {
  Simkit::ThrowInvalidOperation("Invalid EntityPrototype " + std::to_string(id));
}

void ThrowNoSourcePrototype(EntityRef entity) {
  Simkit::ThrowInvalidOperation("Entity " + entity.ToString() + " doesn't have SourceEntityPrototype component");
}

void SetSpawnTimestamp(Frame& frame, EntityRef entity) {
  frame.Set<SpawnTimeStamp>(entity, SpawnTimeStamp{frame.Number()});
}

std::int32_t GetLifetimeFrames(Frame& frame, EntityRef entity) {
  SpawnTimeStamp stamp{};
  // A missing stamp yields the largest possible age, so the entity passes for very old. Otherwise
  // a spawn on frame 100 seen on frame 130 gives 30.
  if (!frame.TryGet<SpawnTimeStamp>(entity, stamp)) return INT32_MAX;
  return frame.Number() - stamp.SpawnFrameNumber;
}

bool IsEnabled(Frame& frame, EntityRef entity) { return frame.Has<Enabled>(entity); }

bool IsEnabled(Frame& frame, EntityRef entity, std::int32_t& enabledFrameNumber) {
  Enabled enabled{};
  const bool found = frame.TryGet<Enabled>(entity, enabled);
  // INT32_MAX marks an entity that is not enabled and must not be used as a real frame number.
  enabledFrameNumber = found ? enabled.EnabledFrameNumber : INT32_MAX;
  return found;
}

std::uint64_t LoadoutHelper::GetConfigAssetId(Frame& frame, EntityRef entity) {
  Weapon weapon{};
  // An entity without a Weapon yields 0 instead of an error.
  return frame.TryGet<Weapon>(entity, weapon) ? weapon.WeaponConfig.Id : 0;
}

}  // namespace ZibbleRaiders::Simulation
