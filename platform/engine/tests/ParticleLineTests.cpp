/*
 * Checks particle bursts, emission rates, stop actions, random seeds, trails and lines by stepping
 * a test world with hand-picked frame lengths and reading the state afterwards. The particle tests
 * start from a quiet, one-shot system made by the fixture and change just the settings they study,
 * so a count can be worked out from elapsed time. Frame lengths add up through a test, so changing
 * one shifts the checks after it.
 */
#include "TestSupport.h"

#include "Engine/Lines.h"
#include "Engine/Particles.h"
#include "Engine/Transform.h"

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

namespace EngineTests {
namespace {

using namespace Zr::Engine;

struct ParticleFixture : ::testing::Test, Fixture {
  // With a single burst of 12 at time 0, no rate and fixed one-second lives, a test can predict
  // the count exactly. Nothing plays until the caller asks, because PlayOnAwake is already off
  // when the object wakes.
  ParticleSystem& Make(const char* name = "Effect") {
    auto& go = World.CreateGameObject(name);
    go.SetActive(false);  // configured before it wakes
    auto& ps = go.AddComponent<ParticleSystem>();
    ps.Main().PlayOnAwake = false;
    ps.Main().Loop = false;
    ps.Main().Duration = 0.5f;
    ps.Main().StartLifetime = {1.0f, 1.0f};
    ps.Emission().RateOverTime = 0.0f;
    ps.Emission().Bursts = {{0.0f, 12}};
    ps.SetUseAutoRandomSeed(false);
    go.SetActive(true);
    return ps;
  }
};

TEST_F(ParticleFixture, ABurstLivesItsLifetimeThenTheStopActionRunsOnce) {
  auto& ps = Make();
  ps.Main().StopAction = ParticleStopAction::Callback;
  int stops = 0;
  ps.Stopped += Zr::Delegate<void(ParticleSystem&)>([&](ParticleSystem&) { ++stops; });
  ps.Play();
  Frame(0.1);
  EXPECT_EQ(ps.ParticleCount(), 12);
  EXPECT_TRUE(ps.IsAlive());
  // 0.6 s in: the 0.5 s cycle is over, but particles born at the start live for 1 s.
  Frame(0.5);
  EXPECT_FALSE(ps.IsEmitting());  // past the duration
  EXPECT_TRUE(ps.IsAlive());
  Frame(0.5);
  EXPECT_EQ(ps.ParticleCount(), 0);
  EXPECT_FALSE(ps.IsAlive());
  // One more frame after the end would expose a callback that repeats.
  Frame(0.5);
  EXPECT_EQ(stops, 1);
}

TEST_F(ParticleFixture, StopActionsSwitchOffOrDestroyTheObject) {
  auto& off = Make("Off");
  off.Main().StopAction = ParticleStopAction::Disable;
  auto& gone = Make("Gone");
  gone.Main().StopAction = ParticleStopAction::Destroy;
  // The plain reference must not be used once the object is destroyed; the Ref can still be asked
  // whether it lives.
  Ref<GameObject> goneObject(gone.GetGameObject());
  off.Play();
  gone.Play();
  for (int i = 0; i < 5; ++i) Frame(0.4);
  EXPECT_FALSE(off.GetGameObject().ActiveSelf());
  EXPECT_FALSE(goneObject.Alive());
  // Switched on again, a system set to play on awake plays again (pooled effects).
  off.Main().PlayOnAwake = true;
  off.GetGameObject().SetActive(true);
  Frame(0.05);
  EXPECT_EQ(off.ParticleCount(), 12);
}

TEST_F(ParticleFixture, RatesBurstsEachCycleAndTheParticleCap) {
  auto& ps = Make();
  ps.Main().Loop = true;
  ps.Main().MaxParticles = 25;
  ps.Main().StartLifetime = {10.0f, 10.0f};
  ps.Emission().RateOverTime = 10.0f;
  ps.Play();
  Frame(0.1);  // the burst and one from the rate
  EXPECT_EQ(ps.ParticleCount(), 13);
  // Now 0.55 s in, past the 0.5 s cycle: 13 + 4 + 12 would be 29, and MaxParticles holds it at 25.
  Frame(0.45);  // four from the rate, then a new cycle's burst, capped
  EXPECT_EQ(ps.ParticleCount(), 25);
  ps.Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps.ParticleCount(), 0);
  Frame(0.1);
  EXPECT_FALSE(ps.IsAlive());
}

TEST_F(ParticleFixture, WorldSpaceParticlesStayWhereTheyWereBornAndEmitTakesAPlace) {
  auto& ps = Make();
  ps.Main().SimulationSpace = ParticleSimulationSpace::World;
  ps.Main().StartSpeed = {0.0f, 0.0f};
  ps.Shape().Enabled = false;
  ps.Emit(3, glm::vec3(5, 0, 0));
  ps.GetTransform().SetPosition({-10, 0, 0});
  Frame(0.1);
  ASSERT_EQ(ps.ParticleCount(), 3);
  for (auto& p : ps.Particles()) EXPECT_EQ(p.Position, glm::vec3(5, 0, 0));
  // The same seed gives the same particles.
  auto& a = Make("A");
  auto& b = Make("B");
  a.SetRandomSeed(9);
  b.SetRandomSeed(9);
  a.Play();
  b.Play();
  Frame(0.2);
  ASSERT_EQ(a.ParticleCount(), b.ParticleCount());
  for (int i = 0; i < a.ParticleCount(); ++i) EXPECT_EQ(a.Particles()[i].Velocity, b.Particles()[i].Velocity);
}

TEST_F(ParticleFixture, TrailsAddPointsAsTheyMoveAndDropOldOnes) {
  auto& go = World.CreateGameObject("Trail");
  auto& trail = go.AddComponent<TrailRenderer>();
  trail.SetTime(0.3f);
  trail.SetMinVertexDistance(0.5f);
  Frame(0.1);
  EXPECT_EQ(trail.PositionCount(), 1);
  go.GetTransform().SetPosition({0.2f, 0, 0});
  Frame(0.1);
  EXPECT_EQ(trail.PositionCount(), 1);  // moved less than the distance
  go.GetTransform().SetPosition({1, 0, 0});
  Frame(0.1);
  EXPECT_EQ(trail.PositionCount(), 2);
  // From here the points only age. The one added in the last frame is about 0.25 s old after the
  // next, under the 0.3 s limit, while the first is past it; a further 0.25 s drops the second
  // too.
  trail.SetEmitting(false);
  Frame(0.25);
  EXPECT_EQ(trail.PositionCount(), 1);
  Frame(0.25);
  EXPECT_EQ(trail.PositionCount(), 0);
  auto& line = World.CreateGameObject("Line").AddComponent<LineRenderer>();
  line.SetPositionCount(2);
  line.SetPosition(1, {0, 2, 0});
  EXPECT_EQ(line.GetPosition(1), glm::vec3(0, 2, 0));
  EXPECT_THROW(line.SetPosition(2, {}), Zr::ArgumentOutOfRangeException);
}

}  // namespace
}  // namespace EngineTests
