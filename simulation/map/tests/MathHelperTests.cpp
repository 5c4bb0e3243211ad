/*
 * Checks the aiming, averaging, collider and body helpers against values worked out by hand.
 * Inputs are mostly small whole numbers, so many results can be compared exactly, and a tolerance
 * of a few raw units appears where a rotation rounds. The collider tests need a Frame, because a
 * compound is created and read through it, while the body tests work on a PhysicsBody3D and use a
 * frame just for its delta time.
 */
#include <gtest/gtest.h>

#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "MapTestUtil.h"
#include "ZibbleRaiders/Simulation/Map/PhysicsBodyExtensions.h"
#include "ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h"

using namespace MapTest;
using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;
using Simkit::Physics::Shape3D;

namespace {

struct PhysicsFrame : ::testing::Test {
  // Runs once before the first test of the suite, so the component types are registered before a
  // fixture object builds its frame.
  static void SetUpTestSuite() { Simkit::Physics::RegisterComponents(); }
  // Declared before frame, whose context points to it: members are built in this order and
  // destroyed in reverse.
  Simkit::SystemSchedule schedule;
  Simkit::Frame frame{Simkit::FrameConfig{}, Simkit::FrameContext{&schedule, nullptr, nullptr}};
};

// The aim comes from the time t at which the shot can reach the target, |toTarget + relative
// velocity * t| = speed * t, a quadratic with a = relative speed squared - speed squared. If a is
// near zero or there is no real solution, the answer is toTarget itself.
TEST(PredictDirection, AimsAtTheMeetingPointOrStraightAtTheTarget) {
  struct Case {
    const char* name;
    FPVector3 toTarget, targetVel, velocity;
    FP speed;
    FPVector3 gravity, expected;
  };
  const Case cases[] = {
      // |a| <= 66/65536: the shot is exactly as fast as the target moves away.
      {"same speed",
       {I(10), FP::Zero, FP::Zero},
       {I(5), FP::Zero, FP::Zero},
       {},
       I(5),
       {},
       {I(10), FP::Zero, FP::Zero}},
      // The target crosses faster than the shot flies: no meeting time (disc < 0).
      {"unreachable",
       {I(10), FP::Zero, FP::Zero},
       {FP::Zero, FP::Zero, I(8)},
       {},
       I(5),
       {},
       {I(10), FP::Zero, FP::Zero}},
      {"still", {I(3), I(4), FP::Zero}, {}, {}, I(7), {}, {I(3), I(4), FP::Zero}},
      // a = 9 - 25, b = 0, c = 100: t = 2.5, the shot meets the target at (10, 0, 7.5).
      {"crossing",
       {I(10), FP::Zero, FP::Zero},
       {FP::Zero, FP::Zero, I(3)},
       {},
       I(5),
       {},
       {I(10), FP::Zero, F("7.5")}},
      // The same with gravity -10: aim 31.25 higher.
      {"crossing with gravity",
       {I(10), FP::Zero, FP::Zero},
       {FP::Zero, FP::Zero, I(3)},
       {},
       I(5),
       {FP::Zero, I(-10), FP::Zero},
       {I(10), F("31.25"), F("7.5")}},
      // Only the relative velocity counts.
      {"moving shooter",
       {I(10), FP::Zero, FP::Zero},
       {I(1), FP::Zero, I(3)},
       {I(1), FP::Zero, FP::Zero},
       I(5),
       {},
       {I(10), FP::Zero, F("7.5")}},
  };
  for (const Case& c : cases) {
    // The result is not normalised: it points to the meeting place, raised by half the gravity
    // times t squared. With t = 2.5 and gravity -10 that is 5 * 6.25 = 31.25.
    EXPECT_EQ(ZibbleRaidersMath::PredictDirection(c.toTarget, c.targetVel, c.velocity, c.speed, c.gravity),
              c.expected)
        << c.name;
  }
}

TEST(VectorAverage, AveragesAndRejectsAnEmptyList) {
  const FPVector3 v[] = {{I(1), I(2), I(3)}, {I(3), I(2), I(-3)}, {I(2), I(5), I(0)}};
  EXPECT_EQ(ZibbleRaidersMath::VectorAverage(v), (FPVector3{I(2), I(3), I(0)}));
  try {
    ZibbleRaidersMath::VectorAverage({});
    FAIL() << "expected an error";
  } catch (const ZibbleRaidersMathException& e) {
    EXPECT_NE(std::string(e.what()).find("VectorAverage"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("empty"), std::string::npos);
  }
}

TEST_F(PhysicsFrame, ColliderCentresAndRadii) {
  const Simkit::Transform3D at{{I(10), I(0), I(5)}, FPQuaternion::FromYaw(I(90))};
  // Two unit spheres at (+-1, 0, 0): centred, radius 2 around the centre, largest child 1.
  const Shape3D spheres[] = {Shape3D::CreateSphere(FP::One, {I(1), FP::Zero, FP::Zero}),
                             Shape3D::CreateSphere(FP::One, {I(-1), FP::Zero, FP::Zero})};
  const PhysicsCollider3D compound = PhysicsCollider3D::CreateCompound(frame, spheres);
  // Starting at 9, the outputs show that both are really written, even when the result is zero.
  FPVector3 local{I(9), I(9), I(9)};
  FP radius = I(9);
  ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, compound, local, radius);
  EXPECT_EQ(local, FPVector3{});
  // The radius reaches the far side of a child, offset 1 + radius 1 = 2, whereas GetColliderRadius
  // reports the largest child radius without its offset.
  EXPECT_EQ(radius, I(2));
  EXPECT_EQ(ZibbleRaidersMath::GetColliderRadius(frame, compound), FP::One);
  EXPECT_EQ(ZibbleRaidersMath::CalculateAverageColliderPosition(frame, compound, at), at.Position);

  // A plain shape uses its own offset and radius; the centre turns with the entity.
  const PhysicsCollider3D box =
      PhysicsCollider3D::Create(Shape3D::CreateBox({I(1), I(1), I(1)}, {FP::Zero, FP::Zero, I(2)}));
  ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, box, local, radius);
  EXPECT_EQ(local, (FPVector3{FP::Zero, FP::Zero, I(2)}));
  EXPECT_EQ(radius, box.Shape.BoundingRadius);
  const FPVector3 centre = ZibbleRaidersMath::CalculateAverageColliderPosition(frame, box, at);
  // A yaw of 90 degrees turns the offset (0, 0, 2) to (2, 0, 0), so the centre is near (12, 0, 5).
  EXPECT_LE(FPMath::Abs(centre.X - I(12)), FP::FromRaw(4));
  EXPECT_LE(FPMath::Abs(centre.Z - I(5)), FP::FromRaw(4));

