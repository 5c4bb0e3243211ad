/*
 * Checks that removing a component also releases the hash set its prototype allocated, by
 * resolving the same handle before and after the removal.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

// The systems free what a component's prototype allocated.
TEST(GamePrototypes, CollectionsAreFreedWithTheirComponent) {
  SimWorld w;
  Frame& f = *w.F;
  const EntityRef bullet = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1340});
  // The handle is copied out because the component holding it is gone by the second lookup.
  const auto handle = f.Get<BulletPenetration>(bullet).HitTargets;
  FrameHashSet<EntityRef> set;
  ASSERT_TRUE(f.TryResolveHashSet(handle, set));
  f.Remove<BulletPenetration>(bullet);
  EXPECT_FALSE(f.TryResolveHashSet(handle, set));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
