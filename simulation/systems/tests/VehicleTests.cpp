/*
 * Drives vehicles through a small game world and checks who sits where, which team a vehicle has,
 * what scores and events follow, and how the hover vehicle and turret move. VehicleWorld spawns
 * both, links the turret to the hover vehicle as a seat and parks three characters; the tests then
 * raise signals directly or step the world with player input. Changes made by a signal show at
 * once, while movement, power decay and noticing a lost driver need steps. Expected numbers come
 * from the configurations in kVehicleContent, so a change there moves them.
 */
#include <gtest/gtest.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Systems/Vehicles/VehicleSystem.h>
#include <ZibbleRaiders/Simulation/VehicleStateMachine/VehicleStates.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsBody3D;
using Testing::ModesWorld;

// A hover vehicle of mass 100 on four thrusters that hovers over layer 8, and a turret seat.
const char* const kVehicleContent = R"({"Assets": [
  {"$type": "HoverVehicleConfig", "Path": "Test/HoverConfig", "Id": 9300,
   "SeatPosition": {"X": 0, "Y": 1, "Z": 0}, "ExitPosition": {"X": 2, "Y": 0, "Z": 0},
   "ForwardMaxSpeed": 10, "ForwardAcceleration": 20, "StrafeMaxSpeed": 5, "StrafeAcceleration": 10, "TurnSpeed": 90,
   "StoppingDeacceleration": 20, "HoverLayerMask": 256, "HoverForce": 30, "HoverForceDecreaseSpeed": 1,
   "HoverForceIncreaseSpeed": 2, "HoverDampingCoefficientRatio": 0.5,
   "HoverThrusters": [
     {"Position": {"X": -1, "Y": 0, "Z": 1.5}, "Distance": 1.5, "ForceMultiplier": 1},
     {"Position": {"X": 1, "Y": 0, "Z": 1.5}, "Distance": 1.5, "ForceMultiplier": 1},
     {"Position": {"X": -1, "Y": 0, "Z": -1.5}, "Distance": 1.5, "ForceMultiplier": 1},
     {"Position": {"X": 1, "Y": 0, "Z": -1.5}, "Distance": 1.5, "ForceMultiplier": 1}],
   "MaxAngle": 30, "CollisionDamageSpeedThreshold": 2, "CollisionDamageMaxAmount": 50,
   "CollisionDamageStationaryMultiplier": 0.25},
  {"$type": "TurretConfig", "Path": "Test/TurretConfig", "Id": 9301, "RotateSpeed": 90},
  {"$type": "EntityPrototype", "Path": "Test/Hover", "Id": 9310, "Components": [
    {"$type": "Transform3DPrototype"},
    {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 2, "Extents": {"X": 1, "Y": 0.4, "Z": 1.6}}, "Layer": 2},
    {"$type": "PhysicsBody3DPrototype", "Mass": 100},
    {"$type": "TeamPrototype", "TeamId": 1},
    {"$type": "VehiclePrototype", "VehicleConfig": 9300, "State": 1},
    {"$type": "HealthPrototype", "Amount": 300, "MaxAmount": 300}]},
  {"$type": "EntityPrototype", "Path": "Test/Turret", "Id": 9311, "Components": [
    {"$type": "Transform3DPrototype"},
    {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 2, "Extents": {"X": 0.4, "Y": 0.4, "Z": 0.4}}, "Layer": 2},
    {"$type": "PhysicsBody3DPrototype", "IsKinematic": true},
    {"$type": "TeamPrototype", "TeamId": 1},
    {"$type": "VehiclePrototype", "VehicleConfig": 9301, "State": 1}]}
]})";

// Far enough from the hover vehicle at the origin that parked characters do not touch it.
const FPVector3 kFar{FP::FromInt(60), FP::Zero, FP::FromInt(60)};

// A and B are on team 1 and E is on team 2, which gives the tests a driver, a gunner of the same
// side and an enemy.
struct VehicleWorld : ModesWorld {
  EntityRef Hover, Turret;
  EntityRef PlayerA, A, PlayerB, B, PlayerE, E;

