/*
 * Handles a WeaponSpawnEntity in a filtered update while it exists and through a signal when it is
 * removed. Unlike WeaponShootProjectileSystem it does not subscribe to the weapon-activated
 * signal, so the update has to notice an activation.
 */
#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Weapons that deploy an entity when they activate.
class WeaponSpawnEntitySystem : public Simkit::SystemFiltered<WeaponSpawnEntity>,
                                public Simkit::ISignalOnComponentRemoved<WeaponSpawnEntity> {
 public:
  WeaponSpawnEntitySystem() : Simkit::SystemFiltered<WeaponSpawnEntity>("WeaponSpawnEntitySystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponSpawnEntity* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, WeaponSpawnEntity* component) override;
};

}  // namespace ZibbleRaiders::Simulation
