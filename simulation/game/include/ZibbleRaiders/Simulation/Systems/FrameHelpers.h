#pragma once
// The game's globals in the frame and the entity, ownership, team and prototype queries the
// systems share. Queries answer none or 0 rather than failing unless noted.

#include <climits>
#include <string>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>

namespace ZibbleRaiders::Simulation {

class ItemIdMapping;
class SimulationConfig;
struct RuntimeConfig;

// The game's part of the frame globals (the kit keeps number, time step, random state and the
// input slots itself).
struct FrameGlobals {
  // Last aim-target id handed out.
  std::uint16_t AimTargetIdCounter = 0;
  std::uint16_t Padding = 0;
  // Static-collider index to the entity that references that collider.
  DictionaryHandle<std::int32_t, EntityRef> StaticColliderEntities{};
};

// The frame layout of a match: the game's globals, one Input per player slot.
Simkit::FrameConfig MakeFrameConfig();

inline FrameGlobals& Globals(Frame& frame) { return frame.Globals<FrameGlobals>(); }

// The record of a player slot; a slot outside 0..19 is an argument-out-of-range error "player".
Input& GetPlayerInput(Frame& frame, PlayerRef player);
Input& GetPlayerInput(Frame& frame, std::int32_t slot);

// The match configuration the session started with; an error without one.
const RuntimeConfig& GetRuntimeConfig(const Frame& frame);
const Simulation::SimulationConfig& GetSimulationConfig(const Frame& frame);
// The item-id mapping named by the simulation settings, or null.
const Simulation::ItemIdMapping* GetItemIdMapping(const Frame& frame);

EntityRef FindPlayerCharacter(Frame& frame, PlayerRef player);

std::int32_t GetTeamId(Frame& frame, EntityRef entity);
bool TryGetTeamId(Frame& frame, EntityRef entity, std::int32_t& teamId);
bool CheckTeamFilter(Frame& frame, TeamFlags teamFilter, EntityRef entity);

// The entity must have a Loadout.
EntityRef GetWeaponEntity(Frame& frame, EntityRef entity);
EntityRef GetUtilityEntity(Frame& frame, EntityRef entity);
// False without a Loadout; otherwise whether the stored entity still exists.
bool TryGetWeaponEntity(Frame& frame, EntityRef entity, EntityRef& result);
bool TryGetUtilityEntity(Frame& frame, EntityRef entity, EntityRef& result);

// Seats pass damage to their vehicle.
EntityRef FindEntityWithHealth(Frame& frame, EntityRef entity);
EntityRef FindEntityWithHealthOrBuildable(Frame& frame, EntityRef entity);

// The highest entity on the parent chain (the entity itself included) that has T.
template <typename T>
bool FindRootComponent(Frame& frame, EntityRef entity, T*& component, EntityRef& rootEntity) {
  component = nullptr;
  rootEntity = EntityRef::None;
  EntityRef current = entity;
  // A cycle in authored parenting must not hang the tick.
  for (std::int32_t guard = 0; guard < 1024 && frame.Exists(current); ++guard) {
    T* c = nullptr;
    if (frame.TryGetPointer<T>(current, c)) {
      component = c;
      rootEntity = current;
    }
    Child* child = nullptr;
    if (!frame.TryGetPointer<Child>(current, child)) break;
    current = child->ParentEntity;
  }
  return component != nullptr;
}

EntityRef GetOwningPlayer(Frame& frame, EntityRef entity);
EntityRef GetOwningEntity(Frame& frame, EntityRef entity);
bool TryGetOwningPlayer(Frame& frame, EntityRef entity, EntityRef& result);
bool TryGetOwningEntity(Frame& frame, EntityRef entity, EntityRef& result);
bool IsHumanOwnedEntity(Frame& frame, EntityRef entity);
// Credit for damage and score flows to the player entity through this.
void DescendOwnership(Frame& frame, EntityRef entity, EntityRef ownerEntity, EntityRef playerOverride = EntityRef::None);

EntityRef CreateWithSourcePrototype(Frame& frame, AssetRef<EntityPrototype> prototype);
bool TryGetSourcePrototype(Frame& frame, EntityRef entity, AssetRef<EntityPrototype>& prototype);

[[noreturn]] void ThrowInvalidEntityPrototype(std::uint64_t id);
[[noreturn]] void ThrowNoSourcePrototype(EntityRef entity);

// The component prototype of type TPrototype inside an entity prototype.
template <typename TPrototype>
bool TryGetComponentPrototype(const Frame& frame, AssetRef<EntityPrototype> prototypeAsset, const TPrototype*& out) {
  out = nullptr;
  const EntityPrototype* prototype = frame.FindAsset(prototypeAsset);
  if (prototype == nullptr) return false;
  out = prototype->FindComponentPrototype<TPrototype>();
  return out != nullptr;
}
template <typename TPrototype>
const TPrototype& GetComponentPrototype(const Frame& frame, AssetRef<EntityPrototype> prototypeAsset) {
  const EntityPrototype* prototype = frame.FindAsset(prototypeAsset);
  if (prototype == nullptr) ThrowInvalidEntityPrototype(prototypeAsset.Id);
  const TPrototype* p = prototype->FindComponentPrototype<TPrototype>();
  if (p == nullptr) ThrowInvalidEntityPrototype(prototypeAsset.Id);
  return *p;
}
template <typename TPrototype>
const TPrototype& GetComponentPrototype(Frame& frame, EntityRef entity) {
  AssetRef<EntityPrototype> source{};
  if (!TryGetSourcePrototype(frame, entity, source)) ThrowNoSourcePrototype(entity);
  return GetComponentPrototype<TPrototype>(frame, source);
}
// The component prototype a Prototype reference names.
template <typename TPrototype>
const TPrototype& GetComponentPrototype(const Frame& frame, ComponentPrototypeRef ref) {
  const EntityPrototype* prototype = frame.FindAsset(ref.Asset);
  if (prototype == nullptr) ThrowInvalidEntityPrototype(ref.Asset.Id);
  if (ref.Index >= 0 && static_cast<std::size_t>(ref.Index) < prototype->Components.size())
    if (auto* p = dynamic_cast<const TPrototype*>(prototype->Components[static_cast<std::size_t>(ref.Index)].get()))
      return *p;
  ThrowInvalidEntityPrototype(ref.Asset.Id);
}
template <typename T>
T GetComponentOrDefault(Frame& frame, EntityRef entity) {
  T value{};
  frame.TryGet<T>(entity, value);
  return value;
}

void SetSpawnTimestamp(Frame& frame, EntityRef entity);
// INT32_MAX without a spawn time stamp.
std::int32_t GetLifetimeFrames(Frame& frame, EntityRef entity);

bool IsEnabled(Frame& frame, EntityRef entity);
// INT32_MAX as the frame number while disabled.
bool IsEnabled(Frame& frame, EntityRef entity, std::int32_t& enabledFrameNumber);

// The asset id of the entity's weapon config, or 0 without a Weapon.
struct LoadoutHelper {
  static std::uint64_t GetConfigAssetId(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
