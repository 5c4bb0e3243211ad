#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void RevitalizeSystem::Update(Frame& frame, EntityRef entity, RevitalizeTarget* component, TargetReference* target) {
  if (!frame.Exists(target->TargetEntity)) return;
  component->Timer += frame.DeltaTime();
  if (component->Timer < component->Interval) return;
  component->Timer -= component->Interval;
  RevitalizeHealth(frame, entity, GetOwningPlayer(frame, entity), target->TargetEntity,
                   component->HealthAmountToRevitalize, component->RevitalizeType);
}

void RevitalizeSystem::RevitalizeHealth(Frame& frame, EntityRef entity, EntityRef player, EntityRef targetEntity,
                                        std::int32_t healthAmountToRevitalize, RevitalizeType type) {
  const Health* health = frame.Find<Health>(targetEntity);
  if (health == nullptr) return;
  if (Temperature* temperature = frame.Find<Temperature>(entity)) TemperatureSystem::ResetTemperature(frame, *temperature);
  const std::int32_t missing = health->MaxAmount - health->Amount;
  if (missing <= 0) return;
  const std::int32_t amount = missing < healthAmountToRevitalize ? missing : healthAmountToRevitalize;
  frame.Signal(&ISignalAddHealth::AddHealth, targetEntity, entity, amount);
  if (type == RevitalizeType::Healing || (type == RevitalizeType::Repair && GetTeamId(frame, targetEntity) != 0))
    ScoreSystem::AddPlayerScore(frame, player, ToScoreType(type), amount);
  if (Despawner* despawner = frame.Find<Despawner>(targetEntity)) despawner->ResetTimer();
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
