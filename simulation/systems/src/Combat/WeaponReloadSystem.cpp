/*
 * Counts ammo down with each shot and refills it in timed steps. ReloadStartFrame carries the
 * whole timer: -1 means no reload, a future frame means the start delay is still running, and a
 * frame reached or passed means a step is in progress. The OutOfAmmo flag blocks the weapon from
 * its last round until the first completed step.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool Reloading(const Frame& frame, const WeaponReload& reload) {
  return reload.ReloadStartFrame >= 0 && reload.ReloadStartFrame <= frame.Number();
}

}  // namespace

void WeaponReloadSystem::Update(Frame& frame, EntityRef entity, WeaponReload* reload) {
  Weapon* weapon = nullptr;
  const WeaponReloadPrototype* prototype = nullptr;
  if (!frame.TryGetPointer<Weapon>(entity, weapon) || !Reloading(frame, *reload) ||
      !TryGetComponentPrototype(frame, entity, prototype))
    return;
  // Cooldown and OutOfAmmo together, Overheated or PostActivate: the step waits.
  if (EnumUtil::EnumToInt(weapon->ActivationFlags) >= 3) {
    // Moving the start to now discards progress, so a full ReloadDuration is needed once the flags
    // allow it.
    reload->ReloadStartFrame = frame.Number();
    return;
  }
  if (frame.DeltaTime() * (frame.Number() - reload->ReloadStartFrame) < prototype->ReloadDuration) return;
  // Comparing before adding caps the result. With a maximum of 10 and steps of 3, ammo 5 becomes
  // 8, then 8 becomes 10.
  reload->Ammo = reload->Ammo > prototype->MaxAmmo - prototype->ReloadAmmoCount
                     ? prototype->MaxAmmo
                     : reload->Ammo + prototype->ReloadAmmoCount;
  // The next step starts at once until the magazine is full.
  reload->ReloadStartFrame = reload->Ammo >= prototype->MaxAmmo ? -1 : frame.Number();
  weapon->ActivationFlags &= ~WeaponActivationFlags::OutOfAmmo;
}

void WeaponReloadSystem::WeaponShoot(Frame& frame, EntityRef weaponEntity) {
  WeaponReload* reload = nullptr;
  Weapon* weapon = nullptr;
  const WeaponReloadPrototype* prototype = nullptr;
  if (!frame.TryGetPointer<WeaponReload>(weaponEntity, reload) ||
      !frame.TryGetPointer<Weapon>(weaponEntity, weapon) ||
      !TryGetComponentPrototype(frame, weaponEntity, prototype))
    return;
  // OutOfAmmo blocks activation and shooting, so this cannot happen with consistent data.
  SimAssert(reload->Ammo > 0, "Out of ammo");
  reload->Ammo -= 1;
  if (reload->Ammo == 0) weapon->ActivationFlags |= WeaponActivationFlags::OutOfAmmo;
  // With ReloadWhileShooting, a shot leaves a pending or running reload alone; without it, each
  // shot starts the delay again.
  if (reload->ReloadStartFrame != -1 && prototype->ReloadWhileShooting) return;
  const FP dt = frame.DeltaTime();
  const std::int32_t delayFrames = dt > FP::Zero ? FPMath::RoundToInt(prototype->ReloadStartDelay / dt) : 0;
  // With 0.25 s frames and a 1 s delay, a shot at frame 100 gives 100 + 4 - 1 = 103.
  reload->ReloadStartFrame = frame.Number() + delayFrames - 1;
}

bool WeaponReloadSystem::IsReloading(Frame& frame, EntityRef entity) {
  WeaponReload reload{};
  return frame.TryGet<WeaponReload>(entity, reload) && Reloading(frame, reload);
}

// Also zero during the start delay, since Reloading rejects a start frame in the future.
FP WeaponReloadSystem::GetReloadTime(Frame& frame, EntityRef entity) {
  WeaponReload reload{};
  if (!frame.TryGet<WeaponReload>(entity, reload) || !Reloading(frame, reload)) return FP::Zero;
  return frame.DeltaTime() * (frame.Number() - reload.ReloadStartFrame);
}

// Callers may pass a prototype they already hold to save the lookup; null makes it search.
FP WeaponReloadSystem::GetNormalizedReloadTime(Frame& frame, EntityRef entity,
                                               const WeaponReloadPrototype* prototype) {
  if (prototype == nullptr && !TryGetComponentPrototype(frame, entity, prototype)) return FP::Zero;
  const FP time = GetReloadTime(frame, entity);
  return time == FP::Zero || prototype->ReloadDuration == FP::Zero ? FP::Zero
                                                                   : time / prototype->ReloadDuration;
}

}  // namespace ZibbleRaiders::Simulation
