// The effects' formulas, value by value.
#include <gtest/gtest.h>

#include <vector>

#include <glm/geometric.hpp>

#include "ZibbleRaiders/Effects/EffectMath.h"

using namespace ZibbleRaiders::Effects;

TEST(EffectMath, MuzzleOffsetShrinksFasterForFasterProjectiles) {
  struct Row {
    float speed, dt, k;
  };
  const Row rows[] = {
      {0.0f, 1.0f / 60.0f, 0.05f},          // 3 x dt
      {60.0f, 1.0f / 60.0f, 7.2f / 60.0f},  // (60 x 0.07 + 3) x dt
      {14.0f, 0.1f, 0.398f},                // grenade, a long frame
      {1000.0f, 1.0f / 30.0f, 1.0f},        // clamped: the offset is gone in one frame
      {60.0f, 0.0f, 0.0f},                  // a paused frame keeps it
  };
  for (const Row& r : rows)
    EXPECT_NEAR(MuzzleOffsetShrink(r.speed, r.dt), r.k, 1e-5f) << r.speed << " " << r.dt;
}

TEST(EffectMath, AProjectileViewLastsATenthOfASecondAndTwoSimulationFrames) {
  struct Row {
    float simDt, sinceCreated, fade;
  };
  const Row rows[] = {
      {1.0f / 60.0f, 0.02f, 0.08f},        // removed 0.02 s after creation: 0.08 s more
      {1.0f / 60.0f, 0.5f, 2.0f / 60.0f},  // an old projectile: two simulation frames
      {1.0f / 10.0f, 0.02f, 0.2f},         // slow simulation: two frames beat the 0.1 s rule
      {1.0f / 60.0f, 0.0f, 0.1f},
  };
  for (const Row& r : rows) EXPECT_NEAR(ProjectileFadeTime(r.simDt, r.sinceCreated), r.fade, 1e-6f);
}

TEST(EffectMath, HitEffectIsTheNearestDamageWithTiesToTheEarlierEntry) {
  struct Row {
    std::vector<float> damages;
    float damage;
    int index;
  };
  const std::vector<Row> rows = {
      {{10, 30}, 20, 0},                                            // equal distance: the first
      {{30, 10}, 20, 0},                                            // order decides, not size
      {{10, 30}, 21, 1}, {{10, 30}, 100, 1}, {{5, 12, 12}, 12, 1},  // an exact match, twice: the earlier
      {{7}, -50, 0},     {{}, 20, -1},                              // none
  };
  for (const Row& r : rows) EXPECT_EQ(NearestDamageIndex(r.damages, r.damage), r.index) << r.damage;
}

TEST(EffectMath, BeamPointsFollowTheQuadraticCurveAndTheEndFactorAppliesTwice) {
  const glm::vec3 s(0, 0, 0), forward(0, 0, 1), e(4, 0, 4);
  std::vector<glm::vec3> points;
  // Tangent factor 2, three curve points, a target radius already scaled once (0.5 x 1.0).
  BeamPoints(s, forward, e, 2.0f, 3, 0.5f, 0.5f, points);
  ASSERT_EQ(points.size(), 5u);
  const glm::vec3 k(0, 0, 2);
  const float ts[] = {0.25f, 0.5f, 0.75f};
  EXPECT_EQ(points[0], s);
  for (int i = 0; i < 3; ++i) {
    const float t = ts[i], u = 1 - t;
    const glm::vec3 expected = u * u * s + 2 * u * t * k + t * t * e;
    EXPECT_NEAR(glm::distance(points[static_cast<std::size_t>(i) + 1], expected), 0.0f, 1e-5f) << t;
  }
  // The end lies 0.25 (0.5 x 0.5) from the target centre towards the last curve point.
  EXPECT_NEAR(glm::distance(points[4], e), 0.25f, 1e-5f);
  EXPECT_NEAR(glm::dot(glm::normalize(points[4] - e), glm::normalize(points[3] - e)), 1.0f, 1e-5f);

  // A target without size: the beam ends at its origin; n = 0 gives start and end only.
  BeamPoints(s, forward, e, 2.0f, 0, 0.0f, 0.5f, points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1], e);
  // The last curve point on the target itself: no direction, the end stays on it.
  BeamPoints(e, forward, e, 0.0f, 1, 1.0f, 1.0f, points);
  EXPECT_EQ(points[2], e);
}

TEST(EffectMath, ExplosionShakeFallsOffWithDistanceToTheCameraPoint) {
  struct Row {
    int damage;
    float radius, distance, exponent, factor, amount;
  };
  const Row rows[] = {
      {70, 4, 0, 1, 0.01f, 0.7f},   // at the point: full
      {70, 4, 2, 1, 0.01f, 0.35f},  // half the reach
      {70, 4, 4, 1, 0.01f, 0.0f},   // at the reach
      {70, 4, 9, 1, 0.01f, 0.0f},   // beyond it
      {70, 4, 8, 2, 0.01f, 0.35f},  // reach = radius squared = 16
      {0, 4, 0, 1, 0.01f, 0.0f},    // no damage
      {70, 0, 0, 1, 0.01f, 0.0f},   // no radius
  };
  for (const Row& r : rows)
    EXPECT_NEAR(ExplosionShakeAmount(r.damage, r.radius, r.distance, r.exponent, r.factor), r.amount, 1e-5f)
        << r.distance;
}

TEST(EffectMath, BurningTakesAtMostThreePeriodsAndPicksOneOfFiveOverlays) {
  float timer = 0.0f;
  EXPECT_EQ(TakeEmissionPeriods(timer, 1.0f, 10.0f), 3);  // a one-second frame
  EXPECT_NEAR(timer, 0.0f, 1e-6f);                        // 0.7 s left: no whole period kept
  timer = 0.0f;
  EXPECT_EQ(TakeEmissionPeriods(timer, 0.05f, 10.0f), 0);
  EXPECT_EQ(TakeEmissionPeriods(timer, 0.06f, 10.0f), 1);
  EXPECT_NEAR(timer, 0.01f, 1e-5f);

  // 100 degrees above combustion: intensity 0.5, the third of five copies.
  EXPECT_FLOAT_EQ(BurningIntensity(200.0f, 100.0f), 0.5f);
  EXPECT_EQ(MaterialRangeIndex(0.5f, 0, 1, 5), 2);
  EXPECT_EQ(MaterialRangeIndex(0.24f, 0, 1, 5), 0);
  EXPECT_EQ(MaterialRangeIndex(0.99f, 0, 1, 5), 3);
  EXPECT_EQ(MaterialRangeIndex(1.0f, 0, 1, 5), 4);  // only 1 reaches the last
  EXPECT_EQ(MaterialRangeIndex(5.0f, 2, 2, 5), 0);  // Min == Max
  EXPECT_FLOAT_EQ(BurningIntensity(150.0f, 1e9f), 0.0f);
}

TEST(EffectMath, LowHealthShowsBelowTheThresholdGrowingTowardsNoHealth) {
  const struct {
    float Ratio, Expected;
  } cases[] = {{0.5f, -1.0f}, {0.3f, 0.2f}, {0.15f, 0.6f}, {0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ratio);
    EXPECT_NEAR(LowHealthIntensity(c.Ratio, 30.0f, {0.2f, 1.0f}), c.Expected, 1e-5f);
  }
}
