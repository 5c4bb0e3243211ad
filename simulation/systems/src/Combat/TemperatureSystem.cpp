/*
 * Burns entities whose temperature has reached the combustion point and lets every temperature
 * drift back to ambient. Burn damage builds up as a fraction per frame and is dealt through the
 * damage signal in whole portions, credited to the player stored in the component.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void TemperatureSystem::Update(Frame& frame) {
  const TemperatureConfig& config = GetSimulationConfig(frame).Temperature;
  const FP dt = frame.DeltaTime();
  for (auto [entity, temperature] : frame.Filter<Temperature>()) {
    if (IsBurning(frame, *temperature)) {
      temperature->AccumulatedDamage = temperature->AccumulatedDamage + config.BurningDamagePerSecond * dt;
      if (temperature->AccumulatedDamage >= FP::FromInt(config.BurningDamageThreshold)) {
        // The remainder carries over. With a threshold of 5 and 3 damage per frame, the second
        // frame reaches 6, deals 5 and keeps 1. The subtraction comes before the signal because
        // the component may be gone afterwards.
        temperature->AccumulatedDamage =
            temperature->AccumulatedDamage - FP::FromInt(config.BurningDamageThreshold);
        const EntityRef player = temperature->DamageSourcePlayer;
        DamageInfo info =
            DamageInfo::Create(frame, entity, entity, player, GetTeamId(frame, player),
                               config.BurningDamageThreshold, DamageType::BurnStatusEffect, 0, false);
        frame.Signal(&ISignalDealDamage::DealDamage, info);
      }
    }
    // Damage handlers can destroy the entity, so the component is fetched again instead of using
    // the loop's pointer.
    Temperature* current = nullptr;
    if (frame.TryGetPointer<Temperature>(entity, current) && current->Value != config.AmbientTemperature)
      current->Value =
          FPMath::MoveTowards(current->Value, config.AmbientTemperature, config.AmbientHeatTransferRate * dt);
  }
}

// Starting at ambient means a new component has nothing to cool or warm.
void TemperatureSystem::OnAdded(Frame& frame, EntityRef /*entity*/, Temperature* component) {
  component->Value = GetSimulationConfig(frame).Temperature.AmbientTemperature;
}

bool TemperatureSystem::IsBurning(Frame& frame, const Temperature& temperature) {
  return temperature.Value >= GetSimulationConfig(frame).Temperature.CombustionTemperature;
}

// Clearing the source keeps a later fire from being credited to the earlier player.
void TemperatureSystem::ResetTemperature(Frame& frame, Temperature& temperature) {
  temperature.Value = GetSimulationConfig(frame).Temperature.AmbientTemperature;
  temperature.DamageSourcePlayer = EntityRef::None;
}

}  // namespace ZibbleRaiders::Simulation
