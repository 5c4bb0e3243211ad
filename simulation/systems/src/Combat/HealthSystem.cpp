/*
 * Takes damage signals through to lost health, death and score, and also heals. A hit is first
 * reduced, then sent to a buildable if the target has no health, or else checked for
 * invulnerability, scaled for human owners and applied. Each change of health also refreshes the
 * flags on the entity's aim target, so that targeting sees whether it is alive or damaged.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

namespace ZibbleRaiders::Simulation {

void HealthSystem::DealDamage(Frame& frame, DamageInfo& info) {
  // Runs first, because a hit reduced below 1 must end before it reaches buildables or the
  // multiplier for human owners.
  if (!info.IgnoreDamageReduction) DamageReductionSystem::ApplyModifiers(frame, info);
  if (info.Amount < 1) return;
  if (!frame.Has<Health>(info.TargetEntity)) {
    DamageBuildable(frame, info.TargetEntity, info.SourcePlayer, info.Amount);
    return;
  }
  // Ignoring reduction also ignores invulnerability.
  if (!info.IgnoreDamageReduction && IsInvulnerable(frame, info.TargetEntity)) return;
  if (IsHumanOwnedEntity(frame, info.TargetEntity))
    info.Amount = SaturatingMath::CeilMul(GetRuntimeConfig(frame).PlayerDamageTakenMultiplier, info.Amount);
  DealDamageRaw(frame, info);
}

// Skips reduction, invulnerability and the multiplier. A target already at 0 is turned away, so an
// entity kept by ManualDestroy cannot die twice.
void HealthSystem::DealDamageRaw(Frame& frame, DamageInfo& info) {
  Health* health = nullptr;
  if (!frame.TryGetPointer<Health>(info.TargetEntity, health) || health->Amount <= 0) return;
  // Never more than what is left, never below nothing: a hit cannot heal.
  info.Amount = info.Amount < 0 ? 0 : (info.Amount > health->Amount ? health->Amount : info.Amount);
  frame.Events().Raise<EventDamageDealt>(info);
  const std::int32_t targetTeam = GetTeamId(frame, info.TargetEntity);
  // Credit needs a target on a team other than the source's, and a valid player. The score uses
  // the capped amount: a hit of 50 on 30 health scores 30.
  if (targetTeam != 0 && targetTeam != info.SourceTeamId && info.SourcePlayer.IsValid()) {
    KillAssistSystem::TagTarget(frame, info.TargetEntity, info.SourcePlayer);
    ScoreSystem::AddPlayerScore(frame, info.SourcePlayer, ScoreType::Damage, info.Amount);
  }
  // Score handlers may have added components; the record is read afresh.
  health = frame.GetPointer<Health>(info.TargetEntity);
  health->Amount -= info.Amount;
  // A copy, since ManualDestroy is read after the signal, whose handlers may remove the record.
  const Health after = *health;
  UpdateAimTargetFlags(frame, info.TargetEntity, after);
  if (after.Amount < 1) {
    // Sent before the destroy, so handlers can still read the dead entity.
    frame.Signal(&ISignalEntityDied::EntityDied, info);
    frame.Events().Raise<EventEntityDied>(info.TargetEntity);
    if (!after.ManualDestroy) frame.Destroy(info.TargetEntity);
  } else if (info.Amount > 0) {
    frame.GetPointer<Health>(info.TargetEntity)->LastDamagedFrame = frame.Number();
  }
}

void HealthSystem::AddHealth(Frame& frame, EntityRef target, EntityRef source, std::int32_t healAmount) {
  Health* health = nullptr;
  if (healAmount <= 0 || !frame.TryGetPointer<Health>(target, health)) return;
  // Health above the maximum is left as it is, not cut down.
  if (health->Amount > health->MaxAmount) return;
  // Widened so that the difference cannot overflow. With 90 of 100 health and a heal of 25, 10 are
  // missing, and both the event and the record get 10.
  const std::int64_t missing = static_cast<std::int64_t>(health->MaxAmount) - health->Amount;
  if (missing == 0) return;
  const auto heal = static_cast<std::int32_t>(missing < healAmount ? missing : healAmount);
  frame.Events().Raise<EventAddHealth>(target, source, heal);
  health = frame.GetPointer<Health>(target);
  health->Amount += heal;
  UpdateAimTargetFlags(frame, target, *health);
}

void HealthSystem::DamageBuildable(Frame& frame, EntityRef target, EntityRef sourcePlayer,
                                   std::int32_t damageAmount) {
  Buildable* buildable = nullptr;
  if (!frame.TryGetPointer<Buildable>(target, buildable)) return;
  std::int32_t removed = damageAmount;
  // The damage goes in through removed, and the progress really taken comes back in it; the event
  // and the score use that figure.
  BuildSystem::RemoveProgress(frame, target, *buildable, removed);
  if (removed == 0) return;
  frame.Events().Raise<EventBuildableProgressChanged>(target, sourcePlayer, -removed);
  if (GetTeamId(frame, target) != 0)
    ScoreSystem::AddPlayerScore(frame, sourcePlayer, ScoreType::Damage, removed);
}

// Must follow each write to Amount, or the flags keep describing the old health.
void HealthSystem::UpdateAimTargetFlags(Frame& frame, EntityRef entity, const Health& health) {
  AimTarget* aimTarget = nullptr;
  if (!frame.TryGetPointer<AimTarget>(entity, aimTarget)) return;
  aimTarget->SetAimTargetFlag(TargetingFlags::Alive, health.Amount > 0);
  aimTarget->SetAimTargetFlag(TargetingFlags::Damaged, health.Amount < health.MaxAmount);
}

void HealthSystem::OnAdded(Frame& frame, EntityRef entity, Health* component) {
  UpdateAimTargetFlags(frame, entity, *component);
}

}  // namespace ZibbleRaiders::Simulation
