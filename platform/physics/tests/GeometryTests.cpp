/*
 * Checks the exact arithmetic and geometry under the physics step: ray against triangle,
 * validation and bounds lookup of the static world, the integer square root, and the grid walk's
 * boundary fractions. Most tests compare a fast routine with a plain reference worked out on the
 * spot, such as a scan over all items, a 128-bit product or a division. Apart from the ray hit
 * points, which have a small tolerance, results must match exactly, since one raw unit of
 * difference would already change a checksum.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsTestWorld.h"

using namespace PhysicsTest;

namespace {

// Ray is the whole segment, not a unit direction, so its length is the reach: from y = 5, a ray of
// (0, -4, 0) stops at y = 1 and misses. Point is read only when Hit is true.
struct RayCase {
  const char* Name;
  FPVector3 Origin{};
  FPVector3 Ray{};
  bool Hit;
  FPVector3 Point{};
};

TEST(RayTriangle, HitsAndMisses) {
  // Triangle in the y = 0 plane.
  const FPVector3 a = V(0, 0, 0), b = V(4, 0, 0), c = V(0, 0, 4);
  // The triangle covers x >= 0, z >= 0, x + z <= 4. The slanted ray reaches y = 0 halfway, at (0,
  // 2, 0) + (2, -4, 2) / 2 = (1, 0, 1); the one outside the hypotenuse lands at (3, 0, 3), where x
  // + z = 6.
  const RayCase cases[] = {
      {"straight down inside", V(1, 5, 1), V(0, -10, 0), true, V(1, 0, 1)},
      {"from below (two-sided)", V(1, -5, 1), V(0, 10, 0), true, V(1, 0, 1)},
      {"slanted", V(0, 2, 0), V(2, -4, 2), true, V(1, 0, 1)},
      {"on an edge", V(2, 3, 0), V(0, -6, 0), true, V(2, 0, 0)},
      {"on a corner", V(0, 3, 0), V(0, -6, 0), true, V(0, 0, 0)},
      {"outside the hypotenuse", V(3, 5, 3), V(0, -10, 0), false, {}},
      {"too short", V(1, 5, 1), V(0, -4, 0), false, {}},
      {"pointing away", V(1, 5, 1), V(0, 10, 0), false, {}},
      {"edge-on, in the plane, crossing the triangle", V(-1, 0, 1), V(10, 0, 0), false, {}},
      {"parallel above", V(-1, 1, 1), V(10, 0, 0), false, {}},
      {"zero length on the surface", V(1, 0, 1), V(0, 0, 0), false, {}},
  };
  for (const RayCase& rc : cases) {
    FPVector3 p{};
    EXPECT_EQ(RayTriangle(rc.Origin, rc.Ray, a, b, c, p), rc.Hit) << rc.Name;
    if (rc.Hit) {
      // The tolerance of 1e-4 is about 6.5 raw units of 1/65536, room for fixed-point rounding and
      // little more.
      EXPECT_NEAR(Real(p.X), Real(rc.Point.X), 1e-4) << rc.Name;
      EXPECT_NEAR(Real(p.Y), Real(rc.Point.Y), 1e-4) << rc.Name;
      EXPECT_NEAR(Real(p.Z), Real(rc.Point.Z), 1e-4) << rc.Name;
    }
  }
}

TEST(RayTriangle, DegenerateTriangleNeverHits) {
  FPVector3 p{};
  // The ray goes straight through the segment the three collinear corners span, so it is the zero
  // area that has to reject it, not a miss to the side. The second triangle is a single point on
  // the ray.
  EXPECT_FALSE(RayTriangle(V(1, 5, 0), V(0, -10, 0), V(0, 0, 0), V(2, 0, 0), V(4, 0, 0), p));
  EXPECT_FALSE(RayTriangle(V(0, 5, 0), V(0, -10, 0), V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), p));
}

TEST(StaticWorld, RejectsBadRecords) {
  StaticWorld3D w;
  w.Reset(2, 0);
  w.Collider(0).ShapeType = Shape3DType::Sphere;
  w.Collider(0).Radius = I(-1);
  EXPECT_THROW(w.Build(), ArgumentOutOfRangeError);
  // Each bad value is put right before the next is set, so every throw from Build has a single
  // cause.
  w.Collider(0).Radius = I(1);
  w.Collider(1).ShapeType = Shape3DType::Box;
  w.Collider(1).Layer = 32;
  EXPECT_THROW(w.Build(), ArgumentOutOfRangeError);
  w.Collider(1).Layer = 3;
  w.Collider(1).ColliderIndex = 7;
  EXPECT_THROW(w.Build(), ArgumentOutOfRangeError);
  // Reset(2, 0) reserved no triangles, so even a range of one is too long; likewise Collider(2) is
  // one past the last of two.
  EXPECT_THROW(w.SetTriangleRange(0, 0, 1), ArgumentOutOfRangeError);
  EXPECT_THROW(w.Collider(2), ArgumentOutOfRangeError);
  EXPECT_THROW(Shape3D::CreateBox(V(-1, 1, 1)), ArgumentOutOfRangeError);
  EXPECT_THROW(PhysicsBody3D::CreateDynamic(FP::Zero, Shape3D::CreateSphere(FP::One)),
               ArgumentOutOfRangeError);
}

// The grid's answer is every item whose bounds touch the box (edges included), once each, on a
// small map and on one whose cells are stretched by a far-away item.
TEST(StaticWorld, QueryBoundsFindsExactlyTheTouchingItems) {
  for (const int far : {0, 40000}) {
    StaticsBuilder s;
    std::vector<FPVector3> centers;
    for (int i = 0; i < 12; ++i)
      centers.push_back({F("0.7") * I(i), F("0.3") * I(i % 3), F("0.45") * I(i % 5)});
    // With far = 0 this sphere sits exactly on the first one, so two items with equal bounds must
    // both be reported. With far = 40000 it stretches the map to 40000 by 20000 units.
    centers.push_back({I(far), FP::Zero, I(far / 2)});
    for (const FPVector3& c : centers) s.Sphere(c, F("0.5"));
    StaticWorld3D w;
    s.BuildInto(w);
    const FPVector3 r{F("0.5"), F("0.5"), F("0.5")};
    std::vector<std::pair<FPVector3, FPVector3>> boxes;
    for (const FPVector3& c : centers) {
      boxes.push_back({c - V("0.1", "0.1", "0.1"), c + V("0.1", "0.1", "0.1")});
      // The box's lowest corner equals the sphere's highest bounds corner, which still counts as
      // touching. Shifted by one raw unit in x, as in the next box, it no longer does.
      boxes.push_back({c + r, c + r + V(1, 1, 1)});  // corner to corner
      boxes.push_back(
          {c + r + FPVector3{FP::FromRaw(1), FP::Zero, FP::Zero}, c + V(2, 2, 2)});  // one raw unit clear
      boxes.push_back({c - V(3, 1, 2), c + V(1, 2, 3)});
    }
    boxes.push_back({V(-1, -1, -1), {I(far + 1), I(1), I(far)}});
    for (const auto& [mn, mx] : boxes) {
      std::vector<int32_t> got, want;
      w.QueryBounds(mn, mx, [&](const StaticWorld3D::Item& item) { got.push_back(item.Collider); });
      // The reference answer: test every item with inclusive comparisons. StaticsBuilder numbers
      // colliders in the order they were added, so i is both the index in centers and the collider
      // index.
      for (int32_t i = 0; i < static_cast<int32_t>(centers.size()); ++i) {
        const FPVector3 lo = centers[static_cast<size_t>(i)] - r, hi = centers[static_cast<size_t>(i)] + r;
        if (lo.X <= mx.X && hi.X >= mn.X && lo.Y <= mx.Y && hi.Y >= mn.Y && lo.Z <= mx.Z && hi.Z >= mn.Z)
          want.push_back(i);
      }
      // The grid reports in its own order while want is ascending. Sorting keeps duplicates, so an
      // item reported twice still fails the comparison.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "far " << far;
    }
  }
}

// The narrow phase leans on the kit's quick root being the exact floor root.
TEST(IntegerRoot, IsTheFloorRoot) {
  const uint64_t cases[] = {0,
                            1,
                            2,
                            3,
                            4,
                            8,
                            15,
                            16,
                            17,
                            65535,
                            65536,
                            (uint64_t{1} << 32) - 1,
                            uint64_t{1} << 32,
                            4294967295ull * 4294967295ull,
                            4294967295ull * 4294967295ull - 1,
                            4294967296ull * 4294967295ull,
                            (uint64_t{1} << 63) - 1,
                            uint64_t{1} << 63,
                            ~uint64_t{0},
                            1000000007ull * 1000000007ull + 1};
  for (const uint64_t n : cases) {
    const uint64_t r = FPMath::ISqrt(n);
    // r is the floor root exactly when r * r <= n < (r + 1) * (r + 1). The products need 128 bits:
    // for the largest n, r + 1 is 2^32 and its square, 2^64, would wrap to 0.
    const Simkit::Detail::UInt128 lo = static_cast<Simkit::Detail::UInt128>(r) * r;
    const Simkit::Detail::UInt128 hi = static_cast<Simkit::Detail::UInt128>(r + 1) * (r + 1);
    EXPECT_TRUE(lo <= n && n < hi) << n;
  }
  // 9e18 * 7 = 6.3e19 is above 2^64, and its root, about 7.9e9, no longer fits in 32 bits.
  const Simkit::Detail::UInt128 big = static_cast<Simkit::Detail::UInt128>(3000000000ull) * 3000000000ull * 7;
  const uint64_t r = FPMath::ISqrt(big);
  EXPECT_TRUE(static_cast<Simkit::Detail::UInt128>(r) * r <= big &&
              static_cast<Simkit::Detail::UInt128>(r + 1) * (r + 1) > big);
}

// The seeded root must give the digit loop's root for every input: around squares, at each bit
// length, where it switches from one Newton step to two (2^34) and at the top of the range.
TEST(IntegerRoot, SeededRootIsTheDigitLoopRoot) {
  std::vector<uint64_t> cases = {0,
                                 1,
                                 2,
                                 3,
                                 4,
                                 5,
                                 255,
                                 256,
                                 65535,
                                 65536,
                                 65537,
                                 (uint64_t{1} << 34) - 1,
                                 uint64_t{1} << 34,
                                 (uint64_t{1} << 34) + 1,
                                 4294967295ull * 4294967295ull,
                                 4294967295ull * 4294967295ull - 1,
                                 4294967295ull * 4294967295ull + 1,
                                 ~uint64_t{0} - 1,
                                 ~uint64_t{0}};
  for (int bits = 1; bits < 64; ++bits) {
    const uint64_t top = uint64_t{1} << bits;
    cases.insert(cases.end(), {top - 1, top, top + 1});
  }
  // k * k + 2 * k is (k + 1)^2 - 1, the last value whose root is still k. For k = 4 the four
  // inputs are 15, 16, 17 and 24, with roots 3, 4, 4 and 4. With k below 2^32 none of them
  // overflows.
  for (uint64_t k = 1; k < (uint64_t{1} << 32); k = k * 3 + 1)
    cases.insert(cases.end(), {k * k - 1, k * k, k * k + 1, k * k + 2 * k});
  // The seed must not be zero, since shifts and xors would then give zero forever.
  uint64_t x = 88172645463325252ull;  // xorshift: spread values at every magnitude
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Shifting by 0 to 63 spreads the values over all bit lengths; unshifted, nearly all would be
    // close to the top of the range.
    cases.push_back(x >> (i % 64));
  }
  for (const uint64_t n : cases) ASSERT_EQ(FPMath::ISqrt(n), Simkit::Detail::ISqrt64(n)) << n;
}

// The grid walk steps its boundary fractions by additions; they must equal what dividing gives,
// rounding toward zero, for either direction and for gaps behind the origin.
TEST(GridWalk, BoundaryFractionsMatchDivision) {
  // All three are raw fixed-point values: signed distance to the first boundary, the ray's extent
  // on this axis, and the spacing of boundaries.
  struct Case {
    int64_t Gap, Delta, Step;
  };
  const Case cases[] = {
      {49152, 65536, 49152},
      {1, 3, 7},
      {-5, 3, 7},
      {-49152, -65536, 49152},
      {12345, -987654, 49152},
      {-1, -1, 1},
      {7, -3, 5},
      {-300000, 7, 16384},
      {(int64_t{1} << 39) - 1, 3, 65536},
      {int64_t{1} << 45, -(int64_t{1} << 20), 65536},
      {-(int64_t{1} << 41), 77, int64_t{1} << 41},
  };
  for (const Case& c : cases) {
    Simkit::Physics::Internal::AxisWalk walk;
    const int64_t dir = c.Delta < 0 ? -1 : 1;
    int64_t gap = c.Gap;
    FP t = walk.Start(gap, c.Delta, c.Step);
    for (int k = 0; k < 40; ++k) {
      // Adding rounded steps would drift. For gap 1, delta 3, step 7 the fractions are 21845,
      // 174762 and 327680 raw, but the rounded step is 152917, and 174762 + 152917 gives 327679.
      // The walk has to carry the remainder, also where a negative gap crosses zero and rounding
      // changes direction.
      ASSERT_EQ(t, FP::FromRaw(gap) / FP::FromRaw(c.Delta)) << c.Gap << " / " << c.Delta << " after " << k;
      // The boundary moves the way the ray goes, so a gap that starts behind the origin turns into
      // one ahead after enough steps.
      gap += dir * c.Step;
      t = walk.Next();
    }
  }
}

}  // namespace