  // An unreadable compound has no children: zero and 0.
  PhysicsCollider3D broken = compound;
  broken.Children = {};
  ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, broken, local, radius);
  EXPECT_EQ(local, FPVector3{});
  EXPECT_EQ(radius, FP::Zero);
  EXPECT_EQ(ZibbleRaidersMath::GetColliderRadius(frame, broken), FP::Zero);

  // Capsules are not handled by the local position and radius.
  const PhysicsCollider3D capsule = PhysicsCollider3D::Create(Shape3D::CreateCapsule(F("0.5"), FP::One));
  EXPECT_THROW(ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, capsule, local, radius),
               Simkit::InvalidOperationError);
}

TEST(PhysicsBodyExtensions, ChangesScaleWithMass) {
  PhysicsBody3D body = PhysicsBody3D::CreateDynamic(I(4), Shape3D::CreateSphere(FP::One));
  PhysicsBodyExtensions::AddVelocity(body, {I(2), FP::Zero, FP::Zero});
  EXPECT_EQ(body.Velocity, (FPVector3{I(2), FP::Zero, FP::Zero}));
  PhysicsBodyExtensions::AddAcceleration(body, {FP::Zero, I(3), FP::Zero});
  // Acceleration is stored as a force, mass times acceleration = 4 * 3 = 12, and leaves the
  // velocity alone. The immediate form below adds acceleration times delta time to the velocity
  // instead: 4 * 0.5 = 2.
  EXPECT_EQ(body.Force, (FPVector3{FP::Zero, I(12), FP::Zero}));

  Simkit::SystemSchedule schedule;
  Simkit::Frame frame{Simkit::FrameConfig{}, Simkit::FrameContext{&schedule, nullptr, nullptr}};
  frame.SetDeltaTime(F("0.5"));
  PhysicsBodyExtensions::AddAccelerationImmediate(body, frame, {FP::Zero, FP::Zero, I(4)});
  EXPECT_EQ(body.Velocity, (FPVector3{I(2), FP::Zero, I(2)}));

  // Off-centre, the same velocity change also turns the body.
  const Simkit::Transform3D transform{};
  PhysicsBodyExtensions::AddVelocity(body, {FP::Zero, FP::Zero, I(1)}, {I(1), FP::Zero, FP::Zero}, transform);
  EXPECT_EQ(body.Velocity.Z, I(3));
  EXPECT_NE(body.AngularVelocity, FPVector3{});

  // A body without a positive inverse mass takes nothing.
  PhysicsBody3D still = body;
  still.InverseMass = FP::Zero;
  still.Velocity = {};
  PhysicsBodyExtensions::AddVelocity(still, {I(5), FP::Zero, FP::Zero});
  EXPECT_EQ(still.Velocity, FPVector3{});
}

TEST(FPTransform, ScalesThenRotatesThenMoves) {
  const FPTransform t{{I(1), I(2), I(3)}, FPQuaternion::Identity, {I(2), I(3), I(4)}};
  // Scaling comes before moving: 1 * 2 + 1 = 3. The other order would give (1 + 1) * 2 = 4.
  EXPECT_EQ(t.TransformPoint({I(1), I(1), I(1)}), (FPVector3{I(3), I(5), I(7)}));
}

}  // namespace
