/*
 * Tracks heat that shots add and time removes. A weapon that reaches its limit gets the Overheated
 * flag, which blocks activation until the heat has drained completely. Below the limit heat falls
 * at OverheatRemovalAmount per second; while overheated it falls at a rate set by OverheatDuration
 * instead.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

void WeaponOverheatSystem::Update(Frame& frame, EntityRef entity, WeaponOverheat* overheat) {
  Weapon* weapon = nullptr;
  const WeaponOverheatPrototype* prototype = nullptr;
  if (!frame.TryGetPointer<Weapon>(entity, weapon) || !TryGetComponentPrototype(frame, entity, prototype))
    return;
  const FP dt = frame.DeltaTime();
  // The flag, not the heat value, selects the cooling mode. An overheated weapon stays locked even
  // after its heat has dropped below the limit.
  if (!EnumUtil::HasFlag(weapon->ActivationFlags, WeaponActivationFlags::Overheated)) {
    if (overheat->CurrentHeat > FP::Zero)
      overheat->CurrentHeat =
          FPMath::Max(overheat->CurrentHeat - dt * prototype->OverheatRemovalAmount, FP::Zero);
    return;
  }
  // The rate empties a full bar in OverheatDuration: a limit of 10 over 2 s gives 5 per second, or
  // 1.25 per frame at 0.25 s, so the flag clears after 8 frames.
  const FP rate = prototype->OverheatDuration == FP::Zero
                      ? FP::Zero
                      : prototype->OverheatLimit / prototype->OverheatDuration;
  overheat->CurrentHeat = overheat->CurrentHeat - dt * rate;
  if (overheat->CurrentHeat > FP::Zero) return;
  // Clamped so that an overshoot below zero does not give the next shots free headroom.
  overheat->CurrentHeat = FP::Zero;
  weapon->ActivationFlags &= ~WeaponActivationFlags::Overheated;
}

void WeaponOverheatSystem::WeaponShoot(Frame& frame, EntityRef weaponEntity) {
  WeaponOverheat* overheat = nullptr;
  Weapon* weapon = nullptr;
  const WeaponOverheatPrototype* prototype = nullptr;
  if (!frame.TryGetPointer<WeaponOverheat>(weaponEntity, overheat) ||
      !frame.TryGetPointer<Weapon>(weaponEntity, weapon) ||
      !TryGetComponentPrototype(frame, weaponEntity, prototype))
    return;
  overheat->CurrentHeat = overheat->CurrentHeat + prototype->OverheatAddAmount;
  if (overheat->CurrentHeat < prototype->OverheatLimit) return;
  // Heat is capped at the limit because the locked time is worked out from a full bar; any excess
  // would lengthen it.
  overheat->CurrentHeat = prototype->OverheatLimit;
  weapon->ActivationFlags |= WeaponActivationFlags::Overheated;
}

bool WeaponOverheatSystem::IsOverheated(Frame& frame, EntityRef entity) {
  Weapon weapon{};
  return frame.TryGet<Weapon>(entity, weapon) &&
         EnumUtil::HasFlag(weapon.ActivationFlags, WeaponActivationFlags::Overheated);
}

// Returns false, with both outputs reset, unless the entity has Weapon and WeaponOverheat. A
// missing prototype or a zero limit still returns true, with a normalized heat of zero.
bool WeaponOverheatSystem::TryGetOverheatNormalized(Frame& frame, EntityRef entity, bool& overheated,
                                                    FP& normalizedHeat) {
  overheated = false;
  normalizedHeat = FP::Zero;
  Weapon weapon{};
  WeaponOverheat overheat{};
  if (!frame.TryGet<Weapon>(entity, weapon) || !frame.TryGet<WeaponOverheat>(entity, overheat)) return false;
  overheated = EnumUtil::HasFlag(weapon.ActivationFlags, WeaponActivationFlags::Overheated);
  const WeaponOverheatPrototype* prototype = nullptr;
  if (TryGetComponentPrototype(frame, entity, prototype) && prototype->OverheatLimit != FP::Zero)
    normalizedHeat = overheat.CurrentHeat / prototype->OverheatLimit;
  return true;
}

}  // namespace ZibbleRaiders::Simulation
