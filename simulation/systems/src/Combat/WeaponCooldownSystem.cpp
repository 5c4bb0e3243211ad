/*
 * Locks a weapon for a set time after it enters the Shoot state. The state-change signal stores
 * the start frame and sets the Cooldown flag, which blocks activation; Update clears both once the
 * time has passed. A start frame of -1 means no cooldown is running.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponCooldownSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool CoolingDown(const Frame& frame, const WeaponCooldown& cooldown) {
  return cooldown.CooldownStartFrame >= 0 && cooldown.CooldownStartFrame <= frame.Number();
}

// Zero stands in for a missing prototype, so such a cooldown ends at the next Update.
FP CooldownSeconds(Frame& frame, EntityRef entity) {
  const WeaponCooldownPrototype* prototype = nullptr;
  return TryGetComponentPrototype(frame, entity, prototype) ? prototype->CooldownSeconds : FP::Zero;
}

}  // namespace

void WeaponCooldownSystem::Update(Frame& frame, EntityRef entity, WeaponCooldown* cooldown) {
  Weapon* weapon = nullptr;
  if (!frame.TryGetPointer<Weapon>(entity, weapon) || !CoolingDown(frame, *cooldown)) return;
  // Time is derived from frame numbers. With 0.25 s per frame and a 1 s cooldown begun at frame
  // 100, the flag clears at frame 104.
  if (frame.DeltaTime() * (frame.Number() - cooldown->CooldownStartFrame) < CooldownSeconds(frame, entity))
    return;
  cooldown->CooldownStartFrame = -1;
  weapon->ActivationFlags &= ~WeaponActivationFlags::Cooldown;
}

void WeaponCooldownSystem::WeaponStateChanged(Frame& frame, EntityRef weaponEntity, WeaponState /*fromState*/,
                                              WeaponState toState) {
  WeaponCooldown* cooldown = nullptr;
  Weapon* weapon = nullptr;
  // Counting starts on entering Shoot, not on leaving it, so the active time is part of the
  // cooldown.
  if (toState != WeaponState::Shoot || !frame.TryGetPointer<WeaponCooldown>(weaponEntity, cooldown) ||
      !frame.TryGetPointer<Weapon>(weaponEntity, weapon))
    return;
  // The Cooldown flag blocks activation, so this cannot happen with consistent data.
  SimAssert(!CoolingDown(frame, *cooldown), "Weapon was activated during cooldown");
  cooldown->CooldownStartFrame = frame.Number();
  weapon->ActivationFlags |= WeaponActivationFlags::Cooldown;
}

FP WeaponCooldownSystem::GetNormalizedCooldownTime(Frame& frame, EntityRef entity) {
  WeaponCooldown cooldown{};
  if (!frame.TryGet<WeaponCooldown>(entity, cooldown) || !CoolingDown(frame, cooldown)) return FP::Zero;
  const FP seconds = CooldownSeconds(frame, entity);
  // Avoids dividing by zero. Otherwise the value falls from one to zero: 0.25 s into a 1 s
  // cooldown gives 0.75.
  if (seconds == FP::Zero) return FP::One;
  return FP::One - frame.DeltaTime() * (frame.Number() - cooldown.CooldownStartFrame) / seconds;
}

}  // namespace ZibbleRaiders::Simulation
