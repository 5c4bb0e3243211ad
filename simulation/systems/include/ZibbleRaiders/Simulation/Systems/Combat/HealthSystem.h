#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The one place that changes health: damage and healing.
class HealthSystem : public Simkit::SystemSignalsOnly,
                     public ISignalAddHealth,
                     public ISignalDealDamage,
                     public Simkit::ISignalOnComponentAdded<Health> {
 public:
  HealthSystem() : Simkit::SystemSignalsOnly("HealthSystem") {}
  void AddHealth(Frame& frame, EntityRef target, EntityRef source, std::int32_t healAmount) override;
  void DealDamage(Frame& frame, DamageInfo& damageInfo) override;
  void OnAdded(Frame& frame, EntityRef entity, Health* component) override;

  // The unguarded second half of the damage road, for outright kills.
  static void DealDamageRaw(Frame& frame, DamageInfo& damageInfo);
};

}  // namespace ZibbleRaiders::Simulation
