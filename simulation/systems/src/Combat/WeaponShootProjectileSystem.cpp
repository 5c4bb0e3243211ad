/*
 * Fires projectiles from weapons in two ways. A weapon without WeaponFirerate shoots once per
 * activation, through WeaponActivated; one that has it is passed over there and served by Update,
 * which compares the time since ShootingStartFrame with the time at which the next shot is due.
 * ShootingStartFrame and ShotsFired carry the burst from frame to frame and are cleared together
 * when CanShoot refuses.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponShootProjectileSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool CanShoot(Frame& frame, EntityRef entity) {
  const Weapon& weapon = frame.Get<Weapon>(entity);
  return weapon.WeaponState == WeaponState::Shoot && weapon.ActivationFlags == WeaponActivationFlags::None &&
         WeaponActivationSystem::CheckCharacterState(frame, entity, GetOwningEntity(frame, entity), nullptr);
}

}  // namespace

void WeaponShootProjectileSystem::WeaponActivated(Frame& frame, EntityRef weaponEntity) {
  WeaponShootProjectile* shoot = nullptr;
  if (frame.Has<WeaponFirerate>(weaponEntity) ||
      !frame.TryGetPointer<WeaponShootProjectile>(weaponEntity, shoot))
    return;
  WeaponHelper::ShootProjectile(frame, weaponEntity, *shoot);
}

// The first shot leaves at the burst's first frame; at a rate above the frame rate several leave
// in one frame.
void WeaponShootProjectileSystem::Update(Frame& frame) {
  const std::int32_t rate = GetSimulationRate(frame);
  for (auto [entity, firerate, shoot, weapon] :
       frame.Filter<WeaponFirerate, WeaponShootProjectile, Weapon>()) {
    (void)weapon;
    const WeaponFireratePrototype* prototype = nullptr;
    if (!TryGetComponentPrototype(frame, entity, prototype)) continue;
    // Zero means that no burst is running; both reset branches below write it back.
    if (firerate->ShootingStartFrame == 0) {
      if (!CanShoot(frame, entity)) continue;
      firerate->ShootingStartFrame = frame.Number();
    }
    while (true) {
      // Shots are timed from the start of the burst, so rounding to whole frames does not add up.
      // At 60 frames and 25 shots per second the second shot is due at 0.04 s and leaves on frame
      // 3, the third at 0.08 s on frame 5.
      const FP burst =
          rate > 0 ? FP::FromInt(frame.Number() - firerate->ShootingStartFrame) / rate : FP::Zero;
      // Without a rate one shot opens the burst and no more follow until it ends: an unlimited
      // rate would never leave this loop.
      if (prototype->FireRatePerSecond <= FP::Zero && firerate->ShotsFired > 0) {
        if (!CanShoot(frame, entity)) {
          firerate->ShootingStartFrame = 0;
          firerate->ShotsFired = 0;
        }
        break;
      }
      const FP due = prototype->FireRatePerSecond > FP::Zero
                         ? FP::FromInt(firerate->ShotsFired) / prototype->FireRatePerSecond
                         : FP::Zero;
      if (burst < due) break;
      // Asked only when a shot is due, so letting go and pressing again between two shots keeps
      // the old schedule and gains no early shot.
      if (!CanShoot(frame, entity)) {
        firerate->ShootingStartFrame = 0;
        firerate->ShotsFired = 0;
        break;
      }
      WeaponHelper::ShootProjectile(frame, entity, *shoot);
      firerate->ShotsFired += 1;
    }
  }
}

}  // namespace ZibbleRaiders::Simulation
