/*
 * Turns the prototypes named in a Loadout into item entities and feeds those items with their
 * player's input. OnAdded creates the items and stores their references, OnRemoved destroys them,
 * so their lifetime follows the component. In between, Update copies buttons, cancel state, owner
 * and team from the player to the items.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/LoadoutSystem.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

namespace ZibbleRaiders::Simulation {

void LoadoutSystem::OnAdded(Frame& frame, EntityRef entity, Loadout* component) {
  // Copied before the first item is created, because creation can move components and leave the
  // passed pointer stale. For the same reason the Loadout is looked up again before the new
  // references are stored.
  const AssetRef<EntityPrototype> weapon = component->WeaponEntityPrototype;
  const EntityRef utilityEntity = TryCreateLoadoutItem(frame, entity, component->UtilityEntityPrototype);
  const EntityRef weaponEntity = TryCreateLoadoutItem(frame, entity, weapon);
  Loadout* loadout = nullptr;
  if (!frame.TryGetPointer(entity, loadout)) return;
  loadout->UtilityEntity = utilityEntity;
  loadout->WeaponEntity = weaponEntity;
}

void LoadoutSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Loadout* component) {
  if (frame.Exists(component->WeaponEntity)) frame.Destroy(component->WeaponEntity);
  if (frame.Exists(component->UtilityEntity)) frame.Destroy(component->UtilityEntity);
}

EntityRef LoadoutSystem::TryCreateLoadoutItem(Frame& frame, EntityRef ownerEntity,
                                              AssetRef<EntityPrototype> prototype) {
  // A prototype that cannot be found leaves the slot at None, which the other methods here
  // tolerate.
  if (frame.FindAsset(prototype) == nullptr) return EntityRef::None;
  const EntityRef item = CreateWithSourcePrototype(frame, prototype);
  DescendOwnership(frame, item, ownerEntity);
  frame.Add<LoadoutItem>(item);
  return item;
}

void LoadoutSystem::Update(Frame& frame) {
  for (auto [entity, loadout] : frame.Filter<Loadout>()) UpdateLoadout(frame, entity, *loadout);
}

void LoadoutSystem::UpdateLoadout(Frame& frame, EntityRef entity, Loadout& loadout) {
  const EntityRef player = GetOwningPlayer(frame, entity);
  Input* readable = nullptr;
  // Without readable input this default is used for the buttons, while the previous
  // TargetReference stays as it was.
  Input input{};
  if (InputHelper::TryGetInputPtr(frame, player, readable)) {
    input = *readable;
    frame.Set<TargetReference>(entity,
                               TargetReference{AimTargetSystem::FindAimTarget(frame, input.AimTargetId)});
  }
  const std::int32_t team = GetTeamId(frame, player);
  const std::pair<EntityRef, Button> items[] = {{loadout.WeaponEntity, input.Shoot},
                                                {loadout.UtilityEntity, input.Utility}};
  for (const auto& [item, button] : items) {
    LoadoutItem* loadoutItem = nullptr;
    Owner* owner = nullptr;
    if (!frame.TryGetPointer(item, loadoutItem) || !frame.TryGetPointer(item, owner)) continue;
    loadoutItem->btn = button;
    loadoutItem->Cancel = input.Cancel.IsDown();
    // Owner and team are rewritten on each update, so items follow a player who changes team. The
    // Team write comes last because it may add a component, after which the two item pointers
    // should not be used.
    owner->OwnerPlayer = player;
    frame.Set<Team>(item, Team{team});
  }
}

EntityRef LoadoutSystem::GetActiveItem(Frame& frame, EntityRef entity) {
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(entity, loadout)) return EntityRef::None;
  // The utility item takes precedence while it is active; otherwise the weapon is returned, which
  // can be None.
  return WeaponActivationSystem::IsLoadoutItemActive(frame, loadout.UtilityEntity) ? loadout.UtilityEntity
                                                                                   : loadout.WeaponEntity;
}

}  // namespace ZibbleRaiders::Simulation
