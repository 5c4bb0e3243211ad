#include <gtest/gtest.h>

#include "PhysicsTestWorld.h"

using namespace PhysicsTest;

namespace {

// Along +x from the origin: a static sphere at x = 10 (layer 1), a static box face at x = 6
// (layer 2), a dynamic sphere at x = 4 (layer 3) and a static trigger at x = 2.
struct QueryScene : ::testing::Test {
  World w;
  EntityRef dynamicBall;
  void SetUp() override {
    StaticsBuilder s;
    s.Sphere(V(10, 0, 0), I(1), 1);
    s.Box(V(7, 0, 0), V(1, 1, 1), 2);
    s.Box(V(2, 0, 0), V("0.5", "0.5", "0.5"), 4, true);
    s.BuildInto(w.Statics);
    w.Start();
    dynamicBall = w.AddBody(V(4, 0, 0), Shape3D::CreateSphere(FP::Half), I(1), 3);
  }
};

TEST_F(QueryScene, RayAndLineHitTheNearestWithPointNormalAndIndex) {
  Hit3D h;
  ASSERT_TRUE(Raycast(*w.Frame, V(0, 0, 0), V(1, 0, 0), I(20), AllLayers, QueryOptions::HitAll, h));
  EXPECT_EQ(h.Entity, dynamicBall);
  EXPECT_TRUE(h.IsDynamic);
  EXPECT_NEAR(Real(h.Point.X), 3.5, 1e-3);
  EXPECT_NEAR(Real(h.Normal.X), -1.0, 1e-3);
  EXPECT_NEAR(Real(h.CastDistanceNormalized), 3.5 / 20, 1e-3);

  // Without dynamics, the box face at x = 6 is next.
  ASSERT_TRUE(Linecast(*w.Frame, V(0, 0, 0), V(20, 0, 0), AllLayers, QueryOptions::HitStatics, h));
  EXPECT_TRUE(h.IsStatic);
  EXPECT_EQ(h.Entity, EntityRef::None);
  EXPECT_EQ(h.StaticColliderIndex, 1);
  EXPECT_NEAR(Real(h.Point.X), 6.0, 1e-3);
  EXPECT_NEAR(Real(h.Normal.X), -1.0, 1e-3);

  // Masks leave layers out: only the sphere on layer 1 remains.
  ASSERT_TRUE(Linecast(*w.Frame, V(0, 0, 0), V(20, 0, 0), LayerBit(1), QueryOptions::HitAll, h));
  EXPECT_EQ(h.StaticColliderIndex, 0);
  EXPECT_NEAR(Real(h.Point.X), 9.0, 1e-3);
  EXPECT_FALSE(Linecast(*w.Frame, V(0, 0, 0), V(20, 0, 0), LayerBit(5), QueryOptions::HitAll, h));

  // Triggers only when asked for.
  ASSERT_TRUE(Linecast(*w.Frame, V(0, 0, 0), V(20, 0, 0), AllLayers,
                       QueryOptions::HitAll | QueryOptions::HitTriggers, h));
  EXPECT_TRUE(h.IsTrigger);
  EXPECT_NEAR(Real(h.Point.X), 1.5, 1e-3);
}

TEST_F(QueryScene, LinecastAllIsSortedAndDisabledStaticsAreSkipped) {
  std::vector<Hit3D> hits;
  LinecastAll(*w.Frame, V(0, 0, 0), V(20, 0, 0), AllLayers, QueryOptions::HitAll, hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].Entity, dynamicBall);
  EXPECT_EQ(hits[1].StaticColliderIndex, 1);
  EXPECT_EQ(hits[2].StaticColliderIndex, 0);
  SetStaticColliderEnabled(*w.Frame, 1, false);
  LinecastAll(*w.Frame, V(0, 0, 0), V(20, 0, 0), AllLayers, QueryOptions::HitStatics, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].StaticColliderIndex, 0);
  SetStaticColliderEnabled(*w.Frame, 1, true);
  LinecastAll(*w.Frame, V(0, 0, 0), V(20, 0, 0), AllLayers, QueryOptions::HitStatics, hits);
  EXPECT_EQ(hits.size(), 2u);
}

