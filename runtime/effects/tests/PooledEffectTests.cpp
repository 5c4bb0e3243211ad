// Effects that return themselves to their pool.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <Engine/Lines.h>
#include <Engine/Particles.h>

#include "EffectFixture.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"

using namespace EffectTests;
using namespace ZibbleRaiders::Effects;

namespace {

// Tests effects that give themselves back to a pool. Make loads a template registered as text and
// has the pool create an object from it, and a test then drives the effect by calling Step or by
// ticking the world on a manual clock. IsLive tells whether the object is still handed out. A
// second Make after a return yields the same object, which lets the tests see what state is reset
// and what is carried over.
struct PoolFixture : Fixture {
  Zr::Engine::GameObject& Make(const std::string& address) {
    auto templ = World.Assets().Load<Zr::Engine::Template>(address);
    return Pools->Create(templ.get(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  void Frame(float dt = 1.0f / 60.0f) {
    Clock.Advance(dt);
    World.Tick();
  }
};

TEST(PooledEffects, ATrailReturnsOnItsThirdFrameWithoutPoints) {
  PoolFixture f;
  f.World.Assets().AddText("Fx/Trail", R"({"name": "Trail", "components": [
      {"type": "Engine.TrailRenderer"}, {"type": "ZibbleRaiders.PooledTrailEffect"}]})");
  Zr::Engine::GameObject& trail = f.Make("Fx/Trail");
  auto* effect = trail.GetComponent<PooledTrailEffect>();
  auto* renderer = trail.GetComponent<Zr::Engine::TrailRenderer>();
  // Handed out: the trail starts at the object.
  EXPECT_EQ(renderer->PositionCount(), 1);
  // Ten steps are well past the limit of three, so a trail that has points is shown to keep its
  // count at zero.
  for (int i = 0; i < 10; ++i) {
    renderer->AddPosition(glm::vec3(static_cast<float>(i), 0, 0));
    effect->Step();
    EXPECT_EQ(effect->FramesInvisible(), 0);
  }
  renderer->Clear();
  effect->Step();
  effect->Step();
  EXPECT_TRUE(f.Pools->IsLive(trail)) << "two frames without points";
  effect->Step();
  EXPECT_FALSE(f.Pools->IsLive(trail)) << "the third";
  // Handed out again it starts over, with one point and no count.
  Zr::Engine::GameObject& again = f.Make("Fx/Trail");
  EXPECT_EQ(&again, &trail);
  EXPECT_EQ(effect->FramesInvisible(), 0);
  EXPECT_EQ(renderer->PositionCount(), 1);
}

TEST(PooledEffects, ParticlesReturnWhenTheLastOfTheirSystemsStopsAndExplosionsOnlyAfterOnExplode) {
  PoolFixture f;
  // Three bursts of different lifetimes: the effect returns once the longest is over.
  std::string systems;
  // The longest lifetime sits in the middle, so an effect that returned when its first or last
  // child stopped would fail the checks.
  for (float life : {0.1f, 0.5f, 0.3f})
    systems += fmt::format(R"({{"name": "S{0}", "components": [{{"type": "Engine.ParticleSystem", "fields": {{
        "m_main": {{"Duration": 0.05, "Loop": false, "StartLifetime": {{"Min": {0}, "Max": {0}}}}},
        "m_emission": {{"RateOverTime": 0, "Bursts": [{{"Time": 0, "Count": 3}}]}}}}}}]}},)",
                           life);
  // Each system ends in a comma; the last one must go or the JSON array is malformed.
  systems.pop_back();
  f.World.Assets().AddText("Fx/Puff", R"({"name": "Puff", "components": [
      {"type": "ZibbleRaiders.Effects.ParticleSystemEffect"}], "children": [)" +
                                          systems + "]}");
  Zr::Engine::GameObject& puff = f.Make("Fx/Puff");
  auto* effect = puff.GetComponent<ParticleSystemEffect>();
  for (int i = 0; i < 24; ++i) f.Frame(0.02f);  // 0.48 s: two have stopped
  EXPECT_EQ(effect->StoppedCount(), 2);
  EXPECT_TRUE(f.Pools->IsLive(puff));
  // Allows up to 0.68 s in all, past the 0.5 s lifetime, and ends as soon as the effect is
  // returned.
  for (int i = 0; i < 10 && f.Pools->IsLive(puff); ++i) f.Frame(0.02f);
  EXPECT_FALSE(f.Pools->IsLive(puff));
  EXPECT_EQ(effect->StoppedCount(), 3);

  f.World.Assets().AddText("Fx/Boom", R"({"name": "Boom", "components": [
      {"type": "ZibbleRaiders.Effects.ExplosionEffect", "fields": {"m_timeToLive": 0.5}}]})");
  Zr::Engine::GameObject& boom = f.Make("Fx/Boom");
  auto* explosion = boom.GetComponent<ExplosionEffect>();
  explosion->Init(4.0f);  // radius 4 x 0.25
  EXPECT_EQ(boom.GetTransform().LocalScale(), glm::vec3(1.0f));
  explosion->OnExplode(glm::vec3(1, 0, 0));
  // A dot product of 1 means the object's up axis has been turned onto the direction given to
  // OnExplode.
  EXPECT_NEAR(glm::dot(boom.GetTransform().TransformDirection({0, 1, 0}), glm::vec3(1, 0, 0)), 1.0f, 1e-5f);
  // 20 x 0.02 = 0.40 s is short of the 0.5 s to live; six more frames make 0.52 s.
  for (int i = 0; i < 20; ++i) f.Frame(0.02f);
  EXPECT_TRUE(f.Pools->IsLive(boom));
  for (int i = 0; i < 6; ++i) f.Frame(0.02f);
  EXPECT_FALSE(f.Pools->IsLive(boom));
  // Handed out again without OnExplode: its timer ran out already, so it returns on its first frame.
  Zr::Engine::GameObject& again = f.Make("Fx/Boom");
  EXPECT_EQ(&again, &boom);
  f.Frame();
  EXPECT_FALSE(f.Pools->IsLive(boom));
  EXPECT_EQ(f.Errors, 0);
}

}  // namespace
