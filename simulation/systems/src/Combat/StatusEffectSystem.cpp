/*
 * Applies, updates and removes the status effects kept in a list on each affected entity. A config
 * asset gives the effect's kind, the kind selects a shared behaviour object, and StatusEffect does
 * the stacking and removal with that behaviour. Effects arrive through AddStatusEffect, also when
 * an activated weapon carries ApplyStatusEffect, and end when the behaviour's update returns false
 * or RemoveStatusEffect is called.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/StatusEffectSystem.h>

#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/StatusEffects/StatusEffectBehaviours.h>

namespace ZibbleRaiders::Simulation {

// Gives null for a type without a behaviour, which the callers check. The objects are shared by
// all entities and frames, so data of a single effect has to live in StatusEffectInfo.
IStatusEffectBehaviour* StatusEffectSystem::Behaviour(StatusEffectType type) {
  // One stateless behaviour per kind, in the order burn, turbo boost, shield.
  static BurnStatusEffectBehaviour burn;
  static TurboBoostStatusEffectBehaviour turboBoost;
  static ShieldStatusEffectBehaviour shield;
  static IStatusEffectBehaviour* const behaviours[] = {&burn, &turboBoost, &shield};
  for (IStatusEffectBehaviour* b : behaviours)
    if (b->Type() == type) return b;
  return nullptr;
}

void StatusEffectSystem::AddStatusEffect(Frame& frame, EntityRef target, EntityRef sourceEntity,
                                         EntityRef sourcePlayer, std::int32_t sourceTeamId,
                                         AssetRef<StatusEffectConfig> config) {
  const StatusEffectConfig* asset = frame.FindAsset(config);
  if (asset == nullptr || !frame.Exists(target)) return;
  IStatusEffectBehaviour* behaviour = Behaviour(asset->Type());
  if (behaviour == nullptr) return;
  StatusEffectInfo info{};
  info.SourceTeamId = sourceTeamId;
  // Type is copied out of the asset so that Update can pick the behaviour without looking up the
  // config.
  info.Type = asset->Type();
  info.Config = config;
  info.SourceEntity = sourceEntity;
  info.SourcePlayer = sourcePlayer;
  StatusEffect::AddOrStack(frame, target, info, *behaviour);
}

void StatusEffectSystem::RemoveStatusEffect(Frame& frame, EntityRef target,
                                            AssetRef<StatusEffectConfig> config) {
  const StatusEffectConfig* asset = frame.FindAsset(config);
  if (asset == nullptr) return;
  if (IStatusEffectBehaviour* behaviour = Behaviour(asset->Type()))
    StatusEffect::Remove(frame, target, config, *behaviour);
}

// Last entry first; a burn can kill the entity on the way, and handlers may change the list, so
// it is found again at every step.
void StatusEffectSystem::Update(Frame& frame, EntityRef entity, StatusEffect* component) {
  FrameList<StatusEffectInfo> infos;
  if (!frame.TryResolveList(component->Infos, infos)) return;
  for (std::int32_t i = infos.Count() - 1; i >= 0; --i) {
    StatusEffect* effect = nullptr;
    if (!frame.TryGetPointer<StatusEffect>(entity, effect) || !frame.TryResolveList(effect->Infos, infos))
      return;
    // If three entries shrink to one while index 2 is updated, index 1 is skipped here and index 0
    // still runs.
    if (i >= infos.Count()) continue;
    // OnUpdated gets a copy, since a reference into the list could dangle once handlers change it.
    StatusEffectInfo info = infos[i];
    IStatusEffectBehaviour* behaviour = Behaviour(info.Type);
    if (behaviour == nullptr) continue;
    const bool keep = behaviour->OnUpdated(frame, entity, info);
    if (!frame.TryGetPointer<StatusEffect>(entity, effect) || !frame.TryResolveList(effect->Infos, infos))
      return;
    // The copy goes back only if the slot still holds the same config; otherwise it would
    // overwrite another effect that moved into it.
    if (i >= infos.Count() || !(infos[i].Config == info.Config)) continue;
    infos[i] = info;
    if (!keep) StatusEffect::Remove(frame, entity, info.Config, *behaviour);
  }
}

void StatusEffectSystem::WeaponActivated(Frame& frame, EntityRef weaponEntity) {
  ApplyStatusEffect apply{};
  if (!frame.TryGet<ApplyStatusEffect>(weaponEntity, apply)) return;
  const EntityRef owner = GetOwningEntity(frame, weaponEntity);
  // The owner is both target and source: the weapon puts the effect on its own holder.
  AddStatusEffect(frame, owner, owner, GetOwningPlayer(frame, weaponEntity), GetTeamId(frame, owner),
                  apply.StatusEffectConfig);
}

void StatusEffectSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, StatusEffect* component) {
  if (component->Infos.IsValid()) frame.FreeList(component->Infos);
}

void StatusEffectSystem::OnAdded(Frame& frame, EntityRef /*entity*/, StatusEffect* component) {
  // A handle that is already valid is kept, as replacing it would lose track of the first list.
  if (!component->Infos.IsValid())
    component->Infos = frame.AllocateList<StatusEffectInfo>(StatusEffect::InitialCapacity);
}

}  // namespace ZibbleRaiders::Simulation
