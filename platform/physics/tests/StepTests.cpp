/*
 * Steps small physics worlds and checks where bodies end up, how they turn, which signals they
 * raise and when they sleep. Tests with static geometry build it into the world before Start, then
 * add bodies, step, and read the components back through entity references. Settled results are
 * compared within tolerances, while results that must repeat bit for bit are compared with
 * EXPECT_EQ. Two tests leave the stepping out and call the body's own methods for impulses and
 * inertia. Tests about signals hand a Recorder to Start and read its counters between steps.
 */
#include <gtest/gtest.h>

#include "PhysicsTestWorld.h"

using namespace PhysicsTest;

namespace {

StaticsBuilder Floor() {
  StaticsBuilder b;
  // The box is given by centre and half extents: centre -0.5 plus half height 0.5 puts the top at
  // 0, and the underside lies at -1.
  b.Box(V("0", "-0.5", "0"), V(20, 0, 20) + V("0", "0.5", "0"));  // top face at y = 0
  return b;
}

TEST(Step, SphereDroppedOnBoxFloorComesToRest) {
  World w;
  Floor().BuildInto(w.Statics);
  w.Start();
  const EntityRef ball = w.AddBody(V(0, 3, 0), Shape3D::CreateSphere(FP::Half), I(1));
  w.Step(240);
  const auto& t = w.Frame->Get<Transform3D>(ball);
  const auto& b = w.Frame->Get<PhysicsBody3D>(ball);
  EXPECT_NEAR(Real(t.Position.Y), 0.5, 0.02);
  EXPECT_NEAR(Real(t.Position.X), 0.0, 1e-3);
  EXPECT_LT(Real(b.Velocity.Magnitude()), 0.05);
}

// Bodies far apart are solved separately; a stack elsewhere must not change a single bit of
// a body that never touches it, nor may the solver stop early on either.
TEST(Step, SeparateGroupsMoveAsIfAlone) {
  // Writes the ball's end position, and the top box's position only when the stack was built;
  // without it, top keeps the caller's value.
  auto run = [](bool withStack, FPVector3& ball, FPVector3& top) {
    World w;
    Floor().BuildInto(w.Statics);
    w.Start();
    const EntityRef b = w.AddBody(V(-8, 3, 0), Shape3D::CreateSphere(FP::Half), I(1));
    w.Frame->Get<PhysicsBody3D>(b).Velocity = V(2, 0, 1);
    EntityRef last = EntityRef::None;
    if (withStack) {
      const Shape3D box = Shape3D::CreateBox(V("0.5", "0.5", "0.5"));
      // Half extents of 0.5 put the centres at 0.52, 1.52 and 2.52, so the lowest box drops 0.02
      // while the others start face to face. The masses 1, 2 and 3 put the heaviest on top, the
      // harder case for a solver.
      for (int i = 0; i < 3; ++i) last = w.AddBody(V("8", "0.52", "0") + V(0, i, 0), box, I(1 + i));
    }
    w.Step(200);
    ball = w.Frame->Get<Transform3D>(b).Position;
    if (withStack) top = w.Frame->Get<Transform3D>(last).Position;
  };
  FPVector3 alone{}, together{}, top{};
  run(false, alone, top);
  run(true, together, top);
  // Exact on purpose: a tolerance would hide a group that leaks into another by a few bits.
  EXPECT_EQ(alone, together);
  EXPECT_NEAR(Real(top.Y), 2.5, 0.05);
}

TEST(Step, BoxStackSettlesWithoutDrifting) {
  World w;
  Floor().BuildInto(w.Statics);
  w.Start();
  const Shape3D box = Shape3D::CreateBox(V("0.5", "0.5", "0.5"));
  EntityRef stack[3];
  // Start heights are 0.52, 1.53 and 2.54, which leaves gaps of 0.02 under the lowest box and 0.01
  // between the others, so each box has to land before the stack can settle.
  for (int i = 0; i < 3; ++i)
    stack[i] = w.AddBody(V("0", "0.52", "0") + V(0, i, 0) + V("0", "0.01", "0") * I(i), box, I(1));
  w.Step(300);
  for (int i = 0; i < 3; ++i) {
    const auto& t = w.Frame->Get<Transform3D>(stack[i]);
    EXPECT_NEAR(Real(t.Position.Y), 0.5 + i, 0.03) << i;
    EXPECT_NEAR(Real(t.Position.X), 0.0, 0.01) << i;
    EXPECT_NEAR(Real(t.Position.Z), 0.0, 0.01) << i;
    // W is the cosine of half the turn, so 0.999 allows about 5 degrees of tilt in total.
    EXPECT_GT(Real(t.Rotation.W), 0.999)
        << i << " " << Real(t.Rotation.X) << " " << Real(t.Rotation.Y) << " " << Real(t.Rotation.Z);
  }
  // And it stays put.
  const FPVector3 before = w.Frame->Get<Transform3D>(stack[2]).Position;
  w.Step(120);
  EXPECT_NEAR(Real(w.Frame->Get<Transform3D>(stack[2]).Position.Y), Real(before.Y), 0.005);
}

// No step runs here: impulses change the velocities at once, so each result can be checked by
// hand.
TEST(Step, ImpulseAtPointSpinsTheBody) {
  World w;
  w.Start();
  // Solid sphere, mass 2, radius 1: inertia 0.8.
  const EntityRef e = w.AddBody(V(0, 0, 0), Shape3D::CreateSphere(FP::One), I(2));
  auto& b = w.Frame->Get<PhysicsBody3D>(e);
  const auto& t = w.Frame->Get<Transform3D>(e);
  b.AddLinearImpulseAtPosition(V(0, 0, 2), V(1, 0, 0), t);
  // Linear part: J / m = 2 / 2 = 1.
  EXPECT_NEAR(Real(b.Velocity.Z), 1.0, 1e-4);
  // r x J = (1,0,0) x (0,0,2) = (0,-2,0); w = J / I = -2.5 about y.
  EXPECT_NEAR(Real(b.AngularVelocity.Y), -2.5, 1e-3);
  EXPECT_NEAR(Real(b.AngularVelocity.X), 0.0, 1e-4);
  EXPECT_NEAR(Real(b.AngularVelocity.Z), 0.0, 1e-4);
  // Point velocity is v + w x r: (0,-2.5,0) x (1,0,0) = (0,0,2.5), added to the linear 1.
  EXPECT_NEAR(Real(b.GetPointVelocity(V(1, 0, 0), t).Z), 1.0 + 2.5, 1e-3);
  // Frozen axes take no spin.
  b.AngularVelocity = {};
  // The spin was zeroed first, so whatever shows up after the impulse could only come from the
  // impulse.
  b.SetRotationFreeze(PhysicsBody3D::FreezeRotationY);
  b.AddAngularImpulse(V(0, 4, 0), t);
  EXPECT_EQ(b.AngularVelocity, FPVector3{});
  // Inertia scale and centre of mass round trip.
  b.SetInertiaScale(I(2));
  // The scale must apply to the unscaled tensor: if it multiplied the current one, 2 followed by 1
  // would leave 1.6 instead of 0.8.
  b.SetInertiaScale(FP::One);
  EXPECT_NEAR(Real(b.GetInertia().X), 0.8, 1e-3);
  b.SetCenterOfMass(V(0, 1, 0));
  b.ResetCenterOfMass();
  EXPECT_EQ(b.CenterOfMass, FPVector3{});
}

TEST(Step, WorldInverseInertiaIsTheRotatedTensorWithFrozenAxesCleared) {
  // The tensor is worked out entry by entry; it must be exactly R * diag(I) * R^T as the matrix
  // products round it, with the rows and columns of frozen axes cleared, for every freeze.
  PhysicsBody3D b = PhysicsBody3D::CreateDynamic(I(3), Shape3D::CreateBox(V("0.5", "1.25", "2")));
  const FPQuaternion turns[] = {FPQuaternion::Identity, FPQuaternion::Euler(I(30), I(-75), I(140)),
                                FPQuaternion::Euler(I(0), I(211), I(0)),
                                FPQuaternion::Euler(I(-89), I(3), I(47))};
  for (uint32_t freeze = 0; freeze < 8; ++freeze) {
    // Multiplying by the X flag moves the three counter bits onto the freeze flags, which relies
    // on X, Y and Z being neighbouring bits in that order. A count of 5 freezes X and Z.
    b.SetRotationFreeze(freeze * PhysicsBody3D::FreezeRotationX);
    for (const FPQuaternion& q : turns) {
      const FPMatrix3x3 r = FPMatrix3x3::FromQuaternion(q);
      // Keep this order of products: fixed-point multiplication rounds, so another grouping could
      // differ in the last bits and fail the exact comparison.
      FPMatrix3x3 want = r * FPMatrix3x3::Diagonal(b.InverseInertia) * r.Transposed();
      // Pointers to the named entries let the loop below reach them by row and column.
      FP* cells[3][3] = {{&want.M00, &want.M01, &want.M02},
                         {&want.M10, &want.M11, &want.M12},
                         {&want.M20, &want.M21, &want.M22}};
      // An entry goes to zero when its row or its column is frozen. With freeze 2 (Y alone) the
      // middle row and column are cleared and M00, M02, M20 and M22 stay.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          if ((freeze >> i & 1u) != 0 || (freeze >> j & 1u) != 0) *cells[i][j] = FP::Zero;
      EXPECT_EQ(b.WorldInverseInertia(q), want) << "freeze " << freeze;
    }
  }
}

// Counts the signals and keeps the last payload of each kind. LastTrigger is shared by enter and
// exit, so check the counters first to know which of the two wrote it.
struct Recorder : SystemSignalsOnly,
                  ISignalOnCollisionEnter3D,
                  ISignalOnTriggerEnter3D,
                  ISignalOnTriggerExit3D {
  bool Ignore = false;
  int Collisions = 0, Enters = 0, Exits = 0;
  CollisionInfo3D Last;
  TriggerInfo3D LastTrigger;
  void OnCollisionEnter3D(Frame&, CollisionInfo3D& info) override {
    ++Collisions;
    // Copied before the flag is set, so Last holds the info as it was delivered.
    Last = info;
    if (Ignore) info.IgnoreCollision = true;
  }
  void OnTriggerEnter3D(Frame&, const TriggerInfo3D& info) override {
    ++Enters;
    LastTrigger = info;
  }
  void OnTriggerExit3D(Frame&, const TriggerInfo3D& info) override {
    ++Exits;
    LastTrigger = info;
  }
};

TEST(Step, CollisionEnterCarriesContactAndCanBeIgnored) {
  for (bool ignore : {false, true}) {
    World w;
    Floor().BuildInto(w.Statics);
    // The pointer is still read after Start has been given it, so the recorder has to live until
    // the last check of this round.
    auto* rec = new Recorder;
    rec->Ignore = ignore;
    w.Start(rec);
    const EntityRef ball = w.AddBody(V(0, 2, 0), Shape3D::CreateSphere(FP::Half), I(1));
    w.Step(120);
    // One enter in both runs: neither resting on the floor nor sinking through it over many steps
    // may raise it again.
    EXPECT_EQ(rec->Collisions, 1) << ignore;
    EXPECT_EQ(rec->Last.Entity, ball);
    EXPECT_TRUE(rec->Last.IsStatic);
    EXPECT_EQ(rec->Last.StaticColliderIndex, 0);
    EXPECT_GE(rec->Last.ContactCount, 1);
    // The normal points up, from the floor towards the ball.
    EXPECT_NEAR(Real(rec->Last.ContactNormal.Y), 1.0, 1e-3);
    EXPECT_NEAR(Real(rec->Last.AverageContactPoint().Y), 0.0, 0.06);
    const FP y = w.Frame->Get<Transform3D>(ball).Position.Y;
    if (ignore)
      EXPECT_LT(Real(y), -1.0);  // fell through the floor
    else
      EXPECT_NEAR(Real(y), 0.5, 0.02);
  }
}

TEST(Step, TriggerRaisesEnterOnceAndExitOnce) {
  // A body passes through a static trigger; another one is destroyed inside an entity trigger.
  World w;
  StaticsBuilder s;
  // The final true makes this box a trigger; it spans -1 to 1 on x.
  s.Box(V(0, 0, 0), V(1, 1, 1), 0, true);
  s.BuildInto(w.Statics);
  auto* rec = new Recorder;
  w.Start(rec);
  const EntityRef ball = w.AddBody(V(-3, 0, 0), Shape3D::CreateSphere(FP::Half), I(1));
  auto& body = w.Frame->Get<PhysicsBody3D>(ball);
  body.GravityScale = FP::Zero;
  // With radius 0.5 the ball enters at x = -1.5 and leaves at 1.5. That is 4.5 units from the
  // start, or 0.75 s at speed 6, and has to fit into the 60 steps.
  body.Velocity = V(6, 0, 0);
  w.Step(60);
  EXPECT_EQ(rec->Enters, 1);
  EXPECT_EQ(rec->Exits, 1);
  EXPECT_TRUE(rec->LastTrigger.IsStatic);
  EXPECT_EQ(rec->LastTrigger.Entity, ball);
  EXPECT_EQ(rec->LastTrigger.StaticColliderIndex, 0);

  const EntityRef zone = w.AddCollider(V(20, 0, 0), Shape3D::CreateSphere(I(2)), 0, true);
  const EntityRef visitor = w.AddBody(V(20, 0, 0), Shape3D::CreateSphere(FP::Half), I(1));
  w.Frame->Get<PhysicsBody3D>(visitor).GravityScale = FP::Zero;
  w.Step(5);
  // The counters run on from the first half, so 2 means one more enter.
  EXPECT_EQ(rec->Enters, 2);
  EXPECT_EQ(rec->LastTrigger.Other, zone);
  // Destroying the body must end the overlap too; the exit still names the entity although it no
  // longer exists.
  w.Frame->Destroy(visitor);
  w.Step(5);
  EXPECT_EQ(rec->Exits, 2);
  EXPECT_EQ(rec->LastTrigger.Entity, visitor);
  EXPECT_EQ(rec->Enters, 2);
}

TEST(Step, DisabledStaticColliderLetsBodiesThrough) {
  World w;
  Floor().BuildInto(w.Statics);
  w.Start();
  const EntityRef ball = w.AddBody(V(0, 1, 0), Shape3D::CreateSphere(FP::Half), I(1));
  w.Step(120);
  // An assertion that stops the test: with the ball still awake, the fall below would prove
  // nothing about waking.
  ASSERT_TRUE(w.Frame->Get<PhysicsBody3D>(ball).IsSleeping());
  // Switching the floor off wakes what rests on it.
  SetStaticColliderEnabled(*w.Frame, 0, false);
  EXPECT_FALSE(IsStaticColliderEnabled(*w.Frame, 0));
  w.Step(60);
  // The floor's underside is at -1, so a centre below it has passed the whole box.
  EXPECT_LT(Real(w.Frame->Get<Transform3D>(ball).Position.Y), -1.0);
  SetStaticColliderEnabled(*w.Frame, 0, true);
  EXPECT_TRUE(IsStaticColliderEnabled(*w.Frame, 0));
  // The floor is the one static collider, at index 0, so index 1 is already out of range.
  EXPECT_THROW(SetStaticColliderEnabled(*w.Frame, 1, false), ArgumentOutOfRangeError);
}

TEST(Step, BodiesCollideWithEachOtherAndKinematicsPush) {
  World w;
  Floor().BuildInto(w.Statics);
  w.Start();
  const EntityRef low = w.AddBody(V(0, 1, 0), Shape3D::CreateCapsule(FP::Half, FP::Half), I(1));
  // Without the freeze the capsule could tip over under the sphere, and its height would no longer
  // be 1 (half height 0.5 plus radius 0.5).
  w.Frame->Get<PhysicsBody3D>(low).SetRotationFreeze(PhysicsBody3D::FreezeRotationAll);
  const EntityRef high = w.AddBody(V(0, 3, 0), Shape3D::CreateSphere(FP::Half), I(1));
  w.Step(180);
  // Capsule stands on the floor (bottom at 0), sphere sits on top of it or rolled off.
  EXPECT_NEAR(Real(w.Frame->Get<Transform3D>(low).Position.Y), 1.0, 0.03);
  // A sphere that rolled off rests at 0.5, so 0.45 accepts both outcomes and still catches one
  // that sank.
  EXPECT_GT(Real(w.Frame->Get<Transform3D>(high).Position.Y), 0.45);
  // A kinematic paddle moving into a resting body pushes it along.
  const EntityRef target = w.AddBody(V(5, 1, 0), Shape3D::CreateBox(V("0.5", "0.5", "0.5")), I(1));
  w.Step(60);
  const EntityRef paddle = w.Frame->Create();
  w.Frame->Add(paddle, Transform3D{V(3, 1, 0), FPQuaternion::Identity});
  w.Frame->Add(paddle, PhysicsCollider3D::Create(Shape3D::CreateBox(V("0.5", "0.5", "0.5"))));
  PhysicsBody3D kin = PhysicsBody3D::CreateKinematic();
  // The facing sides start at x = 3.5 and 4.5, so the paddle needs half a second to reach the
  // target and then has to push it more than 0.5.
  kin.Velocity = V(2, 0, 0);
  w.Frame->Add(paddle, kin);
  w.Step(60);
  EXPECT_GT(Real(w.Frame->Get<Transform3D>(target).Position.X), 5.5);
}

}  // namespace

