#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class WeaponPrototype;

struct WeaponExtensions {
  // Time in the weapon's current state: whole frames times the time step.
  static FP GetStateElapsedTime(const Weapon& weapon, const Frame& frame) {
    return frame.DeltaTime() * (frame.Number() - weapon.CurrentStateStartFrame);
  }
};

// Decides when each weapon activates: on press, while held, on release or periodically. The
// queries are read by the HUD, the character's animation and the bots on predicted frames and
// change nothing.
class WeaponActivationSystem : public Simkit::SystemPerFrame {
 public:
  WeaponActivationSystem() : Simkit::SystemPerFrame("WeaponActivationSystem") {}
  void Update(Frame& frame) override;

  // Elapsed time while the entity's weapon aims, else 0.
  static FP GetAimingTime(Frame& frame, EntityRef entity);
  // The minimum aim time of an on-release or on-hold weapon, else 0.
  static FP GetAimDuration(Frame& frame, EntityRef entity);
  // Nothing blocks it, its owner may use it in this state, and the other loadout slot is idle.
  static bool IsActivationAllowed(Frame& frame, EntityRef item, const Weapon& weapon,
                                  const WeaponPrototype* prototype, bool checkLoadout);
  // Owners without a Character (turrets, deployed devices) always pass.
  static bool CheckCharacterState(Frame& frame, EntityRef weaponEntity, EntityRef owner,
                                  const WeaponPrototype* prototype);
  static bool IsLoadoutItemActive(Frame& frame, EntityRef item);
  // The owner's current target passes the item's aim test.
  static bool ValidateTarget(Frame& frame, EntityRef weaponEntity, bool isCurrentTarget);
  static void ChangeState(Frame& frame, EntityRef entity, Weapon& weapon, WeaponState next);
};

}  // namespace ZibbleRaiders::Simulation
