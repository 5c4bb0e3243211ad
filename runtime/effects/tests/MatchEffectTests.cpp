// The match effect systems, status effects and team colours on a filled frame.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

#include "EffectFixture.h"
#include "ZibbleRaiders/Effects/BeamViews.h"
#include "ZibbleRaiders/Effects/MatchEffects.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/ProjectileViews.h"
#include "ZibbleRaiders/Effects/StatusEffectViews.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

using namespace EffectTests;
using namespace ZibbleRaiders::Effects;

namespace {

// Adds the character most tests here use: a transform, default health, an aim target and a view at
// the same point. The view is placed last, so right after a call it is the back entry of the
// gameplay's view list, which some tests read.
Simkit::EntityRef AddHealthy(Fixture& f, glm::vec3 at) {
  const Simkit::EntityRef e = f.Frame->Create();
  Simkit::Transform3D t{};
  t.Position = FpV(at);
  t.Rotation = Simkit::FPQuaternion::Identity;
  f.Frame->Add<Simkit::Transform3D>(e, t);
  f.Frame->Add<Sim::Health>(e, Sim::Health{});
  // Expected numbers further down come from these two values. The centre is 1 above the entity.
  // The size of 0.5 gives the indicator's 0.25 sideways offset, and also the beam's target radius
  // of 0.25 through its factor of 0.5.
  Sim::AimTarget aim{};
  aim.Offset = FpV({0, 1, 0});
  aim.Size = Fp(0.5f);
  f.Frame->Add<Sim::AimTarget>(e, aim);
  f.PlaceView(e, at);
  return e;
}

// Counts indicators only, by calling the damage handler directly with made-up hits. The frame
// number is set by hand because it is half of what makes a hit a duplicate; the other half is the
// source.
TEST(DamageEffects, OneIndicatorPerSourceAndFrameAndNoneFromStraightAbove) {
  Fixture f;
  // A template without components is enough, since this test reads the system's count and never
  // looks at an indicator itself.
  f.World.Assets().AddText("Fx/Indicator", R"({"name": "Indicator", "components": []})");
  auto& damage = f.AddSystem<DamageEffectsSystem>();
  damage.m_damageIndicatorTemplate = "Fx/Indicator";
  f.World.Tick();
  f.Gameplay->Local = AddHealthy(f, {0, 0, 0});
  const Simkit::EntityRef a = f.Frame->Create(), b = f.Frame->Create();
  // The direction is passed in and not worked out from positions, so the sources can be bare
  // entities without a transform or a view.
  auto hit = [&](Simkit::EntityRef source, glm::vec3 direction, Simkit::EntityRef target) {
    Sim::DamageInfo info{};
    info.SourceEntity = source;
    info.TargetEntity = target;
    info.SourceDirection = FpV(direction);
    damage.OnDamageDealt(*f.Frame, info);
  };
  f.Frame->SetNumber(10);
  hit(a, {1, 0, 0}, f.Gameplay->Local);
  hit(a, {1, 0, 0}, f.Gameplay->Local);  // the same source in the same frame
  EXPECT_EQ(damage.IndicatorsMade(), 1);
  hit(b, {0, 0, 1}, f.Gameplay->Local);  // a second source
  EXPECT_EQ(damage.IndicatorsMade(), 2);
  // Source b has already been counted in frame 10. Only the new frame number lets it through
  // again, taking the count from 2 to 3.
  f.Frame->SetNumber(11);
  hit(b, {0, 0, 1}, f.Gameplay->Local);  // the next frame
  EXPECT_EQ(damage.IndicatorsMade(), 3);
  // Source a has made no indicator in frame 11 yet, so the count staying at 3 here is due to the
  // direction, not to the duplicate rule. Neither this vector nor the zero one below has a
  // horizontal part to point along.
  hit(a, {0, 1, 0}, f.Gameplay->Local);         // from straight above
  hit(a, {0, 0, 0}, f.Gameplay->Local);         // no direction
  hit(b, {1, 0, 0}, AddHealthy(f, {5, 0, 0}));  // someone else
  EXPECT_EQ(damage.IndicatorsMade(), 3);
  EXPECT_EQ(f.Errors, 0);
}

// The shipped indicator: beside the local character on the source's side, following the
// character, fading in and out by its curve and then back in the pool; one whose character's view
// is switched off goes back at once.
TEST(DamageEffects, TheIndicatorPointsToTheSourceFollowsItsCharacterAndReturnsWhenFaded) {
  Fixture f;
  // Unlike the test above, this one loads the indicator from the real content folders, so its
  // positions and timings depend on the shipped template and its fade curve.
  f.World.Assets().SetContentRoot(ZR_CONTENT_DIR);
  f.World.Assets().MountFolder(ZR_GENERATED_DIR);
  auto& damage = f.AddSystem<DamageEffectsSystem>();
  damage.m_damageIndicatorTemplate = "Effects/DamageIndicator";
  f.World.Tick();
  f.Gameplay->Local = AddHealthy(f, {0, 0, 0});
  // Taken straight after AddHealthy, while that character's view is still the last one in the
  // list. The test later moves this view and switches it off.
  Simkit::EntityView* view = f.Gameplay->ViewList.List.back().second;
  const Simkit::EntityRef source = f.Frame->Create();
  // Sends one hit and returns the indicator now showing, or null. The frame number goes up each
  // time so that the single source is never dropped as a duplicate. Indicators already back in the
  // pool are skipped, and the caller must have at most one live, as the first found is returned.
  auto hit = [&](glm::vec3 direction) -> DamageIndicator* {
    Sim::DamageInfo info{};
    info.SourceEntity = source;
    info.TargetEntity = f.Gameplay->Local;
    info.SourceDirection = FpV(direction);
    f.Frame->SetNumber(f.Frame->Number() + 1);
    damage.OnDamageDealt(*f.Frame, info);
    for (auto* indicator : f.World.FindObjectsOfType<DamageIndicator>())
      if (f.Pools->IsLive(indicator->GetGameObject())) return indicator;
    return nullptr;
  };
  // The direction has length 2 on purpose. The sprite is still expected at x = 0.25, half the aim
  // size of 0.5, so only the heading may matter and not the length. Its height is 1 for the aim
  // centre plus 0.5.
  DamageIndicator* indicator = hit({2, 0, 0});
  ASSERT_NE(indicator, nullptr);
  ASSERT_NE(indicator->m_sprite.Get(), nullptr);
  const Zr::Engine::Transform& sprite = indicator->m_sprite.Get()->GetTransform();
  // At the aim target's centre (1 up), the sprite half a unit higher and half the size out.
  EXPECT_NEAR(sprite.Position().x, 0.25f, 1e-4f);
  EXPECT_NEAR(sprite.Position().y, 1.5f, 1e-4f);
  EXPECT_NEAR(sprite.Position().z, 0.0f, 1e-4f);
  // No time has been rendered yet, so this is the start of the fade curve.
  EXPECT_NEAR(indicator->Opacity(), 0.0f, 1e-4f);
  // Only the view moves; the entity's transform stays at the origin. The indicator reaching x = 3
  // shows that it follows the view.
  view->GetTransform().SetPosition({3, 0, 0});
  // The three render steps add up to 0.4, 0.9 and 1.3. The curve is at full strength at the first,
  // part way down at the second and finished at the third, when the indicator must be back in the
  // pool.
  f.Render(0.4f, 1.0f);
  EXPECT_NEAR(indicator->GetTransform().Position().x, 3.0f, 1e-4f);
  EXPECT_NEAR(indicator->Opacity(), 1.0f, 1e-4f);
  f.Render(0.5f, 1.0f);
  EXPECT_GT(indicator->Opacity(), 0.0f);
  EXPECT_LT(indicator->Opacity(), 1.0f);
  EXPECT_TRUE(f.Pools->IsLive(indicator->GetGameObject()));
  f.Render(0.4f, 1.0f);
  EXPECT_FALSE(f.Pools->IsLive(indicator->GetGameObject()));

  DamageIndicator* second = hit({0, 0, -1});
  ASSERT_NE(second, nullptr);
  // Switched off before the first render of this indicator. After only 0.05 the fade is far from
  // done, so its return can only come from the view being inactive.
  view->GetGameObject().SetActive(false);
  f.Render(0.05f, 1.0f);
  EXPECT_FALSE(f.Pools->IsLive(second->GetGameObject()));
  EXPECT_EQ(damage.IndicatorsMade(), 2);
  EXPECT_EQ(f.Errors, 0);
}

// A vehicle's smoke starts below its health threshold, thickens as health drops, stops when healed
// above it, and ignores other entities; each collision makes one spark effect at its point.
TEST(VehicleEffects, SmokeFollowsTheVehiclesHealthAndCollisionsMakeSparks) {
  Fixture f;
  const Simkit::EntityRef tank = f.Frame->Create();
  f.Frame->Add<Sim::Health>(tank, Sim::Health{});
  // Kept as a reference into the frame, so each step can write a new amount there before the
  // effect is told of the change.
  Sim::Health& health = f.Frame->Get<Sim::Health>(tank);
  health.MaxAmount = 100;
  Simkit::EntityView& view = f.PlaceView(tank, {0, 0, 0});
  view.EntityRef = tank;
  auto& smoke =
      f.World.CreateGameObject("Smoke", &view.GetTransform()).AddComponent<Zr::Engine::ParticleSystem>();
  // The smoke object starts switched off. Instantiating the view has to activate it without
  // letting it emit, which the two checks after that call look at.
  smoke.GetGameObject().SetActive(false);
  auto& effect = view.GetGameObject().AddComponent<VehicleDamagedEffect>();
  effect.m_smokeParticleSystem = Zr::Engine::Ref<Zr::Engine::ParticleSystem>(smoke);
  effect.m_healthPercentThreshold = 50.0f;
  effect.m_smokeIntensityRange = {4.0f, 24.0f};
  view.OnEntityInstantiated(nullptr);
  EXPECT_TRUE(smoke.GetGameObject().ActiveSelf());
  EXPECT_FALSE(smoke.IsEmitting());
  // The rate rises in a straight line from 4 at the threshold to 24 at no health. At 25 of 100
  // with a threshold of 50, health is halfway down, so the rate is 4 + 0.5 x 20 = 14. The last
  // step goes back above the threshold to see the smoke stop.
  const struct {
    int Amount;
    bool Smokes;
    float Rate;
  } steps[] = {{80, false, 0.0f}, {25, true, 14.0f}, {0, true, 24.0f}, {60, false, 0.0f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Amount);
    health.Amount = step.Amount;
    effect.OnHealthChanged(*f.Frame, tank);
    EXPECT_EQ(smoke.IsEmitting(), step.Smokes);
    if (step.Smokes) {
      EXPECT_NEAR(smoke.Emission().RateOverTime, step.Rate, 1e-4f);
    }
  }
  // With 10 of 100 the tank would smoke if its own change were reported. The report names another
  // entity, so the smoke left off by the last step must stay off.
  health.Amount = 10;
  effect.OnHealthChanged(*f.Frame, f.Frame->Create());  // another entity
  EXPECT_FALSE(smoke.IsEmitting());

  f.World.Assets().AddText("Fx/Sparks", R"({"name": "Sparks", "components": []})");
  auto& sparks = f.World.CreateGameObject("Collisions").AddComponent<VehicleCollisionEffectsController>();
  sparks.m_collisionEffectTemplate = "Fx/Sparks";
  sparks.m_gocs = Zr::Engine::Ref<ZibbleRaiders::GOCS::GOCSystem>(*f.Pools);
  sparks.OnCollision({1, 2, 3}, {0, 0, -1});
  sparks.OnCollision({4, 0, 0}, {0, 1, 0});
  EXPECT_EQ(sparks.EffectsMade(), 2);
  // The controller gives out only a count, so the effect is looked up among all transforms by the
  // start of its name and by its position.
  const auto made = f.World.FindObjectsOfType<Zr::Engine::Transform>();
  const bool atPoint = std::any_of(made.begin(), made.end(), [](const Zr::Engine::Transform* t) {
    return t->GetGameObject().Name().starts_with("Sparks") && glm::distance(t->Position(), {1, 2, 3}) < 1e-4f;
  });
  EXPECT_TRUE(atPoint);
  EXPECT_EQ(f.Errors, 0);
}

// The local character's low health darkens the picture through the full-screen passes: off above
// the threshold, stronger towards no health, off again when healed or when the character goes.
TEST(LowHealthEffect, TheDarkeningFollowsTheLocalCharactersHealth) {
  Fixture f;
  // The effect is never handed this feature, yet its result is read from it below. It is therefore
  // created before the effect and disposed of at the end of the test.
  FullScreenPassRendererFeature feature;
  feature.Create();
  f.World.Assets().AddText("Fx/Dark",
                           R"({"name": "Dark", "shader": "FullScreen", "properties": {"_Darkening": 0}})");
  f.World.Assets().AddText("Fx/LowHealth", R"({"name": "LowHealth", "components": [
      {"type": "ZibbleRaiders.LowHealthCharacterEffect", "fields": {"m_darkeningMaterial": "Fx/Dark",
        "m_healthPercentThreshold": 30, "m_effectIntensityRange": [0.2, 1]}}]})");
  // Built from the template text and not by setting fields, so reading the material path, the
  // threshold and the intensity range is tested as well.
  auto& effect = *f.World.Instantiate(*f.World.Assets().Load<Zr::Engine::Template>("Fx/LowHealth"))
                      .GetComponent<LowHealthCharacterEffect>();
  EXPECT_FALSE(feature.IsActive());
  const Simkit::EntityRef local = AddHealthy(f, {0, 0, 0});
  Sim::Health& health = f.Frame->Get<Sim::Health>(local);
  health.MaxAmount = 100;
  Simkit::EntityView* view = f.Gameplay->ViewList.List.back().second;
  view->EntityRef = local;
  // The effect learns which character to watch from this event. Until it arrives, the effect has
  // no local character whose health it could follow.
  auto created = ZibbleRaiders::Events::EventLocalCharacterCreated::Create(f.Frame.get(), view);
  effect.OnLocalCharacterCreated(*created);
  // The threshold itself counts as low: at exactly 30 the darkening starts at 0.2 and does not
  // grow from zero. At 15, half the threshold, it is 0.2 + 0.5 x 0.8 = 0.6, and at no health it is
  // 1. Above the threshold the pass must be switched off altogether, not just drawn with zero
  // strength.
  const struct {
    int Amount;
    float Darkening;
  } steps[] = {{50, 0.0f}, {30, 0.2f}, {15, 0.6f}, {0, 1.0f}, {60, 0.0f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Amount);
    health.Amount = step.Amount;
    effect.OnHealthChanged(*f.Frame, local);
    EXPECT_NEAR(effect.Intensity(), step.Darkening, 1e-5f);
    EXPECT_EQ(feature.IsActive(), step.Darkening > 0.0f);
    if (step.Darkening > 0.0f) {
      ASSERT_NE(feature.GetMaterial(), nullptr);
      EXPECT_NEAR(feature.GetMaterial()->GetFloat("_Darkening"), step.Darkening, 1e-5f);
    }
  }
  // The step before left the pass off at 60. The low amount is already in the frame, so only the
  // entity named in the call decides whether the pass comes on.
  health.Amount = 10;
  effect.OnHealthChanged(*f.Frame, f.Frame->Create());  // someone else
  EXPECT_FALSE(feature.IsActive());
  effect.OnHealthChanged(*f.Frame, local);
  EXPECT_TRUE(feature.IsActive());
  // Health is still 10 here, so the pass going off is due to the character leaving and not to
  // healing.
  effect.OnLocalCharacterDestroyed(
      *ZibbleRaiders::Events::EventLocalCharacterDestroyed::Create(f.Frame.get(), local));
  EXPECT_FALSE(feature.IsActive());
  effect.OnHealthChanged(*f.Frame, local);  // no longer listened to
  EXPECT_FALSE(feature.IsActive());
  feature.Dispose();
  EXPECT_EQ(f.Errors, 0);
}

