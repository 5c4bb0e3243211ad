/*
 * Feeds faulty authored assets, written as JSON text, through content loading and compares the
 * error thrown with the expected text. Two small builders wrap a table row's fragment into a
 * one-asset file under a fixed path and id, so the messages can be written out in full. A row goes
 * through two stages on a fresh database, the load and then the reference check of the loaded
 * prototype, and either may throw. A row that gets through both is reported as a failure and the
 * loop goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

// The argument lands inside the Components array as raw text, so it may hold several component
// objects separated by commas. Weapon rows use this to put an AimingPrototype beside the shooting
// component, so that a missing one is not what the row trips over.
std::string Prototype(const std::string& components) {
  return R"({"Assets": [{"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 95000, "Components": [)" +
         components + "]}]}";
}
// The body supplies its own "$type" and members at the top level of the asset, for configs that
// are not entity prototypes. It must not end in a comma, since the closing braces follow directly.
std::string Asset(const std::string& body) {
  return R"({"Assets": [{"Path": "Test/Bad", "Id": 95000, )" + body + "}]}";
}

// Values a tick could not take and references of the wrong kind fail the load, naming the asset
// and the member.
TEST(GameCombatContent, AuthoredValuesThatWouldBreakATickAreRejected) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  // A row should hold a single fault. In the FalloffStart row, for example, Radius is a valid 2,
  // so only the 1.5 outside [0, 1] can be reported.
  const std::vector<Case> cases = {
      {Prototype(R"({"$type": "HealthPrototype", "Amount": -5, "MaxAmount": 10})"),
       R"(Asset "Test/Bad": HealthPrototype member "Amount": -5 is negative)"},
      {Prototype(R"({"$type": "ExplosionPrototype", "Radius": -1})"),
       R"(Asset "Test/Bad": ExplosionPrototype member "Radius": -1 is negative)"},
      {Prototype(R"({"$type": "ExplosionPrototype", "Radius": 2, "FalloffStart": 1.5})"),
       R"(Asset "Test/Bad": ExplosionPrototype member "FalloffStart": 1.5 is outside [0, 1])"},
      {Prototype(R"({"$type": "DamageTargetPrototype", "DamageAmount": 3, "Interval": -0.5})"),
       R"(Asset "Test/Bad": DamageTargetPrototype member "Interval": -0.5 is negative)"},
      {Asset(R"("$type": "DamageZoneConfig", "Damage": 5, "Time": -1)"),
       R"(Asset "Test/Bad": DamageZoneConfig member "Time": -1 is negative)"},
      {Prototype(R"({"$type": "DamageZonePrototype", "Config": 1300})"),
       R"(Asset "Test/Bad": DamageZonePrototype member "Config": asset 1300 is of the wrong kind)"},
      {Prototype(R"({"$type": "DamageAssetReferencePrototype", "Asset": 424242})"),
       R"(Asset "Test/Bad": DamageAssetReferencePrototype member "Asset": names no asset 424242)"},
      // Weapons.
      {Prototype(R"({"$type": "WeaponCooldownPrototype", "CooldownSeconds": -0.5})"),
       R"(Asset "Test/Bad": WeaponCooldownPrototype member "CooldownSeconds": -0.5 is negative)"},
      {Prototype(R"({"$type": "WeaponReloadPrototype", "MaxAmmo": 6, "ReloadDuration": -1})"),
       R"(Asset "Test/Bad": WeaponReloadPrototype member "ReloadDuration": -1 is negative)"},
      {Prototype(R"({"$type": "WeaponActivateOnHoldPrototype", "MinAimDuration": -0.1})"),
       R"(Asset "Test/Bad": WeaponActivateOnHoldPrototype member "MinAimDuration": -0.1 is negative)"},
      {Prototype(
           R"({"$type": "AimingPrototype"}, {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1,
         "ProjectilePrototype": 1340, "ShootOriginPoints": [{}, {}, {}, {}, {}]})"),
       R"(Asset "Test/Bad": WeaponShootProjectilePrototype member "ShootOriginPoints": 5 points; a weapon shoots from 1 to 4)"},
      {Prototype(
           R"({"$type": "AimingPrototype"}, {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 3,
         "ProjectilePrototype": 1340, "ShootOriginPoints": [{}]})"),
       R"(Asset "Test/Bad": WeaponShootProjectilePrototype member "ShootPattern": 3 is no pattern)"},
      {Prototype(
           R"({"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "ProjectilePrototype": 1340,
         "ShootOriginPoints": [{}]})"),
       R"(Asset "Test/Bad": WeaponShootProjectilePrototype member "ProjectilePrototype": a weapon that shoots needs an AimingPrototype)"},
      {Prototype(
           R"({"$type": "AimingPrototype"}, {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1,
         "ProjectilePrototype": 1350, "ShootOriginPoints": [{}]})"),
       R"(Asset "Test/Bad": WeaponShootProjectilePrototype member "ProjectilePrototype": entity prototype 1350 has no ProjectilePrototype)"},
      {Prototype(R"({"$type": "WeaponPrototype", "WeaponConfig": 1700})"),
       R"(Asset "Test/Bad": WeaponPrototype member "WeaponConfig": asset 1700 is of the wrong kind)"},
      // Projectiles and aiming.
      {Prototype(R"({"$type": "ProjectilePrototype", "TimeToLive": -1})"),
       R"(Asset "Test/Bad": ProjectilePrototype member "TimeToLive": -1 is negative)"},
      {Prototype(R"({"$type": "ProjectilePrototype", "ExplosionPrototype": 1340})"),
       R"(Asset "Test/Bad": ProjectilePrototype member "ExplosionPrototype": entity prototype 1340 has no ExplosionPrototype)"},
      {Prototype(R"({"$type": "ProjectileHomingPrototype", "PredictionFactor": 2})"),
       R"(Asset "Test/Bad": ProjectileHomingPrototype member "PredictionFactor": 2 is outside [0, 1])"},
      {Prototype(R"({"$type": "AimingPrototype", "aimSettings": {"AimRange": -3}})"),
       R"(Asset "Test/Bad": AimingPrototype member "aimSettings.AimRange": -3 is negative)"},
      // Effects, building, physics.
      {Asset(R"("$type": "ShieldStatusEffectConfig", "Duration": -2)"),
       R"(Asset "Test/Bad": ShieldStatusEffectConfig member "Duration": -2 is negative)"},
      {Prototype(R"({"$type": "ApplyStatusEffectPrototype", "StatusEffectConfig": 1600})"),
       R"(Asset "Test/Bad": ApplyStatusEffectPrototype member "StatusEffectConfig": asset 1600 is of the wrong kind)"},
      {Prototype(R"({"$type": "RepairTargetPrototype", "BuildAmount": -5})"),
       R"(Asset "Test/Bad": RepairTargetPrototype member "BuildAmount": -5 is negative)"},
  };
  // Values fail when the file loads, references when the match's content is checked.
  for (const Case& c : cases) {
    // The rows share id 95000, and in the reference rows the load itself succeeds, so a database
    // kept across rows would already hold that id when the next row loads.
    Simkit::AssetDB db;
    // The authored content has to be there first, because rows refer to its ids, such as 1300 and
    // 1340. It loads outside the try, so an error in it is not mistaken for a row's result.
    Testing::LoadContent(db);
    try {
      LoadSimulationContent(c.Text, db);
      // This asks for 95000 as an entity prototype, which the rows built by Asset are not. Both of
      // those carry a negative time and are expected to throw in the load, before this line.
      CheckPrototypeReferences(db, db.Get<Simkit::EntityPrototype>(95000));
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const Simkit::FormatError& e) {
      // The whole text is compared, so changing the wording or the number formatting of a message
      // means changing its row too.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
