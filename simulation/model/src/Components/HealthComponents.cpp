/*
 * Builds damage records and maintains an entity's list of status effects. One Create overload
 * works out the direction from two transforms and hands it to the other, which fills in the
 * record. AddOrStack and Remove find an entry by its config and ask the behaviour before a change
 * is kept. The behaviour may alter the frame, so the component and its list are looked up again
 * before anything is written.
 */
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>

#include "Components/ComponentTypes.h"

#include <ZibbleRaiders/Simulation/Events/Events.h>

namespace ZibbleRaiders::Simulation {

// ---- DamageInfo ----

DamageInfo DamageInfo::Create(Frame& frame, EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                              std::int32_t sourceTeamId, std::int32_t amount,
                              Simulation::DamageType damageType, std::uint64_t sourceAssetId,
                              bool ignoreDamageReduction) {
  FPVector3 direction = FPVector3::Zero;
  Transform3D targetTransform{};
  Transform3D sourceTransform{};
  // The direction points from the target to the source: a source at x = 5 and a target at x = 2
  // give (1, 0, 0). It stays zero for self-inflicted damage or when either transform is missing.
  if (target != sourceEntity && frame.TryGet<Transform3D>(target, targetTransform) &&
      frame.TryGet<Transform3D>(sourceEntity, sourceTransform))
    direction = (sourceTransform.Position - targetTransform.Position).Normalized();
  return Create(target, sourceEntity, sourcePlayer, sourceTeamId, amount, damageType, sourceAssetId,
                ignoreDamageReduction, direction);
}

DamageInfo DamageInfo::Create(EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                              std::int32_t sourceTeamId, std::int32_t amount,
                              Simulation::DamageType damageType, std::uint64_t sourceAssetId,
                              bool ignoreDamageReduction, const FPVector3& sourceDirection) {
  DamageInfo info{};
  info.DamageType = damageType;
  info.Amount = amount;
  // Both amounts start out equal, as no reduction is applied at this point.
  info.RawAmount = amount;
  info.SourceTeamId = sourceTeamId;
  info.IgnoreDamageReduction = ignoreDamageReduction;
  info.SourceAssetId = sourceAssetId;
  info.SourceEntity = sourceEntity;
  info.SourcePlayer = sourcePlayer;
  info.TargetEntity = target;
  info.SourceDirection = sourceDirection;
  return info;
}

// ---- StatusEffect ----

void StatusEffect::AddOrStack(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                              IStatusEffectBehaviour& behaviour) {
  // The component and its list are created on first use, and the pointer is taken only after Add,
  // when there is something to point at.
  if (!frame.Has<StatusEffect>(target)) frame.Add<StatusEffect>(target);
  StatusEffect* effect = frame.GetPointer<StatusEffect>(target);
  if (!effect->Infos.IsValid()) effect->Infos = frame.AllocateList<StatusEffectInfo>(InitialCapacity);
  FrameList<StatusEffectInfo> infos = frame.ResolveList(effect->Infos);
  for (std::int32_t i = 0; i < infos.Count(); ++i) {
    if (!(infos[i].Config == newInfo.Config)) continue;
    // The change is kept only when the behaviour says so; the list is found again, since the
    // behaviour may have changed the frame.
    StatusEffectInfo current = infos[i];
    // The behaviour gets a copy, so returning false leaves the stored entry as it was. The
    // conditions run left to right: the index is compared with the list as it is after the call,
    // which may be shorter.
    if (behaviour.OnStacked(frame, target, newInfo, current) &&
        frame.TryGetPointer<StatusEffect>(target, effect) && frame.TryResolveList(effect->Infos, infos) &&
        i < infos.Count())
      infos[i] = current;
    return;
  }
  StatusEffectInfo added = newInfo;
  if (!behaviour.OnAdded(frame, target, added)) {
    // A refused first effect takes the component off again, so that no empty one is left behind.
    if (infos.Count() == 0) frame.Remove<StatusEffect>(target);
    return;
  }
  // What is stored is the copy that OnAdded was given, not newInfo, so changes the behaviour made
  // to it are kept. The event follows once the entry is in the list.
  frame.ResolveList(frame.GetPointer<StatusEffect>(target)->Infos).Add(added);
  frame.Events().Raise<EventStatusEffectAdded>(target, added.Config);
}

void StatusEffect::Remove(Frame& frame, EntityRef target, AssetRef<StatusEffectConfig> config,
                          IStatusEffectBehaviour& behaviour) {
  StatusEffect* effect = nullptr;
  FrameList<StatusEffectInfo> infos;
  if (!frame.TryGetPointer<StatusEffect>(target, effect) || !frame.TryResolveList(effect->Infos, infos))
    return;
  for (std::int32_t i = 0; i < infos.Count(); ++i) {
    if (!(infos[i].Config == config)) continue;
    const StatusEffectInfo info = infos[i];
    // Returning false vetoes the removal: the entry stays and no event is raised.
    if (!behaviour.OnRemoved(frame, target, info)) return;
    // The entry may have gone during the call, so the index is checked against the fresh list
    // before RemoveAt uses it.
    if (!frame.TryGetPointer<StatusEffect>(target, effect) || !frame.TryResolveList(effect->Infos, infos) ||
        i >= infos.Count())
      return;
    infos.RemoveAt(i);
    frame.Events().Raise<EventStatusEffectRemoved>(target, config);
    break;
  }
  // This is also reached when no entry matched, so a component whose list was already empty is
  // removed as well.
  if (infos.Count() == 0) frame.Remove<StatusEffect>(target);
}

std::span<const ComponentType> HealthComponentTypes() {
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(ApplyStatusEffect),
      ZR_COMPONENT_TYPE(Buildable),
      ZR_COMPONENT_TYPE(CollisionDamage),
      ZR_COMPONENT_TYPE(DamageAssetReference),
      ZR_COMPONENT_TYPE(DamageReduction),
      ZR_COMPONENT_TYPE(DamageTarget),
      ZR_COMPONENT_TYPE(Drone),
      ZR_COMPONENT_TYPE(Health),
      ZR_COMPONENT_TYPE(RepairTarget),
      ZR_COMPONENT_TYPE(RevitalizeTarget),
      ZR_COMPONENT_TYPE(ReviveTarget),
      ZR_COMPONENT_TYPE(StatusEffect),
      ZR_COMPONENT_TYPE(Temperature),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