  VehicleWorld() : ModesWorld(kVehicleContent) {
    Hover = Spawn(9310, {FP::Zero, FP::One, FP::Zero});
    Turret = Spawn(9311, {});
    // The turret rides on the hover vehicle, as the hover's prototype will attach it.
    Child child{};
    // The link is held on both sides: Child names the vehicle and the seat's place relative to it,
    // one unit up, while the Parent list below names the vehicle's seats.
    child.ParentEntity = Hover;
    child.LocalTransform = Transform3D::Create({FP::Zero, FP::One, FP::Zero});
    F->Add<Child>(Turret, child);
    const ListHandle<EntityRef> seats = F->AllocateList<EntityRef>(1);
    F->ResolveList(seats).Add(Turret);
    F->Add<Parent>(Hover, Parent{seats});
    PlayerA = AddPlayer(1);
    A = AddCharacter(PlayerA, kFar);
    PlayerB = AddPlayer(1);
    B = AddCharacter(PlayerB, kFar);
    PlayerE = AddPlayer(2);
    E = AddCharacter(PlayerE, kFar);
  }
  Vehicle& V(EntityRef e) { return F->Get<Vehicle>(e); }
  PhysicsBody3D& Body() { return F->Get<PhysicsBody3D>(Hover); }
  HoverVehicleStateComponent& HoverState() { return F->Get<HoverVehicleStateComponent>(Hover); }
  // Driver, state and team are set by the time the signal returns, so a test can check them
  // without a step.
  void Enter(EntityRef vehicle, EntityRef character) {
    F->Signal(&ISignalEnterVehicle::EnterVehicle, vehicle, character);
  }
  void Exit(EntityRef vehicle, EntityRef character) {
    F->Signal(&ISignalExitVehicle::ExitVehicle, vehicle, character);
  }
};

TEST(GameVehicle, EnterChangeSeatAndExitMoveTheDriverTheTeamAndTheState) {
  VehicleWorld w;
  Frame& f = w.Fr();
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Empty);
  // The prototype gives team 1, yet with nobody aboard the vehicle reads 0.
  EXPECT_EQ(GetTeamId(f, w.Hover), 0) << "an empty vehicle is neutral";
  EXPECT_EQ(f.Get<HoverVehicleStateComponent>(w.Hover).HoverPower, FP::Zero);

  w.Enter(w.Hover, w.A);
  EXPECT_EQ(w.V(w.Hover).DriverEntity, w.A);
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Idle);
  EXPECT_EQ(w.V(w.Hover).EnteredStateFrameNumber, f.Number());
  EXPECT_EQ(GetOwningPlayer(f, w.Hover), w.PlayerA);
  EXPECT_EQ(GetTeamId(f, w.Hover), 1) << "the first driver gives it his team";
  EXPECT_EQ(GetTeamId(f, w.Turret), 1);

  // To the turret: the hover vehicle is empty but keeps its team while a seat is taken.
  f.Signal(&ISignalChangeSeat::ChangeSeat, w.Hover, w.Turret, w.A);
  EXPECT_EQ(w.V(w.Turret).DriverEntity, w.A);
  EXPECT_EQ(w.V(w.Turret).State, VehicleState::Idle);
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Empty);
  EXPECT_FALSE(f.Has<Owner>(w.Hover));
  EXPECT_EQ(GetTeamId(f, w.Hover), 1);
  // Left completely empty, it turns neutral again.
  w.Exit(w.Turret, w.A);
  EXPECT_EQ(w.V(w.Turret).State, VehicleState::Empty);
  EXPECT_EQ(GetTeamId(f, w.Hover), 0);
  // An enemy takes it over.
  w.Enter(w.Hover, w.E);
  EXPECT_EQ(GetTeamId(f, w.Hover), 2);

  // No step has run, so the events are taken from the frame by hand. Two entries are expected, A
  // and then E on the hover vehicle; the change of seat has its own event and adds neither an
  // entry nor an exit.
  w.Events.Take(f);
  ASSERT_EQ(w.Events.All<EventVehicleEntered>().size(), 2u);
  EXPECT_EQ(w.Events.All<EventVehicleEntered>()[0].VehicleEntity, w.Hover);
  EXPECT_EQ(w.Events.All<EventVehicleEntered>()[0].CharacterEntity, w.A);
  ASSERT_EQ(w.Events.All<EventVehicleSeatChanged>().size(), 1u);
  EXPECT_EQ(w.Events.All<EventVehicleSeatChanged>()[0].PreviousVehicleEntity, w.Hover);
  EXPECT_EQ(w.Events.All<EventVehicleSeatChanged>()[0].TargetVehicleEntity, w.Turret);
  ASSERT_EQ(w.Events.All<EventVehicleExited>().size(), 1u);
  EXPECT_EQ(w.Events.All<EventVehicleExited>()[0].VehicleEntity, w.Turret);

  // Predicted frames move drivers the same way, without the events.
  w.ClearEvents();
  // The records were cleared just before, so any found after this exit would come from the
  // predicted frame.
  f.SetVerified(false);
  w.Exit(w.Hover, w.E);
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Empty);
  EXPECT_TRUE(f.Events().Records().empty());
  f.SetVerified(true);
}