TEST_F(QueryScene, DegenerateCasts) {
  Hit3D h;
  EXPECT_FALSE(Linecast(*w.Frame, V(4, 0, 0), V(4, 0, 0), AllLayers, QueryOptions::HitAll, h));
  EXPECT_FALSE(Raycast(*w.Frame, V(0, 0, 0), V(0, 0, 0), I(5), AllLayers, QueryOptions::HitAll, h));
  EXPECT_THROW(Raycast(*w.Frame, V(0, 0, 0), V(1, 0, 0), I(-1), AllLayers, QueryOptions::HitAll, h),
               ArgumentOutOfRangeError);
  // Starting inside a shape hits at distance 0.
  ASSERT_TRUE(Linecast(*w.Frame, V(10, 0, 0), V(10, 5, 0), AllLayers, QueryOptions::HitStatics, h));
  EXPECT_EQ(h.CastDistanceNormalized, FP::Zero);
}

TEST_F(QueryScene, OverlapsAndSweeps) {
  std::vector<Hit3D> hits;
  const QueryOptions detailed = QueryOptions::HitAll | QueryOptions::ComputeDetailedInfo;
  OverlapShape(*w.Frame, V(5, 0, 0), FPQuaternion::Identity, Shape3D::CreateSphere(FP::One), AllLayers,
               detailed, hits);
  ASSERT_EQ(hits.size(), 2u);  // the box face at 6 and the ball at 4
  EXPECT_EQ(hits[0].StaticColliderIndex, 1);
  EXPECT_EQ(hits[1].Entity, dynamicBall);
  OverlapShape(*w.Frame, V(5, 0, 0), FPQuaternion::Identity, Shape3D::CreateBox(V("0.2", "0.2", "0.2")),
               AllLayers, QueryOptions::HitAll, hits);
  EXPECT_TRUE(hits.empty());
  OverlapShape(*w.Frame, V(5, 0, 0), FPQuaternion::AngleAxis(I(90), FPVector3::Forward),
               Shape3D::CreateCapsule(FP::Half, I(1)), AllLayers, QueryOptions::HitAll, hits);
  EXPECT_EQ(hits.size(), 2u);  // turned to lie along x, the capsule reaches both
  EXPECT_THROW(OverlapShape(*w.Frame, V(0, 0, 0), FPQuaternion::Identity, Shape3D{}, AllLayers,
                            QueryOptions::HitAll, hits),
               ArgumentOutOfRangeError);

  // A sphere of radius 1 swept along +x first touches the ball at 4 - 0.5 - 1.
  Hit3D h;
  ASSERT_TRUE(SphereCast(*w.Frame, V(0, 0, 0), FP::One, V(20, 0, 0), AllLayers, QueryOptions::HitAll, h));
  EXPECT_EQ(h.Entity, dynamicBall);
  EXPECT_NEAR(Real(h.CastDistanceNormalized) * 20, 2.5, 2e-3);
  EXPECT_NEAR(Real(h.Point.X), 3.5, 2e-3);
  SphereCastAll(*w.Frame, V(0, 0, 0), FP::One, V(20, 0, 0), AllLayers, QueryOptions::HitStatics, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NEAR(Real(hits[0].CastDistanceNormalized) * 20, 5.0, 2e-3);  // box face 6 - 1
  EXPECT_NEAR(Real(hits[1].CastDistanceNormalized) * 20, 8.0, 2e-3);  // sphere 10 - 1 - 1
}

// The paired cast must give exactly the hits of the two separate calls, whatever the offset,
// radius and options: entities in reach of one cast only, of both, and of neither.
TEST_F(QueryScene, LineAndSphereCastAllMatchesTheTwoCalls) {
  w.AddCollider(V("3", "1.4", "0"), Shape3D::CreateBox(V("0.3", "0.3", "0.3")), 2);
  w.AddCollider(V(8, -2, 0), Shape3D::CreateCapsule(FP::Half, FP::One), 3);
  w.AddBody(V("12", "0.8", "0"), Shape3D::CreateSphere(FP::Half), I(1), 1);
  const QueryOptions bodies = QueryOptions::HitKinematics | QueryOptions::HitDynamics;
  struct Case {
    FPVector3 Start, End, SphereOrigin;
    FP Radius;
    QueryOptions Line, Sphere;
    LayerMask Mask;
  };
  const Case cases[] = {
      {V(0, 0, 0), V(20, 0, 0), V(0, 1, 0), FP::Half, QueryOptions::HitAll, bodies, AllLayers},
      {V(0, 0, 0), V(20, 0, 0), V(0, -1, 0), FP::One, QueryOptions::HitAll, bodies,
       LayerBit(3) | LayerBit(1)},
      {V(20, 1, 0), V(0, 0, 0), V(20, 0, 0), FP::Zero, QueryOptions::HitAll, QueryOptions::HitAll, AllLayers},
      {V(0, 0, 0), V(20, 0, 0), V(0, 1, 0), FP::Half, QueryOptions::HitStatics, bodies, AllLayers},
      {V(4, 0, 0), V(4, 0, 0), V(4, 1, 0), FP::One, QueryOptions::HitAll, bodies, AllLayers},
  };
  auto same = [](const std::vector<Hit3D>& a, const std::vector<Hit3D>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const Hit3D &x = a[i], &y = b[i];
      if (x.Entity != y.Entity || x.StaticColliderIndex != y.StaticColliderIndex || x.Point != y.Point ||
          x.Normal != y.Normal || x.CastDistanceNormalized != y.CastDistanceNormalized ||
          x.ShapeUserTag != y.ShapeUserTag || x.IsStatic != y.IsStatic || x.IsDynamic != y.IsDynamic ||
          x.IsTrigger != y.IsTrigger)
        return false;
    }
    return true;
  };
  size_t entityHits = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<Hit3D> line, sphere, pairedLine, pairedSphere;
    LinecastAll(*w.Frame, c.Start, c.End, c.Mask, c.Line, line);
    SphereCastAll(*w.Frame, c.SphereOrigin, c.Radius, c.End - c.Start, c.Mask, c.Sphere, sphere);
    LineAndSphereCastAll(*w.Frame, c.Start, c.End, c.Line, c.SphereOrigin, c.Radius, c.Sphere, c.Mask,
                         pairedLine, pairedSphere);
    EXPECT_TRUE(same(line, pairedLine)) << i;
    EXPECT_TRUE(same(sphere, pairedSphere)) << i;
    for (const Hit3D& h : sphere) entityHits += h.IsStatic ? 0 : 1;
  }
  EXPECT_GE(entityHits, 4u);  // the table does reach the entities
  std::vector<Hit3D> a, b;
  EXPECT_THROW(LineAndSphereCastAll(*w.Frame, V(0, 0, 0), V(1, 0, 0), QueryOptions::HitAll, V(0, 0, 0), I(-1),
                                    bodies, AllLayers, a, b),
               ArgumentOutOfRangeError);
}