// Checks the shake amount with worked numbers, then the cases that must add nothing. The amount is
// damage x factor x falloff: for the first explosion 70 x 0.01 x 0.5 = 0.35.
TEST(DamageEffects, ExplosionsShakeTheCameraByDistanceOnlyWhenTheSettingAllowsIt) {
  Fixture f;
  auto& damage = f.AddSystem<DamageEffectsSystem>();
  auto& shake = f.World.CreateGameObject("Camera").AddComponent<ShakeEffect>();
  damage.m_cameraShake = &shake;
  // An exponent of 1 keeps the falloff linear, so half the radius away gives exactly 0.5.
  damage.m_cameraShakeExplosionRadiusExponent = 1.0f;
  damage.m_cameraShakeExplosionDamageFactor = 0.01f;
  bool allowed = true;
  // The setting is asked for through a callback that refers to the local flag, so changing the
  // flag later takes effect without registering again.
  damage.SetShakeEnabled([&] { return allowed; });
  f.World.Assets().AddText("Views/Boom", R"({"name": "Boom", "components": [
      {"type": "ZibbleRaiders.EntityViews.CustomEntityView"}, {"type": "ZibbleRaiders.Effects.ExplosionView"}]})");
  auto addExplosion = [&](uint64_t id, int dmg, float radius) {
    std::vector<std::unique_ptr<Simkit::ComponentPrototype>> parts;
    auto explosion = std::make_unique<Sim::ExplosionPrototype>();
    explosion->Damage = dmg;
    explosion->Radius = Fp(radius);
    parts.push_back(std::move(explosion));
    f.AddPrototype(id, "Views/Boom", std::move(parts));
  };
  // Three prototypes share one view: a normal one, one without radius and one without damage. The
  // last two explode right at the point ahead, where distance cannot be what keeps them from
  // shaking the camera.
  addExplosion(70, 70, 4.0f);
  addExplosion(71, 70, 0.0f);
  addExplosion(72, 0, 4.0f);
  f.World.Tick();
  // Distances are measured from this point ahead of the camera. An explosion at z = 12 is 2 away,
  // half of its radius of 4.
  f.Gameplay->Cam.Ahead = {0, 0, 10};
  // The explosion component names its prototype by the same id, which is where damage and radius
  // are set. It is added before the proxy is made, so it is already in the frame when the view
  // appears.
  auto explode = [&](uint64_t id, glm::vec3 at) {
    const Simkit::EntityRef e = f.Spawn(id, at);
    Sim::Explosion explosion{};
    explosion.Prototype = {{id}, 1};
    f.Frame->Add<Sim::Explosion>(e, explosion);
    f.Proxy(e);
  };
  explode(70, {0, 0, 12});  // 2 from the point ahead: falloff 0.5
  EXPECT_NEAR(shake.ShakeAmount(), 0.35f, 1e-4f);
  explode(71, {0, 0, 10});  // radius 0
  explode(72, {0, 0, 10});  // damage 0
  EXPECT_NEAR(shake.ShakeAmount(), 0.35f, 1e-4f);
  allowed = false;
  // At the very centre this would add the full 0.7, so an unchanged amount shows that the setting
  // was obeyed.
  explode(70, {0, 0, 10});
  EXPECT_NEAR(shake.ShakeAmount(), 0.35f, 1e-4f);

  // The shake kicks both springs and dies down.
  glm::vec3 position, euler;
  shake.Step(1.0f / 60.0f, position, euler);
  EXPECT_GT(glm::length(shake.PositionSpring().Velocity), 0.0f);
  EXPECT_GT(glm::length(shake.RotationSpring().Velocity), 0.0f);
  // Ten seconds in steps of a sixtieth, long enough for the amount and the position offset to
  // settle near zero.
  for (int i = 0; i < 600; ++i) shake.Step(1.0f / 60.0f, position, euler);
  EXPECT_LT(shake.ShakeAmount(), 1e-4f);
  EXPECT_LT(glm::length(position), 1e-3f);
}