TEST(GameVehicle, ADriverDestroyedWhileDrivingLeavesTheVehicleEmptyOnce) {
  VehicleWorld w;
  Frame& f = w.Fr();
  w.Enter(w.Hover, w.A);
  w.Step();
  w.ClearEvents();
  // Destroyed during a frame, gone at its end: the next frame empties the vehicle.
  f.Destroy(w.A);
  f.CommitDestroys();
  w.Step();
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Empty);
  EXPECT_EQ(w.V(w.Hover).DriverEntity, EntityRef::None);
  // These frames would repeat the exit if the vehicle kept its lost driver. The one event still
  // names A, though that entity no longer exists.
  w.Step(5);
  ASSERT_EQ(w.Events.All<EventVehicleExited>().size(), 1u);
  EXPECT_EQ(w.Events.All<EventVehicleExited>()[0].CharacterEntity, w.A);
}

// The destroyer scores VehicleDestroyed and every occupant is put out at the destroyed
// vehicle; friendly fire and neutral wrecks score nothing.
TEST(GameVehicle, DestructionEjectsTheOccupantsAndScoresTheDestroyer) {
  VehicleWorld w;
  Frame& f = w.Fr();
  w.Enter(w.Hover, w.A);
  w.Enter(w.Turret, w.B);
  w.ClearEvents();
  // The death is announced by hand, without touching the vehicle's health. A's entry gave the
  // vehicle team 1, so a destroyer of team 2 is an enemy and scores.
  DamageInfo info{};
  info.TargetEntity = w.Hover;
  info.SourcePlayer = w.PlayerE;
  info.SourceTeamId = 2;
  info.DamageType = DamageType::Explosion;
  f.Signal(&ISignalEntityDied::EntityDied, info);
  EXPECT_EQ(w.Count(w.PlayerE, ScoreType::VehicleDestroyed), 1);
  w.Events.Take(f);
  const auto exits = w.Events.All<EventVehicleExited>();
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].CharacterEntity, w.A);
  EXPECT_EQ(exits[1].CharacterEntity, w.B);
  EXPECT_EQ(exits[1].VehicleEntity, w.Hover) << "the gunner leaves at the hover vehicle's exit";
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Empty);

  for (const EntityRef destroyer : {w.PlayerB, EntityRef::None}) {
    info.SourcePlayer = destroyer;
    info.SourceTeamId = destroyer.IsValid() ? 1 : 0;
    // Losing its occupants made the vehicle neutral, which alone rules out a score. Team 1 is put
    // back so that the destroyer, first a teammate and then nobody, is what decides.
    f.Get<Team>(w.Hover).TeamId = 1;
    f.Signal(&ISignalEntityDied::EntityDied, info);
  }
  f.Get<Team>(w.Hover).TeamId = 0;
  info.SourcePlayer = w.PlayerE;
  info.SourceTeamId = 2;
  f.Signal(&ISignalEntityDied::EntityDied, info);
  EXPECT_EQ(w.Count(w.PlayerE, ScoreType::VehicleDestroyed), 1);
  EXPECT_EQ(w.Count(w.PlayerB, ScoreType::VehicleDestroyed), 0);
}

TEST(GameVehicle, OwnersLeaveWithTheirPlayerAndResetMapRemovesEveryVehicle) {
  VehicleWorld w;
  Frame& f = w.Fr();
  w.Enter(w.Hover, w.A);
  w.Enter(w.Turret, w.B);
  f.Signal(&ISignalPlayerEntityPreDestroy::PlayerEntityPreDestroy, w.PlayerA);
  EXPECT_FALSE(f.Has<Owner>(w.Hover));
  EXPECT_TRUE(f.Has<Owner>(w.Turret));
  f.Signal(&ISignalResetMap::ResetMap);
  // Destroyed entities stay in the frame until the commit, so Exists is checked after it.
  f.CommitDestroys();
  EXPECT_FALSE(f.Exists(w.Hover));
  EXPECT_FALSE(f.Exists(w.Turret));
}