namespace {

TEST(Step, DegenerateBodiesNeitherCrashNorStick) {
  // Coincident bodies of every shape pair, zero-size shapes and a zero time step.
  World w;
  Floor().BuildInto(w.Statics);
  w.Start();
  const Shape3D shapes[] = {Shape3D::CreateSphere(FP::Half), Shape3D::CreateBox(V("0.5", "0.5", "0.5")),
                            Shape3D::CreateCapsule(FP::Half, FP::Half), Shape3D::CreateSphere(FP::Zero),
                            Shape3D::CreateBox(V(0, 0, 0))};
  std::vector<EntityRef> bodies;
  // Two bodies share each position, so indices 2s and 2s + 1 hold the pair of shape s; pairs stand
  // 3 units apart and do not touch each other.
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 2; ++k) bodies.push_back(w.AddBody(V(i * 3, 2, 0), shapes[i], I(1)));
  // Stepping with no time while the pairs coincide covers divisions by the time step and contacts
  // without a direction.
  w.Frame->SetDeltaTime(FP::Zero);
  w.Step(2);
  w.Frame->SetDeltaTime(FP::FromRaw(1092));
  w.Step(120);
  for (size_t i = 0; i < bodies.size(); i += 2) {
    const FPVector3 a = w.Frame->Get<Transform3D>(bodies[i]).Position,
                    b = w.Frame->Get<Transform3D>(bodies[i + 1]).Position;
    EXPECT_GT(Real(a.Y), -0.1) << i;  // none fell through the floor
    // Indices 0 to 5 are the sphere, box and capsule pairs. The zero-size pairs have no volume to
    // push apart, so they only have to stay above the floor.
    if (i < 6) {
      EXPECT_GT(Real((a - b).Magnitude()), 0.5) << i;  // solid pairs pushed apart
    }
  }
}

}  // namespace
