/*
 * Restores health to a target at fixed intervals. Update keeps the timer and RevitalizeHealth does
 * one portion: it limits the amount to what is missing, sends the health signal and gives the
 * player score for the same amount.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void RevitalizeSystem::Update(Frame& frame, EntityRef entity, RevitalizeTarget* component,
                              TargetReference* target) {
  // The timer stands still while there is no target.
  if (!frame.Exists(target->TargetEntity)) return;
  component->Timer += frame.DeltaTime();
  if (component->Timer < component->Interval) return;
  // Subtracting the interval keeps the overshoot: with an interval of 0.5, a timer of 0.52 goes on
  // from 0.02, so the average rate holds.
  component->Timer -= component->Interval;
  RevitalizeHealth(frame, entity, GetOwningPlayer(frame, entity), target->TargetEntity,
                   component->HealthAmountToRevitalize, component->RevitalizeType);
}

void RevitalizeSystem::RevitalizeHealth(Frame& frame, EntityRef entity, EntityRef player,
                                        EntityRef targetEntity, std::int32_t healthAmountToRevitalize,
                                        RevitalizeType type) {
  Health health{};
  if (!frame.TryGet<Health>(targetEntity, health)) return;
  Temperature* temperature = nullptr;
  if (frame.TryGetPointer<Temperature>(entity, temperature))
    TemperatureSystem::ResetTemperature(frame, *temperature);
  // Computed in 64 bits so that the subtraction cannot overflow.
  const std::int64_t missing = static_cast<std::int64_t>(health.MaxAmount) - health.Amount;
  if (missing <= 0 || healthAmountToRevitalize <= 0) return;
  // At 95 of 100 health, a portion of 20 becomes 5, and the score is 5 too.
  const auto amount =
      static_cast<std::int32_t>(missing < healthAmountToRevitalize ? missing : healthAmountToRevitalize);
  frame.Signal(&ISignalAddHealth::AddHealth, targetEntity, entity, amount);
  // Repairing a target of team 0 restores health but earns no score.
  if (type == RevitalizeType::Healing || GetTeamId(frame, targetEntity) != 0)
    ScoreSystem::AddPlayerScore(frame, player, ToScoreType(type), amount);
  Despawner* despawner = nullptr;
  // A target being restored has its despawn countdown started afresh.
  if (frame.TryGetPointer<Despawner>(targetEntity, despawner)) despawner->ResetTimer();
}

ScoreType RevitalizeSystem::ToScoreType(RevitalizeType type) {
  switch (type) {
    case RevitalizeType::Repair:
      return ScoreType::Repair;
    case RevitalizeType::Healing:
      return ScoreType::Healing;
  }
  Simkit::ThrowArgumentOutOfRange("type", "Unknown revitalize type");
}

}  // namespace ZibbleRaiders::Simulation