// Checks the force for one thruster without a physics step. With mass 100 and four thrusters, an
// acceleration of 20 gives 100 * 20 / 4 = 500 and one of 10 gives 250. Reverse takes the strafe
// figure, and braking takes the stopping figure of 20.
TEST(GameVehicle, DriveForceCapsForwardAndReverseAndBrakesWhenTooFast) {
  VehicleWorld w;
  Frame& f = w.Fr();
  VehicleView view;
  ASSERT_TRUE(VehicleView::TryGet(f, w.Hover, view));
  const HoverVehicleConfig& config = w.Assets.Get<HoverVehicleConfig>(9300);
  const HoverVehicleStateComponent& state = w.HoverState();
  // Per thruster: mass 100 (as 1 / inverse mass, so a little more) times the acceleration, over 4.
  struct Case {
    const char* what;
    FPVector2 stick;
    FPVector3 velocity;
    FPVector3 force;
  } cases[] = {
      {"forward from rest: ForwardAcceleration",
       {FP::Zero, FP::One},
       {},
       {FP::Zero, FP::Zero, FP::FromInt(500)}},
      {"reverse: capped like a strafe",
       {FP::Zero, FP::MinusOne},
       {},
       {FP::Zero, FP::Zero, FP::FromInt(-250)}},
      {"strafe", {FP::One, FP::Zero}, {}, {FP::FromInt(250), FP::Zero, FP::Zero}},
      {"no input at rest", {}, {}, {}},
      {"no input while moving brakes",
       {},
       {FP::Zero, FP::Zero, FP::FromInt(5)},
       {FP::Zero, FP::Zero, FP::FromInt(-500)}},
      {"faster than the target keeps its speed and brakes",
       {FP::Zero, FP::One},
       {FP::Zero, FP::Zero, FP::FromInt(15)},
       {FP::Zero, FP::Zero, FP::FromInt(-500)}},
  };
  for (const Case& c : cases) {
    // The force depends on the current velocity: at 15, above the top speed of 10, full forward
    // stick gives -500 instead of 500.
    view.Body->Velocity = c.velocity;
    const FPVector3 force =
        HoverVehicle::CalculateAccelerationForce(f, view, config, state, c.stick, FP::One);
    // A raw difference of 1 << 15 is half a unit, which leaves room for rounding in the inverse
    // mass. Y has to be exactly zero, since the drive force must not lift.
    EXPECT_LE(FPMath::Abs(force.X - c.force.X).RawValue, 1 << 15) << c.what << " " << force.X.ToString();
    EXPECT_EQ(force.Y, FP::Zero) << c.what;
    EXPECT_LE(FPMath::Abs(force.Z - c.force.Z).RawValue, 1 << 15) << c.what << " " << force.Z.ToString();
  }
  // Far above the ground the thrusters hold nothing up and the stick drives nothing.
  view.Body->Velocity = {};
  view.Transform->Position = {FP::Zero, FP::FromInt(50), FP::Zero};
  // Full power makes height the reason for the missing force: from 50 up, a thruster's ray of 1.5
  // reaches no ground. The old force is cleared so that the value read comes from this call.
  w.HoverState().HoverPower = FP::One;
  view.Body->ClearForce();
  HoverVehicle::Hover(f, view, config, w.HoverState(), {FP::Zero, FP::One});
  EXPECT_EQ(view.Body->Force, FPVector3::Zero);
}

