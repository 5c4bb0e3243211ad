/*
 * Drives each weapon's state machine from its loadout button, with one set of rules per activation
 * component: on press, on hold, on release or periodic. All transitions go through ChangeState,
 * which stamps the start frame and signals other systems, and durations are measured from that
 * stamp. Whether a weapon may act depends on its activation flags, the owner's character state and
 * the other loadout item being idle. The flags are the link to cooldown, overheating, reloading
 * and post-activation, which block a weapon by setting one.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

namespace {

// The null prototype makes CheckCharacterState look it up, and the loadout check is on, so the
// other item has to be idle.
bool Allowed(Frame& frame, EntityRef entity, const Weapon& weapon) {
  return WeaponActivationSystem::IsActivationAllowed(frame, entity, weapon, nullptr, true);
}

// Allowed, and aimed at a valid target when the weapon needs one.
bool TargetOk(Frame& frame, EntityRef entity, const Weapon& weapon, bool requiresTarget) {
  // A weapon already shooting has its target checked as the current one, an idle or aiming weapon
  // as a new one.
  return Allowed(frame, entity, weapon) &&
         (!requiresTarget ||
          WeaponActivationSystem::ValidateTarget(frame, entity, weapon.WeaponState == WeaponState::Shoot));
}

// Shoot lasts until the next update, which only returns the weapon to Idle; another shot takes a
// press on a later update.
void UpdateOnPress(Frame& frame, EntityRef entity, Weapon& weapon, const LoadoutItem& item) {
  if (weapon.WeaponState == WeaponState::Shoot)
    WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Idle);
  else if (weapon.WeaponState == WeaponState::Idle && item.btn.WasPressed() && Allowed(frame, entity, weapon))
    WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Shoot);
}

// Holding aims first, then shoots for as long as the button stays down and the checks pass. It is
// a template so that the component type need only offer MinAimDuration, ActiveDuration and
// ActivationRequiresTarget.
template <typename TActivation>
void UpdateOnHold(Frame& frame, EntityRef entity, Weapon& weapon, const TActivation& c,
                  const LoadoutItem& item) {
  const bool down = item.btn.IsDown();
  const FP elapsed = WeaponExtensions::GetStateElapsedTime(weapon, frame);
  switch (weapon.WeaponState) {
    case WeaponState::Idle:
      // Without a minimum aim time the weapon skips Aim. If only the target check fails, it falls
      // through to the next branch and aims until a target is valid.
      if (down && c.MinAimDuration == FP::Zero && TargetOk(frame, entity, weapon, c.ActivationRequiresTarget))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Shoot);
      else if (down && Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Aim);
      break;
    case WeaponState::Aim:
      // Letting go while aiming cancels without a shot, unlike UpdateOnRelease, where letting go
      // is what fires.
      if (!down || !Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Idle);
      else if (elapsed >= c.MinAimDuration && TargetOk(frame, entity, weapon, c.ActivationRequiresTarget))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Shoot);
      break;
    case WeaponState::Shoot:
      // Each passing update moves the start frame to now, so elapsed counts from the last update
      // that passed. ActiveDuration is therefore the time the weapon stays in Shoot after release,
      // a lost target or a block, not a limit on the whole burst.
      if (down && TargetOk(frame, entity, weapon, c.ActivationRequiresTarget))
        weapon.CurrentStateStartFrame = frame.Number();
      else if (elapsed >= c.ActiveDuration)
        WeaponActivationSystem::ChangeState(
            frame, entity, weapon,
            down && Allowed(frame, entity, weapon) ? WeaponState::Aim : WeaponState::Idle);
      break;
    default:
      break;
  }
}

void UpdateOnRelease(Frame& frame, EntityRef entity, Weapon& weapon, const WeaponActivateOnRelease& c,
                     const LoadoutItem& item) {
  const bool down = item.btn.IsDown();
  const FP elapsed = WeaponExtensions::GetStateElapsedTime(weapon, frame);
  switch (weapon.WeaponState) {
    case WeaponState::Idle:
      // Cancel is tested here too; otherwise a cancelled aim would start again on the next update
      // while the button is still held.
      if (down && !item.Cancel && Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Aim);
      break;
    case WeaponState::Aim:
      // Released early it keeps aiming and fires once the minimum time is reached.
      if (item.Cancel || !Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Idle);
      else if (!down && elapsed >= c.MinAimDuration)
        WeaponActivationSystem::ChangeState(frame, entity, weapon,
                                            TargetOk(frame, entity, weapon, c.ActivationRequiresTarget)
                                                ? WeaponState::Shoot
                                                : WeaponState::Idle);
      break;
    case WeaponState::Shoot:
      // The button plays no part here; the shot runs its full ActiveDuration.
      if (elapsed >= c.ActiveDuration)
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Idle);
      break;
    default:
      break;
  }
}

// Alternates between Aim and Shoot while the button is held. HasBeenActive records whether the
// current press has already led to a shot, and is written back to the component, so it lasts
// across frames.
void UpdatePeriodic(Frame& frame, EntityRef entity, Weapon& weapon, WeaponActivatePeriodic& c,
                    const LoadoutItem& item) {
  const bool down = item.btn.IsDown();
  const FP elapsed = WeaponExtensions::GetStateElapsedTime(weapon, frame);
  switch (weapon.WeaponState) {
    case WeaponState::Idle:
      // Cleared in Idle so that each new press is owed its own first activation.
      c.HasBeenActive = false;
      if (down && Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Aim);
      break;
    case WeaponState::Aim:
      // A tap shorter than the aim time still activates once.
      if ((!down && c.HasBeenActive) || !Allowed(frame, entity, weapon))
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Idle);
      else if (elapsed >= c.AimDuration)
        WeaponActivationSystem::ChangeState(frame, entity, weapon, WeaponState::Shoot);
      break;
    case WeaponState::Shoot:
      // From here on, a release during a later Aim phase stops the cycle at once.
      c.HasBeenActive = true;
      if (elapsed >= c.ActiveDuration)
        WeaponActivationSystem::ChangeState(
            frame, entity, weapon,
            down && Allowed(frame, entity, weapon) ? WeaponState::Aim : WeaponState::Idle);
      break;
    default:
      break;
  }
}

}  // namespace

void WeaponActivationSystem::Update(Frame& frame) {
  // Order matters for ties. Each change is stored at once, so if both loadout items are triggered
  // in the same frame, the one handled first leaves Idle and blocks the other. On-press weapons go
  // first, then hold, release and periodic.
  for (auto [entity, weapon, c, item] : frame.Filter<Weapon, WeaponActivateOnPress, LoadoutItem>()) {
    (void)c;
    UpdateOnPress(frame, entity, *weapon, *item);
  }
  for (auto [entity, weapon, c, item] : frame.Filter<Weapon, WeaponActivateOnHold, LoadoutItem>())
    UpdateOnHold(frame, entity, *weapon, *c, *item);
  for (auto [entity, weapon, c, item] : frame.Filter<Weapon, WeaponActivateOnRelease, LoadoutItem>())
    UpdateOnRelease(frame, entity, *weapon, *c, *item);
  for (auto [entity, weapon, c, item] : frame.Filter<Weapon, WeaponActivatePeriodic, LoadoutItem>())
    UpdatePeriodic(frame, entity, *weapon, *c, *item);
}

void WeaponActivationSystem::ChangeState(Frame& frame, EntityRef entity, Weapon& weapon, WeaponState next) {
  // Entering the current state again neither restarts the timer nor signals, which is why
  // UpdateOnHold writes the start frame itself to prolong a shot.
  if (weapon.WeaponState == next) return;
  const WeaponState old = weapon.WeaponState;
  weapon.WeaponState = next;
  weapon.CurrentStateStartFrame = frame.Number();
  // State and start frame are stored before the signals, so handlers see the new values.
  // WeaponActivated goes out ahead of WeaponStateChanged.
  if (next == WeaponState::Shoot) frame.Signal(&ISignalWeaponActivated::WeaponActivated, entity);
  frame.Signal(&ISignalWeaponStateChanged::WeaponStateChanged, entity, old, next);
}

// Passes when there is nothing to test against: an owner that is no Character, or a weapon without
// a prototype. Otherwise one shared bit between the character's state and ShootingStates is
// enough.
bool WeaponActivationSystem::CheckCharacterState(Frame& frame, EntityRef weaponEntity, EntityRef owner,
                                                 const WeaponPrototype* prototype) {
  const Character* character = frame.Find<Character>(owner);
  if (character == nullptr) return true;
  if (prototype == nullptr && !TryGetComponentPrototype(frame, weaponEntity, prototype)) return true;
  return EnumUtil::HasAnyFlags(character->State, prototype->ShootingStates);
}

bool WeaponActivationSystem::IsActivationAllowed(Frame& frame, EntityRef item, const Weapon& weapon,
                                                 const WeaponPrototype* prototype, bool checkLoadout) {
  // Any single flag blocks, so a system that sets one must also clear it or the weapon stays
  // unusable.
  if (weapon.ActivationFlags != WeaponActivationFlags::None) return false;
  const EntityRef owner = GetOwningEntity(frame, item);
  if (!CheckCharacterState(frame, item, owner, prototype)) return false;
  Loadout loadout{};
  if (!checkLoadout || !frame.TryGet<Loadout>(owner, loadout)) return true;
  EntityRef other{};
  // An owner with a loadout must hold the item in one of its two slots; anything else counts as
  // broken data and throws.
  if (item == loadout.WeaponEntity)
    other = loadout.UtilityEntity;
  else if (item == loadout.UtilityEntity)
    other = loadout.WeaponEntity;
  else
    throw Simkit::InvalidOperationError("Item not found in loadout " + item.ToString());
  return !IsLoadoutItemActive(frame, other);
}

bool WeaponActivationSystem::IsLoadoutItemActive(Frame& frame, EntityRef item) {
  // An empty slot or an item without a Weapon counts as inactive and blocks nothing.
  const Weapon* weapon = frame.Find<Weapon>(item);
  return weapon != nullptr && weapon->WeaponState != WeaponState::Idle;
}

FP WeaponActivationSystem::GetAimingTime(Frame& frame, EntityRef entity) {
  const Weapon* weapon = frame.Find<Weapon>(entity);
  return weapon != nullptr && weapon->WeaponState == WeaponState::Aim
             ? WeaponExtensions::GetStateElapsedTime(*weapon, frame)
             : FP::Zero;
}

// On-release settings win over on-hold ones; other weapons, periodic ones included, report zero.
FP WeaponActivationSystem::GetAimDuration(Frame& frame, EntityRef entity) {
  WeaponActivateOnRelease release{};
  if (frame.TryGet<WeaponActivateOnRelease>(entity, release)) return release.MinAimDuration;
  WeaponActivateOnHold hold{};
  if (frame.TryGet<WeaponActivateOnHold>(entity, hold)) return hold.MinAimDuration;
  return FP::Zero;
}

// Fails when the owner has no TargetReference or no aiming parameters can be worked out, so a
// weapon that requires a target cannot shoot then.
bool WeaponActivationSystem::ValidateTarget(Frame& frame, EntityRef weaponEntity, bool isCurrentTarget) {
  const EntityRef owner = GetOwningEntity(frame, weaponEntity);
  TargetReference reference{};
  AimParams aimParams{};
  if (!frame.TryGet<TargetReference>(owner, reference) ||
      !AimingHelper::GetAimingParametersForItem(frame, owner, weaponEntity, aimParams))
    return false;
  return AimingHelper::ValidateTarget(
      frame, aimParams, AimingHelper::GetAimTargetData(frame, reference.TargetEntity), isCurrentTarget);
}

}  // namespace ZibbleRaiders::Simulation