// Queries keep a list of the frame's entity colliders between calls: every change made between
// two queries must show in the second, whether through the frame or through a plain pointer.
TEST_F(QueryScene, EntityChangesBetweenQueriesShowInTheNextQuery) {
  Testing::SetColliderListCheck(true);
  auto nearest = [&](FPVector3 from) {
    Hit3D h;
    return Linecast(*w.Frame, from, from + V(20, 0, 0), AllLayers,
                    QueryOptions::HitKinematics | QueryOptions::HitDynamics, h)
               ? h.Entity
               : EntityRef::None;
  };
  EXPECT_EQ(nearest(V(0, 0, 0)), dynamicBall);
  // Moved through a pointer, out of the line and back.
  w.Frame->Get<Transform3D>(dynamicBall).Position = V(4, 5, 0);
  EXPECT_EQ(nearest(V(0, 0, 0)), EntityRef::None);
  w.Frame->Get<Transform3D>(dynamicBall).Position = V(4, 0, 0);
  // A new collider nearer than the ball, then its body switched off, then the collider removed.
  const EntityRef nearer = w.AddBody(V(2, 0, 0), Shape3D::CreateSphere(FP::Half), I(1), 3);
  EXPECT_EQ(nearest(V(0, 0, 0)), nearer);
  w.Frame->Get<PhysicsBody3D>(nearer).SetEnabled(false);
  EXPECT_EQ(nearest(V(0, 0, 0)), dynamicBall);
  w.Frame->Get<PhysicsBody3D>(nearer).SetEnabled(true);
  w.Frame->Remove<PhysicsCollider3D>(nearer);
  EXPECT_EQ(nearest(V(0, 0, 0)), dynamicBall);
  // A destroyed entity is gone at once; a copied frame brings back the state it had.
  auto copy = std::make_unique<Frame>(FrameConfig{}, FrameContext{&w.Schedule, nullptr, nullptr});
  copy->CopyFrom(*w.Frame);
  w.Frame->Destroy(dynamicBall);
  EXPECT_EQ(nearest(V(0, 0, 0)), EntityRef::None);
  w.Frame->CopyFrom(*copy);
  EXPECT_EQ(nearest(V(0, 0, 0)), dynamicBall);
  // A culled entity is left out of a predicted frame.
  w.Frame->SetVerified(false);
  w.Frame->Cull(dynamicBall);
  EXPECT_EQ(nearest(V(0, 0, 0)), EntityRef::None);
  w.Frame->ClearCulled();
  EXPECT_EQ(nearest(V(0, 0, 0)), dynamicBall);
  EXPECT_GE(Testing::ColliderListChecks(), 9u);
  Testing::SetColliderListCheck(false);
}