// Driven forward it powers up, hovers and speeds up to its top speed; left alone, it keeps
// hovering while the power decays, then settles and is frozen once slow.
TEST(GameVehicle, AHoverVehicleHoversDrivesAndSettlesWhenLeft) {
  VehicleWorld w;
  Frame& f = w.Fr();
  w.Enter(w.Hover, w.A);
  GetPlayerInput(f, 0).SetDirection({FP::Zero, FP::One});
  f.Add<PlayerLink>(w.PlayerA, PlayerLink{PlayerRef::FromSlot(0)});
  // The world steps 60 times a second, so this is four seconds. At an acceleration of 20 the top
  // speed of 10 takes about half a second once the vehicle has power.
  w.Step(4 * 60);
  EXPECT_EQ(w.HoverState().HoverPower, FP::One);
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Move);
  const Transform3D& t = f.Get<Transform3D>(w.Hover);
  EXPECT_GT(t.Position.Y, FP::Half) << t.Position.Y.ToString();
  EXPECT_LT(t.Position.Y, FP::FromInt(2)) << t.Position.Y.ToString();
  EXPECT_GT(w.Body().Velocity.Z, FP::FromInt(8)) << w.Body().Velocity.Z.ToString();
  EXPECT_LT(w.Body().Velocity.Z, FP::FromRaw(11 * 65536)) << w.Body().Velocity.Z.ToString();
  EXPECT_EQ(w.V(w.Hover).LastMovingFrameNumber, f.Number() - 1);

  GetPlayerInput(f, 0).SetDirection({});
  // Braking at 20 from a speed of 10 takes about half a second, so one second without stick is
  // enough to reach Idle with the driver still aboard.
  w.Step(60);
  EXPECT_EQ(w.V(w.Hover).State, VehicleState::Idle);
  w.Exit(w.Hover, w.A);
  // Still hovering while the power decays.
  w.Step(30);
  EXPECT_GT(w.HoverState().HoverPower, FP::Zero);
  EXPECT_LT(w.HoverState().HoverPower, FP::One);
  EXPECT_GT(f.Get<Transform3D>(w.Hover).Position.Y, FP::Half);
  // The limit makes a power that does not run out fail the test instead of hanging it. Sleep is
  // waited for after the power has reached zero, and a sleeping body must have a velocity of
  // exactly zero.
  EXPECT_GT(w.StepUntil([&] { return w.HoverState().HoverPower == FP::Zero; }, 600), 0);
  EXPECT_TRUE(w.Body().IsAllowedToSleep());
  EXPECT_GT(w.StepUntil([&] { return w.Body().IsSleeping(); }, 1200), 0);
  EXPECT_EQ(w.Body().Velocity, FPVector3::Zero);
}

TEST(GameVehicle, TheTurretSeatTurnsToTheGunnersAimAndBackWhenLeft) {
  VehicleWorld w;
  Frame& f = w.Fr();
  f.Add<PlayerLink>(w.PlayerB, PlayerLink{PlayerRef::FromSlot(1)});
  w.Enter(w.Turret, w.B);
  GetPlayerInput(f, 1).SetRotationX(FP::FromInt(90));
  // The aim is 90 degrees and the turret turns 90 a second, so 30 frames bring it to 45. With 60
  // more it could have turned 135, so the second check shows that it stops at the aim.
  w.Step(30);
  // 90 degrees per second for half a second (and a bit of rounding).
  const FP yaw = f.Get<Child>(w.Turret).LocalTransform.Rotation.Yaw();
  EXPECT_LE(FPMath::Abs(yaw - FP::FromInt(45)).RawValue, 1 << 12) << yaw.ToString();
  w.Step(60);
  EXPECT_LE(FPMath::Abs(f.Get<Child>(w.Turret).LocalTransform.Rotation.Yaw() - FP::FromInt(90)).RawValue,
            1 << 8);
  // The expected place is worked out from where the vehicle is now, since its body may have moved.
  // A difference of 64 raw is about a thousandth of a unit.
  const FPVector3 world = f.Get<Transform3D>(w.Turret).Position;
  const FPVector3 expected = f.Get<Transform3D>(w.Hover).TransformPoint({FP::Zero, FP::One, FP::Zero});
  EXPECT_LE((world - expected).Magnitude().RawValue, 64) << "the seat rides on its vehicle";
  w.Exit(w.Turret, w.B);
  EXPECT_EQ(f.Get<Child>(w.Turret).LocalTransform.Rotation, FPQuaternion::Identity);
}

