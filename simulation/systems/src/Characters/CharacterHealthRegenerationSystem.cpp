/*
 * Heals a character by a share of its maximum health at a set pace, once it has gone undamaged for
 * the configured delay.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHealthRegenerationSystem.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

void CharacterHealthRegenerationSystem::Update(Frame& frame, EntityRef entity, Character* character,
                                               Health* health) {
  GameModeComponent* mode = nullptr;
  if (!frame.TryGetSingleton(mode)) return;
  const GameModeConfig* config = frame.FindAsset(mode->GameModeConfig);
  // A delay of zero switches regeneration off; it does not mean healing at once.
  if (config == nullptr || config->HealthRegenerationDelay == FP::Zero ||
      character->State == CharacterState::Downed || health->Amount >= health->MaxAmount)
    return;
  const FP dt = frame.DeltaTime();
  const FP now = dt * frame.Number();
  const FP sinceDamage = now - dt * health->LastDamagedFrame;
  const FP sinceTick = now - dt * health->LastHealthRegeneratedFrame;
  if (sinceDamage < config->HealthRegenerationDelay || sinceTick < config->HealthRegenerationUpdateTime)
    return;
  // 0.01 as the fixed-point constant 655/65536.
  const std::int32_t amount = FPMath::RoundToInt(FP::FromInt(health->MaxAmount) *
                                                 config->HealthRegenerationPercent * FP::FromRaw(655));
  // Stamped even when the amount rounds to 0, so the next try waits a full interval. With a
  // maximum of 100 and 5 percent, 100 * 5 * 655/65536 is 4.998, which rounds to 5.
  health->LastHealthRegeneratedFrame = frame.Number();
  if (amount >= 1) frame.Signal(&ISignalAddHealth::AddHealth, entity, entity, amount);
}

}  // namespace ZibbleRaiders::Simulation