TEST(Queries, TerrainRaycastsFindTheSurface) {
  World w;
  StaticsBuilder s;
  s.Terrain(16, F("0.75"), [](int x, int z) { return static_cast<int64_t>((x * 7 + z * 3) % 5) * 16384; });
  s.BuildInto(w.Statics);
  w.Start();
  int hitsFound = 0;
  for (int i = 0; i < 40; ++i) {
    const FPVector3 o{F("0.3") * I(i % 8) + F("0.11"), I(5), F("0.29") * I(i / 8) + F("0.07")};
    Hit3D h;
    ASSERT_TRUE(Raycast(*w.Frame, o, V(0, -1, 0), I(10), LayerBit(8), QueryOptions::HitStatics, h)) << i;
    EXPECT_GT(Real(h.Normal.Y), 0.0);
    FPVector3 p{};
    const auto& tri = w.Statics.Triangles();
    bool onSome = false;
    for (int t = 0; t < w.Statics.TriangleCount() && !onSome; ++t)
      onSome = RayTriangle(o, V(0, -10, 0), tri[t].V0, tri[t].V1, tri[t].V2, p) &&
               (p - h.Point).SqrMagnitude() < F("0.0001");
    EXPECT_TRUE(onSome) << i;
    ++hitsFound;
  }
  EXPECT_EQ(hitsFound, 40);
}

}  // namespace

namespace {

TEST(Queries, CompoundCollidersReportTheChildShapeHit) {
  World w;
  w.Start();
  Shape3D left = Shape3D::CreateSphere(FP::One, V(-1, 0, 0));
  left.UserTag = 3;
  Shape3D right = Shape3D::CreateBox(V("0.5", "0.5", "0.5"), V(1, 0, 0));
  right.UserTag = 4;
  const Shape3D children[] = {left, right};
  const EntityRef e = w.Frame->Create();
  w.Frame->Add(e, Transform3D{V(0, 0, 10), FPQuaternion::Identity});
  w.Frame->Add(e, PhysicsCollider3D::CreateCompound(*w.Frame, children, 2));
  EXPECT_NEAR(Real(w.Frame->Get<PhysicsCollider3D>(e).Shape.BoundingRadius), 2.0, 1e-3);
  Hit3D h;
  ASSERT_TRUE(Linecast(*w.Frame, V(-5, 0, 10), V(5, 0, 10), AllLayers, QueryOptions::HitAll, h));
  EXPECT_EQ(h.Entity, e);
  EXPECT_EQ(h.ShapeUserTag, 3);
  EXPECT_FALSE(h.IsDynamic);  // no body: counts as kinematic
  EXPECT_NEAR(Real(h.Point.X), -2.0, 1e-3);
  ASSERT_TRUE(Linecast(*w.Frame, V(5, 0, 10), V(-5, 0, 10), AllLayers, QueryOptions::HitAll, h));
  EXPECT_EQ(h.ShapeUserTag, 4);
  EXPECT_NEAR(Real(h.Point.X), 1.5, 1e-3);
  EXPECT_FALSE(Linecast(*w.Frame, V(-5, 0, 10), V(5, 0, 10), AllLayers, QueryOptions::HitDynamics, h));
  // Removing the collider frees its list of children.
  const ListHandle<Shape3D> children0 = w.Frame->Get<PhysicsCollider3D>(e).Children;
  w.Frame->Remove<PhysicsCollider3D>(e);
  FrameList<Shape3D> list;
  EXPECT_FALSE(w.Frame->TryResolveList(children0, list));
}

}  // namespace