// Follows one beam from having no owner view to a full curve, then a second beam whose target has
// no size. Points are compared with values worked out by hand from the muzzle, the tangent factor
// and the target.
TEST(BeamViews, ABeamCurvesFromTheMuzzleOntoTheTargetOnceItsOwnerHasAView) {
  Fixture f;
  auto& beams = f.AddSystem<BeamViewSystem>();
  f.World.Assets().AddText("Views/Beam", R"({"name": "Beam", "components": [
      {"type": "ZibbleRaiders.EntityViews.CustomEntityView"},
      {"type": "ZibbleRaiders.Effects.BeamView", "fields": {"m_line": {"ref": ""}, "m_curvePointCount": 3,
        "m_curveTangentFactor": 2, "m_beamEndRadiusFactor": 0.5}},
      {"type": "Engine.LineRenderer"}]})");
  f.AddPrototype(62, "Views/Beam");
  f.World.Tick();
  // The medic has no view at first. The beam made for it must wait without drawing, which the
  // first render checks.
  const Simkit::EntityRef medic = f.Frame->Create();
  const Simkit::EntityRef patient = AddHealthy(f, {4, 0, 4});  // aim target 0.5 at 1 up
  // This target gets a view but no aim target, so there is neither a centre offset nor a radius to
  // apply.
  const Simkit::EntityRef bare = f.Frame->Create();
  f.PlaceView(bare, {0, 0, 8});
  // Owner and target are added before the proxy is made, because the new view already has its
  // target radius when it is returned.
  auto beamTo = [&](Simkit::EntityRef target) {
    const Simkit::EntityRef beam = f.Spawn(62, {0, 0, 0});
    f.Frame->Add<Sim::Owner>(beam, Sim::Owner{medic, Simkit::EntityRef::None});
    f.Frame->Add<Sim::TargetReference>(beam, Sim::TargetReference{target});
    return Fixture::ViewOf(f.Proxy(beam))->GetViewComponent<BeamView>();
  };
  BeamView* beam = beamTo(patient);
  EXPECT_FLOAT_EQ(beam->TargetColliderRadius, 0.25f);  // 0.5 x the aim target's size
  // No owner view yet: nothing drawn.
  f.Render(1.0f / 60.0f, 1.0f);
  EXPECT_TRUE(beam->Points.empty());
  // The owner's view comes a tick later, with a weapon model whose muzzle looks along +z.
  Simkit::EntityView& medicView = f.PlaceView(medic, {0, 0, 0});
  Zr::Engine::GameObject& gun = f.World.CreateGameObject("Gun", &medicView.GetTransform());
  // The muzzle is the gun's own transform, unrotated at the origin, so the curve must start at
  // zero and leave along +z.
  auto& model = gun.AddComponent<ZibbleRaiders::Character::WeaponModel>();
  model.Muzzle = &gun.GetTransform();
  f.Frame->SetNumber(1);
  f.Render(1.0f / 60.0f, 1.0f);
  ASSERT_EQ(beam->Points.size(), 5u);
  EXPECT_EQ(beam->Points[0], glm::vec3(0, 0, 0));
  // The middle point belongs to a quadratic curve with its control point 2 along +z from the
  // muzzle: 0.5 x (0, 0, 2) + 0.25 x (4, 1, 4) = (1, 0.25, 2). It is worked out from the full end
  // point; only the last point is pulled back, by 0.5 x 0.25 = 0.125.
  const glm::vec3 end(4, 1, 4);
  EXPECT_NEAR(glm::distance(beam->Points[2], 0.5f * glm::vec3(0, 0, 2) + 0.25f * end), 0.0f,
              1e-4f);                                               // t = 0.5
  EXPECT_NEAR(glm::distance(beam->Points[4], end), 0.125f, 1e-4f);  // the factor twice
  EXPECT_EQ(beam->m_line.Get()->PositionCount(), 5);
  // A target without collider or aim target: the beam ends at its origin.
  BeamView* plain = beamTo(bare);
  f.Frame->SetNumber(2);
  f.Render(1.0f / 60.0f, 1.0f);
  ASSERT_EQ(plain->Points.size(), 5u);
  // Compared exactly, since without a radius nothing is taken off the end.
  EXPECT_EQ(plain->Points[4], glm::vec3(0, 0, 8));
  (void)beams;
  EXPECT_EQ(f.Errors, 0);
}

