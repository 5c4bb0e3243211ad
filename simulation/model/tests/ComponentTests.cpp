/*
 * Checks the rules that the game's component types keep, from speed multipliers and targeting
 * flags to parent links, collision damage, status effects, type registration and hover force.
 * Tests that need entities make a frame through SimWorld, set components by hand, call the method
 * and read the state back. StructureWorld adds parent and child links, RunCollision plays one row
 * of the damage table, and CountingBehaviour stands in for a real status effect. Each test builds
 * its own world, so entities do not pass from one to another.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::CollisionInfo3D;
using Simkit::Physics::PhysicsBody3D;
using Testing::SimWorld;

// The multiplier is 1 + percent / 100, so 50 gives 1.5 and -100 gives 0. An unset percent falls
// back to the previous one, and with both unset the result is 1. A percent of zero counts as set,
// so the previous 20 is ignored. Nothing stops the result at zero: -100000 gives 1 - 1000 = -999.
TEST(GameSpeedMultiplier, MultiplierTable) {
  const FP unset = SpeedMultiplier::Undefined();
  struct Case {
    FP percent, previous;
    FP expected;
  } cases[] = {{FP::FromInt(50), unset, FP::FromString("1.5")},
               {unset, unset, FP::One},
               {unset, FP::FromInt(-50), FP::Half},
               {FP::Zero, FP::FromInt(20), FP::One},
               {FP::FromInt(-100000), unset, FP::FromInt(-999)},
               {FP::FromInt(-100), unset, FP::Zero}};
  for (const auto& c : cases) {
    SpeedMultiplier m{c.percent, c.previous};
    EXPECT_EQ(m.GetMultiplier(), c.expected) << c.percent.ToString();
  }
  // Apply multiplies the given speed: 4 * 1.5 = 6.
  EXPECT_EQ((SpeedMultiplier{FP::FromInt(50), unset}.Apply(FP::FromInt(4))), FP::FromInt(6));
}

TEST(GameAimTarget, CombinedFlags) {
  AimTarget t{};
  t.SetAimTargetFlag(TargetingFlags::Damageable | TargetingFlags::Alive, true);
  t.PerFrameEnabledFlags = TargetingFlags::Damaged;
  t.PerFrameDisabledFlags = TargetingFlags::Damaged | TargetingFlags::Alive;
  // Damageable, Alive and Damaged are on before the disabled mask takes away Damaged and Alive.
  // Damaged stands in both masks, which shows that disabling wins over enabling.
  EXPECT_EQ(t.GetCombinedFlags(), TargetingFlags::Damageable);
  t.SetAimTargetFlag(TargetingFlags::Damageable, false);
  // Alive is still set in Flags although the frame's mask disables it: the per-frame masks affect
  // the combined result and leave the lasting flags alone.
  EXPECT_EQ(t.Flags, TargetingFlags::Alive);
}

TEST(GameShootArrayData, FourShotsThenOverflow) {
  ShootArrayData shots{};
  for (int i = 0; i < 4; ++i) shots.Add(i, FPVector3::Zero, FPVector3::Forward);
  EXPECT_EQ(shots.ShotCount, 4);
  EXPECT_EQ(shots.ShootData()[3].OriginPointIndex, 3);
  // Four shots fill the array. The fifth must throw before the count moves, which the last check
  // confirms.
  EXPECT_THROW(shots.Add(4, FPVector3::Zero, FPVector3::Forward), Simkit::InvalidOperationError);
  EXPECT_EQ(shots.ShotCount, 4);
}

struct StructureWorld : SimWorld {
  StructureWorld() : SimWorld(false) {}
  // Writes both sides of each link, the parent's list and the child's Child component, since the
  // code under test follows links in both directions. The list is filled first, and the Parent
  // component that refers to it is added at the end.
  EntityRef MakeParent(std::initializer_list<EntityRef> children) {
    const EntityRef parent = F->Create();
    Parent p{F->AllocateList<EntityRef>()};
    for (EntityRef c : children) {
      F->ResolveList(p.ChildEntities).Add(c);
      F->Set<Child>(c, Child{0, parent, 0, Transform3D{}});
    }
    F->Add<Parent>(parent, p);
    return parent;
  }
};

TEST(GameVehicle, ParentVehicleAndEmptiness) {
  StructureWorld w;
  Frame& f = *w.F;
  const EntityRef turret = f.Create();
  f.Add<Vehicle>(turret, Vehicle{0, 0, VehicleState::Empty, 0, {}, {}});
  const EntityRef crate = f.Create();
  const EntityRef hover = w.MakeParent({crate, turret});
  f.Add<Vehicle>(hover, Vehicle{0, 0, VehicleState::Empty, 0, {}, {}});
  const EntityRef loose = f.Create();

  // The turret is a vehicle itself, yet the answer is the hover above it: a parent that is a
  // vehicle is preferred over the entity itself. The hover has no parent and answers with itself,
  // and an entity with neither gives None.
  EXPECT_EQ(Vehicle::FindParentVehicle(f, turret), hover);
  EXPECT_EQ(Vehicle::FindParentVehicle(f, hover), hover);
  EXPECT_EQ(Vehicle::FindParentVehicle(f, loose), EntityRef::None);
  EXPECT_EQ(Vehicle::FindParentVehicle(f, crate), hover);  // the crate's parent is a vehicle

  EntityRef root{};
  // Asked about a seat, the check covers the whole vehicle and hands back its root through the
  // last argument.
  EXPECT_TRUE(Vehicle::IsCompletelyEmpty(f, turret, root));
  EXPECT_EQ(root, hover);
  // One seat that is not Empty is enough to make the whole vehicle count as occupied, even when
  // the question is asked of the hover.
  f.Get<Vehicle>(turret).State = VehicleState::Idle;
  EXPECT_FALSE(Vehicle::IsCompletelyEmpty(f, hover, root));

  // Seats pass damage to the vehicle; a child crate without Vehicle does not.
  f.Add<Health>(hover);
  EXPECT_EQ(FindEntityWithHealth(f, turret), hover);
  EXPECT_EQ(FindEntityWithHealth(f, crate), EntityRef::None);
  EXPECT_EQ(FindEntityWithHealth(f, hover), hover);
}

TEST(GameParent, RemovingTheLastChildRemovesTheParentComponent) {
  StructureWorld w;
  Frame& f = *w.F;
  const EntityRef a = f.Create();
  const EntityRef b = f.Create();
  const EntityRef parent = w.MakeParent({a, b});
  Parent::RemoveChildReference(f, a, parent);
  EXPECT_TRUE(f.Has<Parent>(parent));
  // With a gone, b has moved up to index 0, so the list keeps no gap.
  EXPECT_EQ(f.ResolveList(f.Get<Parent>(parent).ChildEntities)[0], b);
  Parent::RemoveChildReference(f, b, parent);
  EXPECT_FALSE(f.Has<Parent>(parent));

  const EntityRef c = f.Create();
  const EntityRef other = w.MakeParent({c});
  // The parent stands at x = 10 and is turned by 90 degrees, which carries the child's local +z
  // onto world +x. The child should thus end at x = 10 + 1 = 11.
  f.Set<Transform3D>(other, Transform3D::Create({FP::FromInt(10), FP::Zero, FP::Zero},
                                                FPQuaternion::FromYaw(FP::FromInt(90))));
  f.Set<Transform3D>(c, Transform3D{});
  f.Get<Child>(c).LocalTransform.Position = {FP::Zero, FP::Zero, FP::One};
  f.Get<Parent>(other).ApplyTransformToChildren(f, f.Get<Transform3D>(other), true);
  EXPECT_EQ(f.Get<Child>(c).LastUpdatedFrame, f.Number());
  // One unit is 65536 raw steps. The allowance of 16 steps, about 0.0002, takes up the rounding of
  // the fixed-point rotation.
  EXPECT_LE(std::llabs(f.Get<Transform3D>(c).Position.X.RawValue - 11 * 65536), 16);
  f.Get<Parent>(other).RemoveAllChildren(f);
  EXPECT_FALSE(f.Has<Child>(c));
}

TEST(GameParent, ParentingCycleDoesNotRecurseForever) {
  StructureWorld w;
  Frame& f = *w.F;
  const EntityRef a = f.Create();
  const EntityRef b = w.MakeParent({a});
  // a is b's child and b's parent.
  f.Add<Parent>(a, Parent{f.AllocateList<EntityRef>()});
  f.ResolveList(f.Get<Parent>(a).ChildEntities).Add(b);
  // Closes the loop: following children from b leads to a, and from a back to b.
  f.Set<Child>(b, Child{0, a, 0, Transform3D{}});
  f.Set<Transform3D>(a, Transform3D{});
  f.Set<Transform3D>(b, Transform3D{});
  f.Get<Child>(a).LocalTransform.Position = {FP::One, FP::Zero, FP::Zero};
  f.Get<Parent>(b).ApplyTransformToChildren(f, f.Get<Transform3D>(b), true);
  // Getting this far shows that the call returned, and the frame stamp shows that a was still
  // moved once despite the loop.
  EXPECT_EQ(f.Get<Child>(a).LastUpdatedFrame, f.Number());
}

TEST(GameGameModeComponents, TimersAndCapturePointOrder) {
  StructureWorld w;
  Frame& f = *w.F;
  GameModeComponent mode{};
  // 100 raw steps are about 0.0015, less than one update takes off. The timer must therefore stop
  // at exactly zero instead of going negative, and stay there on the second update.
  mode.TimeRemaining = FP::FromRaw(100);
  mode.UpdateTimeRemaining(f);
  EXPECT_EQ(mode.TimeRemaining, FP::Zero);
  mode.UpdateTimeRemaining(f);
  EXPECT_EQ(mode.TimeRemaining, FP::Zero);

  const EntityRef p1 = f.Create(), p2 = f.Create(), stranger = f.Create();
  AttackAndDefend aad{};
  EXPECT_EQ(aad.GetCapturePointIndex(f, p1), -1);  // no list yet
  aad.CapturePointEntities = f.AllocateList<EntityRef>();
  f.ResolveList(aad.CapturePointEntities).Add(p1);
  f.ResolveList(aad.CapturePointEntities).Add(p2);
  EXPECT_EQ(aad.GetCapturePointIndex(f, p2), 1);
  EXPECT_EQ(aad.GetCapturePointIndex(f, stranger), -1);
  // Without a current point there is no next one, although the list already holds two.
  EXPECT_EQ(aad.FindNextCapturePoint(f), EntityRef::None);
  aad.CurrentCapturePoint = p1;
  EXPECT_EQ(aad.FindNextCapturePoint(f), p2);
  EXPECT_FALSE(aad.IsLastCapturePoint(f, p1));
  EXPECT_TRUE(aad.IsLastCapturePoint(f, p2));
  aad.CurrentCapturePoint = p2;
  // From the last point there is nowhere to go on to, so the search gives None and does not wrap
  // round to p1.
  EXPECT_EQ(aad.FindNextCapturePoint(f), EntityRef::None);
}

TEST(GameCharacter, GroundedOnlyAwayFromTheZeroContact) {
  Character c{};
  EXPECT_FALSE(c.OnGround());
  // A raw value of 1 is the smallest step above zero, so any contact position other than exact
  // zero counts as ground.
  c.GroundCollision.GroundLocalPosition = {FP::Zero, FP::FromRaw(1), FP::Zero};
  EXPECT_TRUE(c.OnGround());
}

// Drives Vehicle.CollisionDamage with a vehicle body moving along -z into a standing target.
struct CollisionCase {
  // Printed when a row fails, to tell which case it was.
  const char* what;
  FP speed;
  FP threshold;
  FP maxSpeed;
  std::int32_t expectedDamage;
};

// Builds a new world for each call, so damage left by one row cannot add to the next. Returns the
// sum of the damage found, which is 0 when the collision produced none.
std::int32_t RunCollision(const CollisionCase& c, bool targetIsCharacter) {
  SimWorld w(false);
  Frame& f = *w.F;
  HoverVehicleConfig config;
  config.CollisionDamageSpeedThreshold = c.threshold;
  config.ForwardMaxSpeed = c.maxSpeed;
  config.CollisionDamageMaxAmount = FP::FromInt(80);
  // The table's 40 and 80 are the amounts without this factor, so applying it to a standing
  // character would show up as 20 and 40.
  config.CollisionDamageStationaryMultiplier = FP::Half;
  const EntityRef vehicle = f.Create();
  f.Add<Vehicle>(vehicle);
  f.Set<Transform3D>(vehicle, Transform3D{});
  PhysicsBody3D body = PhysicsBody3D::CreateDynamic(FP::FromInt(100), Shape3D::CreateSphere(FP::One));
  body.Velocity = {FP::Zero, FP::Zero, -c.speed};
  f.Set<PhysicsBody3D>(vehicle, body);
  const EntityRef target = f.Create();
  f.Add<Health>(target, Health{100, 0, 0, 100, false});
  if (targetIsCharacter) f.Add<Character>(target, Character{});
  // The target stands at z = -2, in the path of the vehicle, whose velocity points along -z.
  f.Set<Transform3D>(target, Transform3D::Create({FP::Zero, FP::Zero, -FP::Two}));
  CollisionInfo3D info{};
  info.Entity = vehicle;
  info.Other = target;
  info.ContactNormal = FPVector3::Forward;  // pushes the vehicle back along +z
  info.ContactCount = 1;
  info.ContactPoints[0] = {FP::Zero, FP::Zero, -FP::One};
  Vehicle::CollisionDamage(f, vehicle, info, config);
  std::int32_t damage = 0;
  // The damage is not returned by the call but left in the frame as CollisionDamage components, so
  // they are gathered with a filter.
  auto filter = f.Filter<Simulation::CollisionDamage>();
  EntityRef e;
  Simulation::CollisionDamage* hit = nullptr;
  while (filter.Next(e, hit)) {
    damage += hit->DamageInfo.Amount;
    EXPECT_EQ(hit->DamageInfo.TargetEntity, target);
    EXPECT_EQ(hit->DamageInfo.DamageType, DamageType::VehicleCollision);
  }
  return damage;
}

// Damage rises in a straight line from 0 at the threshold to the maximum of 80 at top speed. At
// speed 8 that is 80 * (8 - 4) / (12 - 4) = 40. When threshold and top speed are both 12 there is
// no slope left, and any speed above them gives the full 80.
TEST(GameVehicle, CollisionDamageTable) {
  const CollisionCase cases[] = {
      {"below the threshold", FP::FromInt(3), FP::FromInt(4), FP::FromInt(12), 0},
      {"at the threshold", FP::FromInt(4), FP::FromInt(4), FP::FromInt(12), 0},
      {"half way", FP::FromInt(8), FP::FromInt(4), FP::FromInt(12), 40},
      {"at top speed head-on", FP::FromInt(12), FP::FromInt(4), FP::FromInt(12), 80},
      // Faster than the top speed: clamped, never more than the maximum.
      {"above top speed", FP::FromInt(30), FP::FromInt(4), FP::FromInt(12), 80},
      // A threshold equal to the top speed must not divide by zero.
      {"threshold equals top speed", FP::FromInt(13), FP::FromInt(12), FP::FromInt(12), 80},
      {"threshold equals top speed, slower", FP::FromInt(11), FP::FromInt(12), FP::FromInt(12), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCollision(c, true), c.expectedDamage) << c.what;
}

TEST(GameDamageInfo, DirectionPointsToTheSource) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef target = f.Create(), source = f.Create();
  f.Set<Transform3D>(target, Transform3D{});
  f.Set<Transform3D>(source, Transform3D::Create({FP::FromInt(3), FP::Zero, FP::Zero}));
  const DamageInfo info =
      DamageInfo::Create(f, target, source, EntityRef::None, 1, 25, DamageType::Bullet, 7, true);
  EXPECT_EQ(info.Amount, 25);
  EXPECT_EQ(info.RawAmount, 25);
  // The direction runs from target to source and has unit length: a source 3 units away along +x
  // gives Right, not 3 times Right.
  EXPECT_EQ(info.SourceDirection, FPVector3::Right);
  EXPECT_TRUE(info.IgnoreDamageReduction);
  // When source and target are the same entity their positions have no difference, so there is no
  // direction and the result is the zero vector.
  EXPECT_EQ(DamageInfo::Create(f, target, target, EntityRef::None, 1, 5, DamageType::Kick, 0, false)
                .SourceDirection,
            FPVector3::Zero);
  // The type of the second argument picks the overload: an integer sets Amount and leaves the
  // multiplier at 1, while an FP sets the multiplier and leaves Amount at 0.
  const DamageModifier m = DamageModifier::Create(source, 4);
  EXPECT_EQ(m.Multiplier, FP::One);
  EXPECT_EQ(DamageModifier::Create(source, FP::Half).Amount, 0);
}

// Accepts every effect, and counts stacking.
struct CountingBehaviour final : IStatusEffectBehaviour {
  int Stacked = 0;
  bool Accept = true;
  StatusEffectType Type() const override { return StatusEffectType::Burn; }
  bool OnAdded(Frame&, EntityRef, StatusEffectInfo&) override { return Accept; }
  bool OnStacked(Frame&, EntityRef, const StatusEffectInfo& info, StatusEffectInfo& current) override {
    ++Stacked;
    // Stacking takes over the new timer instead of adding to it, which the test sees as a duration
    // of 2, not 3.
    current.DurationTimer = info.DurationTimer;
    return true;
  }
  bool OnUpdated(Frame&, EntityRef, StatusEffectInfo&) override { return true; }
  bool OnRemoved(Frame&, EntityRef, const StatusEffectInfo&) override { return Accept; }
};

TEST(GameStatusEffect, AddStackAndRemoveRaiseVerifiedEvents) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef target = f.Create();
  CountingBehaviour behaviour;
  StatusEffectInfo burn{};
  burn.Config = {1700};
  burn.DurationTimer = FP::One;
  StatusEffect::AddOrStack(f, target, burn, behaviour);
  burn.DurationTimer = FP::Two;
  // The same config id as before, so this stacks on the existing entry: the behaviour is told once
  // and the list still holds one info.
  StatusEffect::AddOrStack(f, target, burn, behaviour);
  EXPECT_EQ(behaviour.Stacked, 1);
  EXPECT_EQ(f.ResolveList(f.Get<StatusEffect>(target).Infos).Count(), 1);
  EXPECT_EQ(f.ResolveList(f.Get<StatusEffect>(target).Infos)[0].DurationTimer, FP::Two);
  StatusEffect::Remove(f, target, {1700}, behaviour);
  // Removing the only effect takes the whole component away and leaves no empty list behind.
  EXPECT_FALSE(f.Has<StatusEffect>(target));
  // Two records after three calls: adding and removing raise an event each, stacking raises none.
  ASSERT_EQ(f.Events().Records().size(), 2u);
  EXPECT_EQ(f.Events().Records()[0].Id, EventStatusEffectAdded::Id);
  EXPECT_EQ(f.Events().Records()[1].Id, EventStatusEffectRemoved::Id);

  // Predicted frames change the state but raise no lasting events.
  f.Events().Clear();
  f.SetVerified(false);
  StatusEffect::AddOrStack(f, target, burn, behaviour);
  EXPECT_TRUE(f.Has<StatusEffect>(target));
  EXPECT_TRUE(f.Events().Records().empty());
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {
namespace {

TEST(GameComponentRegistration, GameComponentsFollowTheKitsAlphabetically) {
  RegisterGameTypes();
  using Simkit::ComponentRegistry;
  const std::int32_t first = ComponentRegistry::IdOf<AIAiming>();
  // An assertion that stops the test, since the loop below would read the wrong range of ids if
  // the game's types did not come after the kit's.
  ASSERT_GT(first, ComponentRegistry::IdOf<PhysicsBody3D>());
  std::vector<std::string> names;
  std::vector<std::string> singletons;
  // The game's types take 103 ids in a row, from AIAiming at first to ZoneMap at first + 102.
  // Registering another type means changing both numbers, and a new singleton must also join the
  // expected list, which is in id order.
  for (std::int32_t id = first; id < first + 103; ++id) {
    const auto& info = ComponentRegistry::Info(id);
    names.push_back(info.Name);
    if (info.IsSingleton()) singletons.push_back(info.Name);
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.back(), "ZoneMap");
  EXPECT_EQ(ComponentRegistry::IdOf<ZoneMap>(), first + 102);
  EXPECT_EQ(singletons, (std::vector<std::string>{"AttackAndDefend", "GameModeComponent",
                                                  "ScoreConfiguration", "TeamDeathmatch", "Tutorial"}));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {
namespace {

TEST(GameHoverThruster, PushesUpOverGroundAndNotOverNothing) {
  Testing::SimWorld w(false);
  Frame& f = *w.F;
  HoverVehicleConfig config;
  config.HoverLayerMask = 1;
  config.HoverForce = FP::FromInt(10);
  config.HoverDampingCoefficientRatio = FP::Half;
  HoverThruster thruster{FP::FromInt(2), FP::One, FPVector3::Zero};
  config.HoverThrusters = {thruster};
  const EntityRef vehicle = f.Create();
  f.Set<Transform3D>(vehicle, Transform3D::Create({FP::Zero, FP::One, FP::Zero}));
  f.Set<PhysicsBody3D>(vehicle,
                       PhysicsBody3D::CreateDynamic(FP::FromInt(4), Shape3D::CreateSphere(FP::Half)));
  HoverVehicleStateComponent state{};
  state.HoverPower = FP::One;

  // Nothing lies below yet, so the thruster must add no force at all.
  thruster.Hover(f, vehicle, state, config, FPVector3::Zero);
  EXPECT_EQ(f.Get<PhysicsBody3D>(vehicle).Force, FPVector3::Zero);

  // Only the ground holds a vehicle up: a body in the way does not.
  const EntityRef crate = f.Create();
  f.Set<Transform3D>(crate, Transform3D{});
  f.Set<Simkit::Physics::PhysicsCollider3D>(
      crate, Simkit::Physics::PhysicsCollider3D::Create(
                 Shape3D::CreateBox({FP::FromInt(5), FP::FromRaw(6554), FP::FromInt(5)}), 0));
  thruster.Hover(f, vehicle, state, config, FPVector3::Zero);
  EXPECT_EQ(f.Get<PhysicsBody3D>(vehicle).Force, FPVector3::Zero);

  Simkit::Physics::StaticWorld3D ground;
  ground.Reset(1, 0);
  Simkit::Physics::StaticCollider3D& box = ground.Collider(0);
  box.ShapeType = Simkit::Physics::Shape3DType::Box;
  // 6554 raw steps are about 0.1, so the box centred on the origin has its top at y = 0.1. The
  // line starts at y = 1 and reaches 2 down to y = -1, which is 1.1 below that top.
  box.Extents = {FP::FromInt(5), FP::FromRaw(6554), FP::FromInt(5)};
  ground.Build();
  f.GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(&ground);
  thruster.Hover(f, vehicle, state, config, FPVector3::Zero);
  // The physics system holds only a pointer to ground, which is destroyed before the world, so the
  // pointer is cleared first.
  f.GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(nullptr);
  // The line ends 1.1 below the ground's top: the spring pushes up by mass * force * 1.1 = 44.
  const FPVector3 force = f.Get<PhysicsBody3D>(vehicle).Force;
  // 4 * 10 * 1.1 = 44. The two earlier calls left the force at zero, so this is the third call's
  // push alone. The 64 raw steps allowed are about 0.001, for rounding and for 6554 being not
  // quite 0.1.
  EXPECT_LE(std::llabs(force.Y.RawValue - FP::FromInt(44).RawValue), 64) << force.Y.ToString();
  EXPECT_EQ(force.X, FP::Zero);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
