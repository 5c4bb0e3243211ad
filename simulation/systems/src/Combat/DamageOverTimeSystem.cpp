/*
 * Ticks damage from an entity onto the target it refers to: a timer gathers frame time, and each
 * full interval sends one damage signal if the team rule allows it. An entity whose target is gone
 * is destroyed.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageOverTimeSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>

namespace ZibbleRaiders::Simulation {

void DamageOverTimeSystem::Update(Frame& frame) {
  for (auto [entity, damage, reference] : frame.Filter<DamageTarget, TargetReference>()) {
    const EntityRef target = reference->TargetEntity;
    if (!frame.Exists(target)) {
      frame.Destroy(entity);
      continue;
    }
    damage->Timer += frame.DeltaTime();
    if (damage->Timer < damage->Interval) continue;
    // Subtracting keeps the remainder: with an interval of 0.5 and a timer at 0.52, 0.02 counts
    // towards the next hit.
    damage->Timer -= damage->Interval;
    // The interval is read again after the signal, when the component may be gone, hence the copy.
    const DamageTarget source = *damage;
    const std::int32_t team = GetTeamId(frame, entity);
    if (GameModeHelper::ValidateTargetTeam(team, GetTeamId(frame, target), source.Targets)) {
      DamageAssetReference asset{};
      frame.TryGet<DamageAssetReference>(entity, asset);
      DamageInfo info =
          DamageInfo::Create(frame, target, entity, GetOwningPlayer(frame, entity), team, source.DamageAmount,
                             DamageType::BurnStatusEffect, asset.Id, false);
      frame.Signal(&ISignalDealDamage::DealDamage, info);
    }
    // A one-shot hit.
    if (source.Interval == FP::Zero && frame.Has<DamageTarget>(entity)) frame.Remove<DamageTarget>(entity);
  }
}

}  // namespace ZibbleRaiders::Simulation