TEST(GameVehicle, CollisionsHurtByClosingSpeedAndNeverTheVehiclesOwnSeats) {
  VehicleWorld w;
  Frame& f = w.Fr();
  const EntityRef target = w.E;
  // Straight ahead of the hover vehicle and level with it: the soldier's body is dynamic, so the
  // closing speed is measured along the line between the two.
  w.Place(target, {FP::Zero, FP::One, FP::FromInt(2)});
  w.Enter(w.Hover, w.A);
  struct Case {
    const char* what;
    std::int32_t speed;
    std::int32_t damage;
  } cases[] = {{"at the threshold", 2, 0}, {"half way", 6, 25}, {"head on at top speed", 10, 50}};
  // Damage rises in a straight line from the threshold of 2 to the top speed of 10: a speed of 6
  // gives (6 - 2) / (10 - 2) * 50 = 25, and 10 gives the maximum of 50.
  for (const Case& c : cases) {
    w.Body().Velocity = {FP::Zero, FP::Zero, FP::FromInt(c.speed)};
    Simkit::Physics::CollisionInfo3D info;
    info.Entity = w.Hover;
    info.Other = target;
    info.ContactNormal = {FP::Zero, FP::Zero, FP::MinusOne};
    info.ContactCount = 1;
    info.ContactPoints[0] = f.Get<Transform3D>(w.Hover).Position;
    const std::int32_t before = f.Count<CollisionDamage>();
    // Calling the handler with a contact filled in by hand keeps the vehicle in place and its
    // speed exactly as set above.
    w.Fr().GetSystem<VehicleSystem>().OnCollisionEnter3D(f, info);
    // The handler leaves its damage in CollisionDamage entities. Zero stands if none was made, and
    // those found are destroyed so that the next case does not read them again.
    std::int32_t dealt = 0;
    for (auto [e, hit] : f.Filter<CollisionDamage>()) {
      dealt = hit->DamageInfo.Amount;
      EXPECT_EQ(hit->DamageInfo.SourcePlayer, w.PlayerA) << c.what;
      EXPECT_EQ(hit->DamageInfo.DamageType, DamageType::VehicleCollision) << c.what;
      f.Destroy(e);
    }
    f.CommitDestroys();
    EXPECT_EQ(dealt, c.damage) << c.what;
    EXPECT_EQ(f.Count<CollisionDamage>() - before, 0);
  }
  Simkit::Physics::CollisionInfo3D seat;
  seat.Entity = w.Hover;
  seat.Other = w.Turret;
  // The handler answers through the info it was given: IgnoreCollision set to true keeps the
  // turret from colliding with the vehicle it rides on.
  w.Fr().GetSystem<VehicleSystem>().OnCollisionEnter3D(f, seat);
  EXPECT_TRUE(seat.IgnoreCollision);
}

// Each case pairs content holding one bad value with the exact message expected, which names the
// asset, the member and the value. A dynamic body with zero mass has no inverse mass to compute
// forces with, and a layer has to fit a mask with one bit per layer, as 256 stands for layer 8.
TEST(GameVehicle, VehicleContentTheTickCannotTakeIsRejected) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9390, "Components": [
          {"$type": "VehiclePrototype", "VehicleConfig": 9300, "State": 0}]})",
       R"(Asset "Test/Bad": Member "State": 0 is no vehicle state (Empty 1, Idle 2, Move 3))"},
      {R"({"$type": "HoverVehicleConfig", "Path": "Test/Bad", "Id": 9391, "ForwardMaxSpeed": -1})",
       R"(Asset "Test/Bad": Member "ForwardMaxSpeed": -1 is negative; it is a speed, rate, limit or time)"},
      {R"({"$type": "HoverVehicleConfig", "Path": "Test/Bad", "Id": 9391, "HoverThrusters": [{"Distance": -2}]})",
       R"(Asset "Test/Bad": Member "HoverThrusters.Distance": -2 is negative; it is the length of the thruster's ray)"},
      {R"({"$type": "TurretConfig", "Path": "Test/Bad", "Id": 9392, "RotateSpeed": -90})",
       R"(Asset "Test/Bad": Member "RotateSpeed": -90 is negative; it is a speed)"},
      {R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9393, "Components": [
          {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 1}, "Layer": 32}]})",
       R"(Asset "Test/Bad": Member "Layer": 32 is no physics layer (0..31))"},
      {R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9394, "Components": [
          {"$type": "PhysicsBody3DPrototype", "Mass": 0}]})",
       R"(Asset "Test/Bad": Member "Mass": 0 is not above zero; a dynamic body needs a mass)"},
  };
  for (const Case& c : cases) Testing::ExpectContentRejected(c.text, c.message);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