// A palette that makes mistakes visible: team 1 is red and every other team, neutral 0 included,
// is blue. The UI and HDR colours are white, so a part that took one of those would not match the
// main colour expected below.
class Colors final : public ITeamColors {
 public:
  glm::vec4 GetMainColor(std::int32_t team) const override {
    return team == 1 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 1, 1);
  }
  glm::vec4 GetUIColor(std::int32_t) const override { return glm::vec4(1.0f); }
  glm::vec4 GetHDRColor(std::int32_t) const override { return glm::vec4(1.0f); }
  glm::vec4 GetParticleColor(std::int32_t team) const override { return GetMainColor(team); }
  glm::vec4 GetTrailColor(std::int32_t team) const override { return GetMainColor(team); }
};

TEST(StatusEffectViews, AShieldShowsOnceGoesWithItsEntityAndTeamColoursKeepWhatTheyShould) {
  Fixture f;
  auto& status = f.AddSystem<StatusEffectViewSystem>();
  f.World.Assets().AddText(
      "Fx/Shield", R"({"name": "Shield", "components": [{"type": "ZibbleRaiders.Effects.ShieldView"}]})");
  // Status effects are reported by id alone, so the config has to be among the assets under 900
  // before the first report. It also names the template to show.
  auto shield = std::make_unique<Sim::ShieldStatusEffectConfig>();
  shield->Id = 900;
  shield->Path = "Tests/Shield";
  shield->EffectTemplate = "Fx/Shield";
  f.Assets.Add(std::move(shield));
  f.World.Tick();
  const Simkit::EntityRef guard = AddHealthy(f, {1, 0, 0});
  status.OnStatusEffectAdded(*f.Frame, guard, 900, true);
  status.OnStatusEffectAdded(*f.Frame, guard, 900, true);  // added twice: one view
  ASSERT_EQ(status.Views().size(), 1u);
  EXPECT_EQ(status.Views()[0]->GetTransform().Position(), glm::vec3(1, 0, 0));
  // A rollback takes the predicted entity away: its shield goes at the next view update.
  f.Frame->Destroy(guard);
  f.Frame->CommitDestroys();
  // Nothing reports the effect as removed. The update itself has to notice that the guard no
  // longer exists.
  status.InvokeUpdate();
  EXPECT_TRUE(status.Views().empty());

  // Team colours: renderers take the main colour, trails keep their alpha, neutral views that
  // ignore team 0 keep their authored colours.
  Colors colors;
  Zr::Engine::GameObject& root = f.World.CreateGameObject("View");
  auto& view = root.AddComponent<TeamColorView>();
  Zr::Engine::GameObject& body = f.World.CreateGameObject("Body", &root.GetTransform());
  body.AddComponent<Zr::Engine::MeshRenderer>().SetSharedMaterials(
      {std::make_shared<Zr::Engine::Material>("Lit")});
  auto& tint = body.AddComponent<TeamColoredRenderer>();
  Zr::Engine::GameObject& tail = f.World.CreateGameObject("Trail", &root.GetTransform());
  auto& trail = tail.AddComponent<Zr::Engine::TrailRenderer>();
  // The two alphas differ so that the checks can tell whether each end of the trail keeps its own.
  trail.SetColors({1, 1, 1, 0.8f}, {1, 1, 1, 0.1f});
  tail.AddComponent<TeamColoredTrail>();
  tail.SetActive(false);  // inactive parts are tinted too
  // Called once on the root; the body and the trail below it are reached from there.
  view.SetTeamColors(colors, 1);
  EXPECT_EQ(tint.GetColor(), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(trail.StartColor(), glm::vec4(1, 0, 0, 0.8f));
  EXPECT_EQ(trail.EndColor(), glm::vec4(1, 0, 0, 0.1f));
  // Set while the body is red. Team 0 would turn it blue with this palette, so red staying shows
  // that the call was ignored. Team 2 afterwards shows that only the neutral team is skipped.
  view.IgnoreNeutralTeam = true;
  view.SetTeamColors(colors, 0);
  EXPECT_EQ(tint.GetColor(), glm::vec4(1, 0, 0, 1));
  view.SetTeamColors(colors, 2);
  EXPECT_EQ(tint.GetColor(), glm::vec4(0, 0, 1, 1));
}

}  // namespace

