#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The one place that changes health: every source of harm raises DealDamage, every heal
// AddHealth, and only this system applies them.
class HealthSystem : public Simkit::SystemSignalsOnly,
                     public ISignalAddHealth,
                     public ISignalDealDamage,
                     public Simkit::ISignalOnComponentAdded<Health> {
 public:
  HealthSystem() : Simkit::SystemSignalsOnly("HealthSystem") {}
  void AddHealth(Frame& frame, EntityRef target, EntityRef source, std::int32_t healAmount) override;
  // Reduction, invulnerability and the human damage multiplier, then DealDamageRaw.
  void DealDamage(Frame& frame, DamageInfo& damageInfo) override;
  void OnAdded(Frame& frame, EntityRef entity, Health* component) override;

  // The unguarded second half: clamps to the remaining health, credits score and kill assists,
  // raises death. Destroy timers and drones kill outright with it.
  static void DealDamageRaw(Frame& frame, DamageInfo& damageInfo);
  // Damage to a construction site lowers its progress.
  static void DamageBuildable(Frame& frame, EntityRef target, EntityRef sourcePlayer,
                              std::int32_t damageAmount);
  // Alive and Damaged of the entity's aim target follow its health.
  static void UpdateAimTargetFlags(Frame& frame, EntityRef entity, const Health& health);
};

}  // namespace ZibbleRaiders::Simulation
