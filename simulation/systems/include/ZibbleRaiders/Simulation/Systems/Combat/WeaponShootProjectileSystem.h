#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Shoots the projectiles of an activated weapon: once per activation without a fire rate, in
// bursts at the fire rate with one.
class WeaponShootProjectileSystem : public Simkit::SystemPerFrame, public ISignalWeaponActivated {
 public:
  WeaponShootProjectileSystem() : Simkit::SystemPerFrame("WeaponShootProjectileSystem") {}
  void Update(Frame& frame) override;
  void WeaponActivated(Frame& frame, EntityRef weaponEntity) override;
};

}  // namespace ZibbleRaiders::Simulation