namespace {

TEST(VisualEffects, AKickHitShowsAtItsTargetsView) {
  Fixture f;
  // The delay component serves two ends: the test finds the effect by it, and it ends the effect
  // after 0.5.
  f.World.Assets().AddText("Fx/Kick", R"({"name": "Kick", "components": [
      {"type": "ZibbleRaiders.Effects.DestroyOnDelay", "fields": {"m_delay": 0.5}}]})");
  auto& visuals = f.AddSystem<VisualEffectsSystem>();
  visuals.m_kickHitVfx = "Fx/Kick";
  f.World.Tick();
  const Simkit::EntityRef target = AddHealthy(f, {3, 0, 2});
  visuals.OnKickHit(target);
  visuals.OnKickHit(f.Frame->Create());  // no view: nothing
  auto kicks = f.World.FindObjectsOfType<DestroyOnDelay>();
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0]->GetTransform().Position(), glm::vec3(3, 0, 2));
  // It returns itself after its delay.
  for (int i = 0; i < 40; ++i) f.Render(1.0f / 60.0f, 1.0f);
  // Forty frames of a sixtieth come to about 0.67, past the delay of 0.5.
  EXPECT_FALSE(f.Pools->IsLive(kicks[0]->GetGameObject()));
  EXPECT_EQ(f.Errors, 0);
}

}  // namespace

