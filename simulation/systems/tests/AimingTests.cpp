/*
 * Tests how targets get their ids and are found by them, which targets an item may aim at, and the
 * velocity and path of the shot that follows. Most tests build an AimWorld, place targets around a
 * shooter at the origin, and pass the item's aim parameters to the helpers. Numbers in kAimContent
 * are chosen so that expected values can be worked out by hand, and many checks compare
 * fixed-point results exactly. Changing a size, range or speed there moves the limits that the
 * tests sit on.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;
namespace Physics = Simkit::Physics;

// Simulation settings with plain numbers: no aim-position lift, a height band of 3.
constexpr const char* kAimContent = R"({"Assets": [
  {"$type": "SimulationConfig", "Path": "Test/Sim", "Id": 91000, "ProjectileHitLayerMask": 2,
   "AimAssistIgnoreCharacterStates": 1024,
   "AimAssist": {"SizeIncrement": 0.5, "SizeMultiplier": 1, "HeightLimit": 3, "InsideThreshold": 0.8,
                 "AimVectorLerp": 0, "Proximity": {"AimFactor": 1, "DistanceFactor": 1},
                 "NeutralProximity": {"AimFactor": 1, "DistanceFactor": 1}}},
  {"$type": "EntityPrototype", "Path": "Test/Bolt", "Id": 91001, "Components": [
    {"$type": "ProjectilePrototype", "Speed": 20, "GravityMultiplier": 1, "HitLayerMask": 2, "HitTargets": 10,
     "TimeToLive": 2}]},
  {"$type": "EntityPrototype", "Path": "Test/Aimer", "Id": 91002, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "AimingPrototype", "aimSettings": {"AimTargets": 10, "TargetTypeFilter": 31, "SkipFlags": 1,
     "AimRange": 30, "PreservedSizeIncrement": 1}, "RequireWeaponLOS": true},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "WeaponShootProjectilePrototype", "ShootPattern": 1, "ShootOriginPoints": [{"X": 0, "Y": 1, "Z": 0.5}],
     "BulletsPerShot": 1, "ProjectilePrototype": 91001}]}
]})";

// A shooter of team 1 at the origin, facing +z, that owns the Test/Aimer item. The content has to
// be loaded before the item is created from its prototype.
struct AimWorld : CombatWorld {
  EntityRef Shooter, Item;
  AimWorld() {
    Load(kAimContent);
    Runtime.SimulationConfig = AssetRef<SimulationConfig>{91000};
    Shooter = F->Create();
    F->Add<Transform3D>(Shooter, Transform3D{FPVector3::Zero, FPQuaternion::Identity});
    F->Add<Team>(Shooter, Team{1});
    F->Add<TargetReference>(Shooter);
    Item = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{91002});
    F->Add<Owner>(Item, Owner{Shooter, EntityRef::None});
  }
  // Makes a target with 100 as the fixture's last argument and an aim record on top. The size of
  // 0.5 and the assist factor of 1 are the defaults that the distance checks below count on.
  EntityRef AimAt(FPVector3 at, std::int32_t team, FP size = FP::Half, FP factor = FP::One) {
    const EntityRef e = Target(at, team, 100);
    AimTarget aim{};
    aim.Type = TargetTypeFilter::Character;
    aim.Size = size;
    aim.AimAssistFactor = factor;
    F->Add<AimTarget>(e, aim);
    return e;
  }
  // EXPECT is used since gtest's ASSERT macros cannot stand in a function that returns a value;
  // after a failure the test goes on with whatever p holds.
  AimParams Params() {
    AimParams p{};
    EXPECT_TRUE(AimingHelper::GetAimingParametersForItem(*F, Shooter, Item, p));
    return p;
  }
  // Parameters and target data are read afresh on each call, so a test can change a component and
  // ask again. Pass current as true to ask as if the target were already held.
  bool Valid(EntityRef target, bool current = false) {
    return AimingHelper::ValidateTarget(*F, Params(), AimingHelper::GetAimTargetData(*F, target), current);
  }
};

TEST(GameAimTargets, IdsAreUniqueNeverZeroAndWrapPastTakenOnes) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef first = f.Create();
  f.Add<AimTarget>(first);
  EXPECT_EQ(f.Get<AimTarget>(first).Id, 1);
  EXPECT_EQ(AimTargetSystem::FindAimTarget(f, 1), first);
  // Zero stands for no target, so looking it up finds nothing.
  EXPECT_EQ(AimTargetSystem::FindAimTarget(f, 0), EntityRef::None);

  // Moving the counter to the top of the 16-bit range reaches the wrap without creating 65535
  // targets.
  Globals(f).AimTargetIdCounter = 65535;
  const EntityRef top = f.Create();
  f.Add<AimTarget>(top);
  EXPECT_EQ(f.Get<AimTarget>(top).Id, 65535);
  const EntityRef wrapped = f.Create();
  f.Add<AimTarget>(wrapped);
  EXPECT_EQ(f.Get<AimTarget>(wrapped).Id, 2);  // skips 65535, 0 and 1
  EXPECT_EQ(AimTargetSystem::FindAimTarget(f, 2), wrapped);
  EXPECT_EQ(AimTargetSystem::FindAimTarget(f, 3), EntityRef::None);
}

// A look-up must answer what a walk over the frame's aim targets in entity order answers, after
// every kind of change: adds, removals, destructions (pending, then committed), an id written
// in place, a whole record replaced.
TEST(GameAimTargets, LookUpsFollowEveryChangeOfTheTargets) {
  CombatWorld w;
  Frame& f = w.f();
  // The plain answer to compare with: it visits every aim target and keeps the first match, so
  // with a shared id the earlier entity wins.
  auto walked = [&](std::uint16_t id) {
    EntityRef found = EntityRef::None;
    f.Filter<AimTarget>().ForEachInBlocks([&](EntityRef e, AimTarget& t) {
      if (found.IsNone() && t.Id == id) found = e;
    });
    return found;
  };
  auto agree = [&](const char* step) {
    // The four targets start with low ids, so 0 to 6 covers the ids in use, those given up, the 6
    // written later, and 0, which is never handed out.
    for (std::uint16_t id = 0; id <= 6; ++id)
      EXPECT_EQ(AimTargetSystem::FindAimTarget(f, id), walked(id)) << step << ", id " << id;
  };
  EntityRef e[4];
  for (EntityRef& x : e) {
    x = f.Create();
    f.Add<AimTarget>(x);
  }
  agree("added");
  f.Remove<AimTarget>(e[1]);
  agree("removed");
  // Writing through the pointer adds and removes no component, so a look-up that only followed
  // those two would still answer with the old id.
  f.Find<AimTarget>(e[2])->Id = 1;  // two targets share an id: the first in entity order wins
  agree("id written in place");
  AimTarget replaced = f.Get<AimTarget>(e[3]);
  replaced.Id = 6;
  f.Set<AimTarget>(e[3], replaced);
  agree("record replaced");
  f.Destroy(e[0]);
  agree("destroy pending");
  // Once e[0] is gone for good, id 1 must lead to e[2], which has shared it since the write in
  // place.
  f.CommitDestroys();
  agree("destroyed");
  f.Add<AimTarget>(e[1]);
  agree("added again");
}

TEST(GameAiming, TheFilterTakesFlagsTypesTeamsStatesAndInvulnerability) {
  AimWorld w;
  Frame& f = w.f();
  const EntityRef enemy = w.AimAt(V(0, 0, 10), 2);
  // Ally and neutral stand equally far to either side, so only their teams can explain the
  // different answers.
  const EntityRef ally = w.AimAt(V(1, 0, 10), 1);
  const EntityRef neutral = w.AimAt(V(-1, 0, 10), 0);
  EXPECT_TRUE(w.Valid(enemy));
  EXPECT_FALSE(w.Valid(ally));
  EXPECT_TRUE(w.Valid(neutral));
  EXPECT_FALSE(w.Valid(w.Shooter));

  f.Add<Simulation::Character>(enemy, Simulation::Character{});
  f.Get<Simulation::Character>(enemy).State = CharacterState::InVehicle;
  EXPECT_FALSE(w.Valid(enemy));
  // Back to a state that can be aimed at, so that the next rejection comes from the
  // invulnerability alone.
  f.Get<Simulation::Character>(enemy).State = CharacterState::Run;
  f.Add<Invulnerability>(enemy, Invulnerability{0});
  EXPECT_FALSE(w.Valid(enemy));
  f.Remove<Invulnerability>(enemy);

  // A skip flag set by someone else this frame leaves the held target alone.
  f.Get<AimTarget>(enemy).PerFrameEnabledFlags = TargetingFlags::TargetedByRepairDrone;
  EXPECT_FALSE(w.Valid(enemy, false));
  EXPECT_TRUE(w.Valid(enemy, true));
}

TEST(GameAiming, TheHeldTargetGetsTheLargerAcceptSize) {
  AimWorld w;
  // At 10 ahead and 2.2 aside the size of 0.5 grows to 1.5 (SizeMultiplier 1, SizeIncrement 0.5):
  // rejected, but accepted with the held target's doubled size.
  const EntityRef aside = w.AimAt(V(FP::FromRaw(144179), FP::Zero, FP::FromInt(10)), 2);
  // The offset of 2.2 lies between the two limits: above 1.5 for a new target, below the doubled 3
  // for the held one.
  EXPECT_FALSE(w.Valid(aside, false));
  EXPECT_TRUE(w.Valid(aside, true));
}

TEST(GameAiming, AboveTheHeightBandIsRejectedHoweverClose) {
  AimWorld w;
  // Raw 200000 is about 3.05, just over the HeightLimit of 3, while raw 6554 puts the target only
  // 0.1 ahead. The next target, 2 up and 5 ahead, is inside the band.
  EXPECT_FALSE(w.Valid(w.AimAt(V(FP::Zero, FP::FromRaw(200000), FP::FromRaw(6554)), 2)));
  EXPECT_TRUE(w.Valid(w.AimAt(V(FP::Zero, FP::Two, FP::FromInt(5)), 2)));
  // Behind the shooter.
  EXPECT_FALSE(w.Valid(w.AimAt(V(0, 0, -5), 2)));
}

TEST(GameAiming, ABodyInTheWayBlocksTheSightAndPullsTheMuzzleBack) {
  AimWorld w;
  Frame& f = w.f();
  const EntityRef enemy = w.AimAt(V(0, 0, 10), 2);
  const EntityRef wall = f.Create();
  f.Add<Transform3D>(wall, Transform3D{V(0, 0, 5), FPQuaternion::Identity});
  // The box takes half sizes, so a half depth of 0.5 around z 5 puts the near face at 4.5. Layer 1
  // is the bit of value 2, the one set in the content's hit masks.
  f.Add<Physics::PhysicsCollider3D>(
      wall,
      Physics::PhysicsCollider3D::Create(Shape3D::CreateBox(V(FP::FromInt(3), FP::FromInt(3), FP::Half)), 1));
  EXPECT_FALSE(w.Valid(enemy));
  // A team mate in the line does not block a shot that flies through allies.
  f.Add<Team>(wall, Team{1});
  EXPECT_TRUE(w.Valid(enemy));
  // Without a team the wall blocks again, which the muzzle check below needs.
  f.Remove<Team>(wall);

  // The wall stands between the shooter's centre and a muzzle 5.2 ahead.
  AimParams p = w.Params();
  const std::vector<FPVector3> far{V(FP::Zero, FP::Zero, FP::FromRaw(340787))};
  // The parameters keep only a pointer to the points, so the vector has to live until the muzzle
  // has been worked out.
  p.LocalOriginPoints = &far;
  const FPVector3 muzzle = WeaponHelper::TransformAimOrigin(f, p, f.Get<Transform3D>(w.Shooter), 0,
                                                            AimingHelper::GetAimTargetData(f, enemy));
  // 0.99 of the 4.5 to the wall's face (294912 raw), within 8 raw units.
  EXPECT_GE(muzzle.Z.RawValue, 291955);
  EXPECT_LE(muzzle.Z.RawValue, 291970);
}

TEST(GameAiming, AimVectorsFromStraightAheadToExactlyAtTheTarget) {
  AimWorld w;
  Frame& f = w.f();
  // 1/64 is exact in binary fixed point, as 1/60 is not, which keeps rounding out of the exact
  // comparisons.
  f.SetDeltaTime(FP::One / 64);
  // A quarter aside, within the target's size of straight ahead.
  const EntityRef enemy = w.AimAt(V(FP::One / 4, FP::Two, FP::FromInt(10)), 2, FP::Half, FP::One);
  const AimParams p = w.Params();
  const AimTargetData target = AimingHelper::GetAimTargetData(f, enemy);
  const FPVector3 muzzle = V(0, 0, 0);
  const FPVector3 g = WeaponHelper::Gravity(f);

  // Lerp 0: straight ahead at the target's range and height.
  AimVectorData aim = WeaponHelper::CalculateAimVector(f, p, muzzle, target);
  const FPVector3 ahead = V(0, 2, 10);
  const FP len = ahead.Magnitude();
  // The length of (0, 2, 10) is about 10.2, so at speed 20 the flight takes about 0.51 seconds.
  EXPECT_EQ(aim.TimeToHit, len / FP::FromInt(20));
  // A body that moves first and then gains g * dt on each tick falls g * t * (t - dt) / 2 in time
  // t. Taking g * (t - dt) / 2 from the starting velocity cancels that drop. The FP::One is the
  // bolt's GravityMultiplier.
  const FPVector3 lift = g * FP::One * (aim.TimeToHit - f.DeltaTime()) / 2;
  EXPECT_EQ(aim.ProjectileVelocity, (ahead / len) * FP::FromInt(20) - lift);

  // Factor times lerp at 1 or more: exactly at the target.
  f.Get<AimTarget>(enemy).AimAssistFactor = FP::FromInt(8);
  // A factor of 8 times a lerp of 1/8 gives exactly 1, the full pull to the target.
  const_cast<SimulationConfig&>(GetSimulationConfig(f)).AimAssist.AimVectorLerp = FP::One / 8;
  aim = WeaponHelper::CalculateAimVector(f, p, muzzle, AimingHelper::GetAimTargetData(f, enemy));
  const FPVector3 at = V(FP::One / 4, FP::Two, FP::FromInt(10));
  // Adding the gravity term back removes the lift; what remains must be speed 20 straight at the
  // target, a quarter aside included.
  EXPECT_EQ(aim.ProjectileVelocity + g * FP::One * (aim.TimeToHit - f.DeltaTime()) / 2,
            (at / at.Magnitude()) * FP::FromInt(20));
  // Back to the 0 that kAimContent sets.
  const_cast<SimulationConfig&>(GetSimulationConfig(f)).AimAssist.AimVectorLerp = FP::Zero;
}

// A ballistic shot at 10 units with speed 20: half a second in the air, lifted by
// gravity * (0.5 - dt) / 2.
TEST(GameAiming, BallisticShotsAreLiftedForTheDrop) {
  AimWorld w;
  Frame& f = w.f();
  const EntityRef enemy = w.AimAt(V(0, 0, 10), 2);
  const AimVectorData aim =
      WeaponHelper::CalculateAimVector(f, w.Params(), V(0, 0, 0), AimingHelper::GetAimTargetData(f, enemy));
  EXPECT_EQ(aim.TimeToHit, FP::Half);
  // Gravity's Y is negative, so the sign is turned to get an upward lift.
  const FP lift = -WeaponHelper::Gravity(f).Y * (FP::Half - f.DeltaTime()) / 2;
  EXPECT_EQ(aim.ProjectileVelocity.Y, lift);
  EXPECT_EQ(aim.ProjectileVelocity.Z, FP::FromInt(20));

  // Without a target it flies towards the aim range straight ahead.
  const AimVectorData free = WeaponHelper::CalculateAimVector(f, w.Params(), V(0, 0, 0), AimTargetData{});
  // AimRange 30 at speed 20 gives 1.5 seconds.
  EXPECT_EQ(free.TimeToHit, FP::FromInt(30) / 20);
}

TEST(GameAiming, TrajectoryPreviewEndsAtTheFirstBlockingHit) {
  AimWorld w;
  Frame& f = w.f();
  const auto& bolt =
      f.GetAsset(AssetRef<EntityPrototype>{91001}).FindComponentPrototype<ProjectilePrototype>();
  // ASSERT ends the test here, since the pointer is dereferenced below.
  ASSERT_NE(bolt, nullptr);
  const EntityRef wall = f.Create();
  f.Add<Transform3D>(wall, Transform3D{V(0, 0, 8), FPQuaternion::Identity});
  f.Add<Physics::PhysicsCollider3D>(
      wall,
      Physics::PhysicsCollider3D::Create(Shape3D::CreateBox(V(FP::FromInt(5), FP::FromInt(5), FP::Half)), 1));
  AimVectorData aim{};
  aim.MuzzlePosition = V(0, 1, 0);
  aim.ProjectileVelocity = V(0, 2, 20);
  // One second at speed 20 would reach z 20, but the wall's face at 7.5 is met after 0.375
  // seconds, so the hit ends the path and not the aim's time.
  aim.TimeToHit = FP::One;
  ProjectileTrajectory trajectory;
  WeaponHelper::CalculateProjectileTrajectory(f, w.Shooter, *bolt, aim, AimTargetData{}, trajectory,
                                              FP::One / 10);
  ASSERT_TRUE(trajectory.Hit.has_value());
  EXPECT_EQ(trajectory.Hit->Entity, wall);
  EXPECT_EQ(trajectory.EndPosition().Z, FP::FromRaw(491520));  // the wall's face at 7.5
  EXPECT_GT(trajectory.PositionCount(), 2);
  EXPECT_EQ(trajectory.StartPosition(), aim.MuzzlePosition);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
