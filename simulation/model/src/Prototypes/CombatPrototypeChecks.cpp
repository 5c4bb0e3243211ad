// The load-time checks of the combat prototypes: values a tick could not take (negative times,
// sizes and amounts, fractions outside [0, 1], more muzzles than a shot record holds) and
// references of the wrong kind. A reference left at 0 switches its behaviour off.
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/HealthPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>

namespace ZibbleRaiders::Simulation {

namespace {

using C = PrototypeChecks;

// #Name turns the member into text, so the error names the very member that failed. Name and
// TypeName are looked up where the macro is used, so it belongs inside a prototype's own member
// functions.
#define ZR_NOT_NEGATIVE(Name) C::NotNegative(TypeName, #Name, Name)
#define ZR_FRACTION(Name) C::InRange(TypeName, #Name, Name, FP::Zero, FP::One)

// Checks that id names an entity prototype carrying a TPrototype component, not merely an entity
// prototype. The trailing false marks the reference as optional, so an id of 0 passes.
template <typename TPrototype>
const TPrototype* EntityPrototypeWith(const Simkit::AssetDB& db, const char* owner, const char* member,
                                      std::uint64_t id) {
  return C::PrototypeWith<TPrototype>(db, owner, member, id, false);
}

}  // namespace

// ---- weapons ----

void WeaponPrototype::Validate() const {}
// Needs the asset database, so it is kept apart from Validate, which ReadPrototype runs with only
// this prototype's own members at hand.
void WeaponPrototype::CheckReferences(const Simkit::AssetDB& db,
                                      const Simkit::EntityPrototype& /*owner*/) const {
  // The member WeaponConfig hides the type of that name inside this class, so the template
  // argument must be written Simulation::WeaponConfig; unqualified, it would name the member and
  // not compile.
  C::Reference<Simulation::WeaponConfig>(db, TypeName, "WeaponConfig", WeaponConfig.Id, false);
}

void WeaponActivateOnHoldPrototype::Validate() const {
  ZR_NOT_NEGATIVE(ActiveDuration);
  ZR_NOT_NEGATIVE(MinAimDuration);
}
void WeaponActivateOnHoldPrototype::CheckReferences(const Simkit::AssetDB&,
                                                    const Simkit::EntityPrototype&) const {}

void WeaponActivateOnReleasePrototype::Validate() const {
  ZR_NOT_NEGATIVE(ActiveDuration);
  ZR_NOT_NEGATIVE(MinAimDuration);
}
void WeaponActivateOnReleasePrototype::CheckReferences(const Simkit::AssetDB&,
                                                       const Simkit::EntityPrototype&) const {}

void WeaponActivatePeriodicPrototype::Validate() const {
  ZR_NOT_NEGATIVE(ActiveDuration);
  ZR_NOT_NEGATIVE(AimDuration);
}
void WeaponActivatePeriodicPrototype::CheckReferences(const Simkit::AssetDB&,
                                                      const Simkit::EntityPrototype&) const {}

void WeaponCooldownPrototype::Validate() const { ZR_NOT_NEGATIVE(CooldownSeconds); }
void WeaponCooldownPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

// Zero passes, so code that turns the rate into a time between shots cannot take this check as
// proof of a usable divisor.
void WeaponFireratePrototype::Validate() const { ZR_NOT_NEGATIVE(FireRatePerSecond); }
void WeaponFireratePrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

// The removal amount is authored as a positive number like the added one; using a minus sign to
// express a decrease fails the check.
void WeaponOverheatPrototype::Validate() const {
  ZR_NOT_NEGATIVE(OverheatLimit);
  ZR_NOT_NEGATIVE(OverheatAddAmount);
  ZR_NOT_NEGATIVE(OverheatRemovalAmount);
  ZR_NOT_NEGATIVE(OverheatDuration);
}
void WeaponOverheatPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void WeaponPostActivateChildPrototype::Validate() const { ZR_NOT_NEGATIVE(ActivationTime); }
void WeaponPostActivateChildPrototype::CheckReferences(const Simkit::AssetDB&,
                                                       const Simkit::EntityPrototype&) const {}

// No member is compared with another, so MaxAmmo 6 with ReloadAmmoCount 10 passes; code that
// refills the weapon cannot rely on this check to keep one reload within MaxAmmo.
void WeaponReloadPrototype::Validate() const {
  ZR_NOT_NEGATIVE(MaxAmmo);
  ZR_NOT_NEGATIVE(ReloadStartDelay);
  ZR_NOT_NEGATIVE(ReloadDuration);
  ZR_NOT_NEGATIVE(ReloadAmmoCount);
}
void WeaponReloadPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

// The four amounts are checked before the early return, so a negative value fails even in a weapon
// without a projectile, while muzzles and pattern are looked at only when there is one.
void WeaponShootProjectilePrototype::Validate() const {
  ZR_NOT_NEGATIVE(InaccuracyAngleVertical);
  ZR_NOT_NEGATIVE(InaccuracyAngleHorizontal);
  ZR_NOT_NEGATIVE(BulletsPerShot);
  ZR_NOT_NEGATIVE(RecoilForce);
  // Without a projectile the weapon never shoots; with one, every shot needs a muzzle and a
  // pattern, and a shot record holds four muzzles.
  if (!ProjectilePrototype.IsValid()) return;
  const auto points = static_cast<std::int32_t>(ShootOriginPoints.size());
  // An empty list fails with "0 points", and one point above Capacity fails the same way. The
  // upper limit in the message is typed out, so it has to change together with
  // ShootArrayData::Capacity.
  if (points < 1 || points > ShootArrayData::Capacity)
    C::Fail(TypeName, "ShootOriginPoints", std::to_string(points) + " points; a weapon shoots from 1 to 4");
  // A bare ShootPattern is the member, while ShootPattern:: still finds the enum, because name
  // lookup before :: ignores data members. A new enum value has to be added here, or weapons that
  // shoot with it will be rejected.
  if (ShootPattern != ShootPattern::Simultaneous && ShootPattern != ShootPattern::Loop)
    C::Fail(TypeName, "ShootPattern",
            std::to_string(static_cast<std::int32_t>(ShootPattern)) + " is no pattern");
}
// The owner is the entity prototype this component belongs to, which lets the check look at a
// sibling component that Validate cannot see.
void WeaponShootProjectilePrototype::CheckReferences(const Simkit::AssetDB& db,
                                                     const Simkit::EntityPrototype& owner) const {
  // The target must itself carry a ProjectilePrototype; an entity prototype without one is of the
  // wrong kind. The type is qualified because the member has the same name.
  EntityPrototypeWith<Simulation::ProjectilePrototype>(db, TypeName, "ProjectilePrototype",
                                                       ProjectilePrototype.Id);
  // A shot is aimed through the item's aiming settings.
  if (ProjectilePrototype.IsValid() && owner.FindComponentPrototype<AimingPrototype>() == nullptr)
    C::Fail(TypeName, "ProjectilePrototype", "a weapon that shoots needs an AimingPrototype");
}

void WeaponSpawnEntityPrototype::Validate() const {}
void WeaponSpawnEntityPrototype::CheckReferences(const Simkit::AssetDB& db,
                                                 const Simkit::EntityPrototype& /*owner*/) const {
  C::Reference<EntityPrototype>(db, TypeName, "SpawnPrototype", SpawnPrototype.Id, false);
}

// ---- projectiles and explosions ----

void BulletPenetrationPrototype::Validate() const { ZR_NOT_NEGATIVE(PenetrationCount); }
void BulletPenetrationPrototype::CheckReferences(const Simkit::AssetDB&,
                                                 const Simkit::EntityPrototype&) const {}

// The percent members have a lower bound only, so large values are accepted; FalloffStart is the
// one member held between 0 and 1, both ends included.
void ExplosionPrototype::Validate() const {
  ZR_NOT_NEGATIVE(Damage);
  ZR_NOT_NEGATIVE(InfantryDamagePercent);
  ZR_NOT_NEGATIVE(VehicleDamagePercent);
  ZR_NOT_NEGATIVE(Radius);
  ZR_FRACTION(FalloffStart);
}
void ExplosionPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void ProjectilePrototype::Validate() const {
  ZR_NOT_NEGATIVE(HitDamage);
  ZR_NOT_NEGATIVE(InfantryDamagePercent);
  ZR_NOT_NEGATIVE(VehicleDamagePercent);
  ZR_NOT_NEGATIVE(Speed);
  ZR_NOT_NEGATIVE(TimeToLive);
  ZR_NOT_NEGATIVE(HitRadius);
  ZR_NOT_NEGATIVE(Bounciness);
  ZR_NOT_NEGATIVE(BounceFriction);
  ZR_NOT_NEGATIVE(RadiusForRotation);
  ZR_NOT_NEGATIVE(GroundCheckDistance);
}
// The explosion must carry an ExplosionPrototype, while the on-hit and deployable references
// accept any entity prototype.
void ProjectilePrototype::CheckReferences(const Simkit::AssetDB& db,
                                          const Simkit::EntityPrototype& /*owner*/) const {
  EntityPrototypeWith<Simulation::ExplosionPrototype>(db, TypeName, "ExplosionPrototype",
                                                      ExplosionPrototype.Id);
  C::Reference<EntityPrototype>(db, TypeName, "OnHitPrototype", OnHitPrototype.Id, false);
  C::Reference<EntityPrototype>(db, TypeName, "DeployablePrototype", DeployablePrototype.Id, false);
}

void ProjectileHomingPrototype::Validate() const {
  ZR_NOT_NEGATIVE(HomingSpeed);
  ZR_FRACTION(PredictionFactor);
}
void ProjectileHomingPrototype::CheckReferences(const Simkit::AssetDB&,
                                                const Simkit::EntityPrototype&) const {}

// ---- health, damage, effects, building ----

void ApplyStatusEffectPrototype::Validate() const {}
void ApplyStatusEffectPrototype::CheckReferences(const Simkit::AssetDB& db,
                                                 const Simkit::EntityPrototype& /*owner*/) const {
  C::Reference<Simulation::StatusEffectConfig>(db, TypeName, "StatusEffectConfig", StatusEffectConfig.Id,
                                               false);
}

// Progress may start at or above the required amount, which makes a site that is complete from the
// start; CheckReferences rejects such a site only where another site builds it.
void BuildablePrototype::Validate() const {
  ZR_NOT_NEGATIVE(ProgressAmount);
  ZR_NOT_NEGATIVE(ProgressRequireAmount);
}
void BuildablePrototype::CheckReferences(const Simkit::AssetDB& db,
                                         const Simkit::EntityPrototype& /*owner*/) const {
  const auto* structure = C::Reference<EntityPrototype>(db, TypeName, "Prototype", Prototype.Id, false);
  // A built structure that is itself a built site would build without end.
  if (structure == nullptr) return;
  // This looks one level down only: in a chain of sites A, B, C, the check of A looks at B, and
  // the check of B looks at C.
  const auto* nested = structure->FindComponentPrototype<BuildablePrototype>();
  // A nested site that still needs work is allowed: 5 of 10 is not complete. 10 of 10 fails, and
  // so does 0 of 0, because the comparison includes equality.
  if (nested != nullptr && nested->ProgressAmount >= nested->ProgressRequireAmount)
    C::Fail(TypeName, "Prototype",
            "entity prototype " + std::to_string(Prototype.Id) + " is a site built at once");
  // The site hands its team to what it builds, which must have one to take it.
  if (structure->FindComponentPrototype<TeamPrototype>() == nullptr)
    C::Fail(TypeName, "Prototype",
            "entity prototype " + std::to_string(Prototype.Id) + " builds a structure without a team");
}

void DamageAssetReferencePrototype::Validate() const {}
void DamageAssetReferencePrototype::CheckReferences(const Simkit::AssetDB& db,
                                                    const Simkit::EntityPrototype& /*owner*/) const {
  // AssetObject asks for no particular kind of asset, unlike the typed references above, and Asset
  // is passed directly as the id.
  C::Reference<AssetObject>(db, TypeName, "Asset", Asset, false);
}

void DamageTargetPrototype::Validate() const {
  ZR_NOT_NEGATIVE(DamageAmount);
  ZR_NOT_NEGATIVE(Interval);
}
void DamageTargetPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void DronePrototype::Validate() const {
  ZR_NOT_NEGATIVE(Acceleration);
  ZR_NOT_NEGATIVE(MaxSpeed);
  ZR_NOT_NEGATIVE(VerticalAcceleration);
  ZR_NOT_NEGATIVE(FollowRadius);
  ZR_NOT_NEGATIVE(RandomOffsetRadius);
  ZR_NOT_NEGATIVE(RandomOffsetInterval);
  ZR_NOT_NEGATIVE(DeployTime);
  ZR_NOT_NEGATIVE(TurningTorque);
  ZR_NOT_NEGATIVE(LeaningTorque);
}
void DronePrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

// Amount and MaxAmount are checked on their own, so Amount 150 with MaxAmount 100 passes.
void HealthPrototype::Validate() const {
  ZR_NOT_NEGATIVE(Amount);
  ZR_NOT_NEGATIVE(MaxAmount);
}
void HealthPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void RepairTargetPrototype::Validate() const {
  ZR_NOT_NEGATIVE(BuildAmount);
  ZR_NOT_NEGATIVE(RepairHealthAmount);
  ZR_NOT_NEGATIVE(Interval);
}
void RepairTargetPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void DamageZonePrototype::Validate() const {}
void DamageZonePrototype::CheckReferences(const Simkit::AssetDB& db,
                                          const Simkit::EntityPrototype& /*owner*/) const {
  C::Reference<Simulation::DamageZoneConfig>(db, TypeName, "Config", Config.Id, false);
}

// ---- aiming ----

void AimTargetPrototype::Validate() const {
  // AimAssistFactor has no upper bound, unlike VelocityPredictionFactor below, so it is not
  // limited to a fraction.
  ZR_NOT_NEGATIVE(Size);
  ZR_NOT_NEGATIVE(AimAssistFactor);
}
void AimTargetPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void AimingPrototype::Validate() const {
  // The dotted names put the path inside aimSettings into the error, so the author can find the
  // nested value.
  C::NotNegative(TypeName, "aimSettings.AimRange", aimSettings.AimRange);
  C::NotNegative(TypeName, "aimSettings.PreservedSizeIncrement", aimSettings.PreservedSizeIncrement);
  C::InRange(TypeName, "aimSettings.VelocityPredictionFactor", aimSettings.VelocityPredictionFactor, FP::Zero,
             FP::One);
}
void AimingPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

#undef ZR_NOT_NEGATIVE
#undef ZR_FRACTION

}  // namespace ZibbleRaiders::Simulation