namespace {

// Sets up one entity above the combustion temperature and one below, then counts the particles
// over a long and a short frame. The system is updated directly so that the frame time is exact.
TEST(VisualEffects, ABurningEntityEmitsAtMostThreePerFrameAndGlowsByItsHeat) {
  Fixture f;
  Sim::RuntimeConfig runtime;
  auto config = std::make_unique<Sim::SimulationConfig>();
  config->Id = 950;
  config->Path = "Tests/Simulation";
  f.Assets.Add(std::move(config));
  runtime.SimulationConfig = {950};
  // The context holds plain pointers to the assets and to the local runtime config, so both must
  // stay alive while the system reads the frame. The runtime config in turn finds the simulation
  // config by its id.
  f.Frame->Context() = {nullptr, &f.Assets, &runtime, nullptr};
  f.World.Assets().AddText("Tests/Burning", R"({"name": "Burning", "shader": "Overlay"})");
  auto& visuals = f.AddSystem<VisualEffectsSystem>();
  auto& fire = f.World.CreateGameObject("Fire");
  visuals.m_burningParticles = &fire.AddComponent<Zr::Engine::ParticleSystem>();
  visuals.m_burningOverlayMaterial = "Tests/Burning";
  visuals.m_burningEmissionRate = 10.0f;
  f.World.Tick();
  // The system turns off the particle system's own emission and emits by count instead, using the
  // rate of 10 set above.
  EXPECT_EQ(fire.GetComponent<Zr::Engine::ParticleSystem>()->Emission().RateOverTime, 0.0f);
  // The overlay material is copied once per intensity level, so entities of different heat can
  // glow differently at the same time.
  ASSERT_EQ(visuals.BurnMaterials().Materials.size(), 5u);

  const Simkit::EntityRef hot = AddHealthy(f, {0, 0, 0});
  Sim::Temperature heat{};
  heat.Value = Fp(200.0f);  // 100 above combustion
  f.Frame->Add<Sim::Temperature>(hot, heat);
  const Simkit::EntityRef warm = AddHealthy(f, {2, 0, 0});
  Sim::Temperature mild{};
  mild.Value = Fp(90.0f);  // below combustion: not burning
  f.Frame->Add<Sim::Temperature>(warm, mild);
  // The glow is handed to this one shared instance, so it is created before the update and
  // disposed of at the end, leaving nothing behind for other tests.
  MaterialOverlayRenderer::CreateInstance();
  // At 10 per second, one second would call for 10 particles, but a single frame may emit only 3.
  // The warm entity adds none.
  visuals.UpdateBurning(*f.Frame, 1.0f);  // one long frame
  EXPECT_EQ(visuals.BurningEmitted(), 3);
  EXPECT_FALSE(MaterialOverlayRenderer::Instance()->IsEmpty());
  // Intensity 0.5 takes the copy whose intensity is 0.5.
  EXPECT_FLOAT_EQ(visuals.BurnMaterials().Get(0.5f)->GetFloat("_Burning_Intensity"), 0.5f);
  // The 7 particles cut from the long frame are dropped and not carried over; otherwise some would
  // come out now.
  visuals.UpdateBurning(*f.Frame, 0.05f);  // half a period: nothing more
  EXPECT_EQ(visuals.BurningEmitted(), 3);
  MaterialOverlayRenderer::DisposeInstance();
}

}  // namespace
