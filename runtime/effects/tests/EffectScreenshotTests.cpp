// The match's effects drawn with the GL backend and compared with the reference pictures: shots in
// flight, an explosion, a heal beam between two characters, a shielded and a burning character,
// both teams' colours, the overlay pass on a character, and a hit local character's damage marks
// and low-health darkening, and the marks hits leave on the ground and a wall.
#include "RenderTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Lines.h>
#include <Engine/Particles.h>
#include <Engine/Renderer.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Items/Client/Engine/Module.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>

#include "ZibbleRaiders/Effects/EffectMath.h"
#include "ZibbleRaiders/Effects/MatchEffects.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/Module.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/StatusEffectViews.h"

namespace RenderTests {
namespace {

using namespace ZibbleRaiders::Effects;
using Zr::Engine::GameObject;
using Zr::Engine::Template;

struct EffectShot : GlTest {
  ZibbleRaiders::GOCS::GOCSystem* Pools = nullptr;

  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    Module();
    ZibbleRaiders::Items::Client::Engine::Module();  // the team colour settings
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
    // The overlay and full-screen passes as the client's pipeline has them.
    Zr::Engine::RenderPipelineManager::SetPipeline(std::make_shared<Zr::Engine::RenderPipelineAsset>(
        std::vector<Zr::Engine::RendererData>{{"Default",
                                               {std::make_shared<MaterialOverlayRendererFeature>(),
                                                std::make_shared<FullScreenPassRendererFeature>()}}}));
    AddSun(*World, {45, 150, 0});
    World->Instantiate(*Load("props/ground")).GetTransform().SetLocalScale({8, 1, 6});
    Pools = &World->CreateGameObject("Pools").AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
  }
  std::shared_ptr<Template> Load(const std::string& address) {
    return World->Assets().Load<Template>(address);
  }
  GameObject& Place(const std::string& address, glm::vec3 at, float yaw = 0.0f) {
    return World->Instantiate(*Load(address), at, glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
  }
  GameObject& Pooled(const std::string& address, glm::vec3 at) {
    return Pools->Create(Load(address).get(), at, glm::quat(1, 0, 0, 0));
  }
  std::shared_ptr<const Zr::Engine::Material> Material(const std::string& address) {
    return World->Assets().Load<Zr::Engine::Material>(address);
  }
  // Frames at 1/60 s; `each` runs before every frame (the per-frame overlay requests).
  Zr::Engine::Platform::Image Render(int frames, const std::function<void()>& each = {}) {
    auto screen = std::make_shared<Zr::Engine::RenderTexture>(320, 180, 24, 1);
    Renderer().SetScreenTarget(screen);
    World->SetScreenSize(320, 180);
    for (int i = 0; i < frames; ++i) {
      if (each) each();
      Clock.Advance(1.0 / 60.0);
      World->Tick();
    }
    Zr::Engine::Platform::Image image;
    image.Rgba = Renderer().ReadPixels(nullptr, image.Width, image.Height);
    return image;
  }
};

TEST_F(EffectShot, ShotsInFlightAndAHitSpark) {
  AddCamera(*World, {0, 1.6f, -3.2f}, {0, 0.9f, 1});
  // A bullet, a grenade and a flame on their way to the right, and a spark where a bullet hit.
  for (auto [address, at] :
       std::vector<std::pair<std::string, glm::vec3>>{{"Views/Projectiles/Bullet", {-1.2f, 1.2f, 0}},
                                                      {"Views/Projectiles/Grenade", {0, 1.5f, 0.5f}},
                                                      {"Views/Projectiles/Flame", {1.0f, 1.1f, 0}}})
    Place(address, at, 90.0f).GetTransform().SetLocalScale(glm::vec3(2.0f));
  GameObject& spark = Pooled("Effects/BulletSpark", {1.8f, 0.8f, 1.0f});
  spark.GetTransform().SetRotation(glm::quatLookAtLH(glm::vec3(0, 0, -1), glm::vec3(0, 1, 0)));
  spark.GetComponent<ProjectileHitEffect>()->OnHit();
  ExpectMatchesReference("effects_shots_in_flight", Render(6));
}

TEST_F(EffectShot, AGrenadeExplosion) {
  AddCamera(*World, {0, 2.2f, -6}, {0, 1.0f, 0});
  Place("props/crate", {-2.0f, 0, 1.0f});
  GameObject& boom = Pooled("Effects/Explosion", {0, 0.3f, 0});
  auto* explosion = boom.GetComponent<ExplosionEffect>();
  explosion->Init(4.0f);
  explosion->OnExplode(glm::vec3(0, 1, 0));
  ExpectMatchesReference("effects_explosion", Render(10));
  EXPECT_TRUE(Pools->IsLive(boom));
}

TEST_F(EffectShot, AHealBeamBetweenTwoCharactersGlowsOnItsTarget) {
  AddCamera(*World, {0, 2.0f, -4.5f}, {0, 1.0f, 0.5f});
  GameObject& medic = Place("characters/medic", {-1.4f, 0, 0.5f}, 90.0f);
  GameObject& patient = Place("characters/assault", {1.4f, 0, 0.5f}, -90.0f);
  GameObject& beam = World->CreateGameObject("Beam");
  auto& line = beam.AddComponent<Zr::Engine::LineRenderer>();
  line.SetSharedMaterial(World->Assets().Load<Zr::Engine::Material>("materials/beam"));
  line.SetUseWorldSpace(true);
  line.SetWidth(0.12f, 0.06f);
  // From the medic's hands, leaving forward and bending down onto the patient's chest.
  std::vector<glm::vec3> points;
  BeamPoints(medic.GetTransform().Position() + glm::vec3(0.45f, 1.1f, 0), glm::vec3(0.6f, 0.5f, 0),
             patient.GetTransform().Position() + glm::vec3(0, 1.0f, 0), 1.2f, 8, 0.5f * 0.4f, 0.5f, points);
  line.SetPositions(points);
  auto glow = Material("materials/beam-overlay");
  ExpectMatchesReference("effects_heal_beam",
                         Render(4, [&] { MaterialOverlayRenderer::RenderWithOverlay(patient, glow); }));
}

TEST_F(EffectShot, AShieldedAndABurningCharacter) {
  AddCamera(*World, {0, 1.9f, -4.2f}, {0, 1.0f, 0.5f});
  GameObject& guarded = Place("characters/engineer", {-1.1f, 0, 0.5f});
  GameObject& shield = Pooled("Effects/Shield", guarded.GetTransform().Position());
  shield.GetTransform().SetParent(&guarded.GetTransform(), false);
  shield.GetTransform().SetLocalPosition(glm::vec3(0.0f));
  GameObject& burning = Place("characters/scout", {1.1f, 0, 0.5f});
  // Burning particles as the match set-up authors them, and the overlay copy for 100 degrees
  // above combustion (intensity 0.5).
  GameObject& fire = World->CreateGameObject("BurningParticles");
  auto* particles = &fire.AddComponent<Zr::Engine::ParticleSystem>();
  particles->Main().StartLifetime = {0.4f, 0.7f};
  particles->Main().StartSpeed = {0.5f, 1.2f};
  particles->Main().StartSize = {0.3f, 0.5f};
  particles->Main().StartColor = {1, 0.6f, 0.15f, 1};
  particles->Main().StartColorMax = {1, 0.3f, 0.05f, 1};
  particles->Main().GravityModifier = -0.2f;
  particles->Main().SimulationSpace = Zr::Engine::ParticleSimulationSpace::World;
  particles->Emission().RateOverTime = 0.0f;
  particles->Shape().Shape = Zr::Engine::ParticleShapeType::Sphere;
  particles->Shape().Radius = 0.35f;
  particles->OverLifetime().ColorEnabled = true;
  particles->OverLifetime().EndColor = {0.9f, 0.2f, 0.05f, 0};
  particles->OverLifetime().SizeEnabled = true;
  particles->OverLifetime().EndSize = 0.3f;
  auto& fireRenderer = fire.AddComponent<Zr::Engine::ParticleSystemRenderer>();
  fireRenderer.SetSharedMaterial(World->Assets().Load<Zr::Engine::Material>("materials/particle-additive"));
  particles->SetRandomSeed(7);
  particles->SetUseAutoRandomSeed(false);
  const MaterialPropertyRange burn(*World->Assets().Load<Zr::Engine::Material>("materials/burning-overlay"),
                                   "_Burning_Intensity", 5, 0.0f, 1.0f);
  const auto& overlay = burn.Get(BurningIntensity(200.0f, 100.0f));
  float timer = 0.0f;
  ExpectMatchesReference("effects_shield_and_burning", Render(30, [&] {
                           const int n = TakeEmissionPeriods(timer, 1.0f / 60.0f, 20.0f);
                           if (n > 0)
                             particles->Emit(n, burning.GetTransform().Position() + glm::vec3(0, 0.9f, 0));
                           MaterialOverlayRenderer::RenderWithOverlay(burning, overlay);
                         }));
}

TEST_F(EffectShot, BothTeamsColours) {
  AddCamera(*World, {0, 1.45f, -2.9f}, {0, 1.15f, 0.5f});
  auto colors = World->Assets()
                    .Load<Zr::Engine::ObjectAsset>("items/settings/TeamColorSettings")
                    ->As<ZibbleRaiders::Items::Settings::TeamColorSettings>();
  ASSERT_NE(colors, nullptr);
  // The same two class outfits of the match on each side, so only the team parts differ; the
  // outfits carry their own team-coloured body.
  const char* classes[] = {"Assault", "Scout", "Assault", "Scout"};
  for (int i = 0; i < 4; ++i) {
    GameObject& character = Place(std::string("Characters/Outfits/") + classes[i],
                                  {-2.1f + 1.4f * static_cast<float>(i), 0, 0.5f});
    character.AddComponent<TeamColorView>().SetTeamColors(*colors, i < 2 ? 1 : 2);
  }
  ExpectMatchesReference("effects_team_colours", Render(2));
}

TEST_F(EffectShot, TheOverlayPassDrawsOverACharacter) {
  AddCamera(*World, {0, 1.6f, -3.4f}, {0, 1.0f, 0.5f});
  Place("characters/medic", {-0.8f, 0, 0.5f});
  GameObject& glowing = Place("characters/medic", {0.8f, 0, 0.5f});
  auto overlay = Material("materials/overlay");
  ExpectMatchesReference("effects_overlay_pass",
                         Render(2, [&] { MaterialOverlayRenderer::RenderWithOverlay(glowing, overlay); }));
}

// A hit local character: red marks on the sides the damage came from (its right and front-left),
// and the low-health darkening over the picture.
TEST_F(EffectShot, AHitLocalCharacterShowsWhereTheDamageCameFromAndDarkensAtLowHealth) {
  AddCamera(*World, {0, 2.6f, -3.2f}, {0, 0.9f, 0.5f});
  GameObject& character = Place("Characters/Outfits/Assault", {0, 0, 0.5f});
  for (const glm::vec3 direction : {glm::vec3(1, 0, 0), glm::vec3(-0.7f, 0, 0.7f)}) {
    GameObject& mark = Pooled("Effects/DamageIndicator", {0, 0, 0});
    mark.GetComponent<DamageIndicator>()->Init(character.GetTransform(), 0.9f, {0, 1, 0}, direction);
  }
  GameObject& lowHealth = World->CreateGameObject("LowHealth");
  World->Assets().AddText("Tests/LowHealth", R"({"name": "LowHealth", "components": [
      {"type": "ZibbleRaiders.LowHealthCharacterEffect", "fields": {"m_darkeningMaterial": "materials/darkening"}}]})");
  World->Instantiate(*Load("Tests/LowHealth"), &lowHealth.GetTransform())
      .GetComponent<LowHealthCharacterEffect>()
      ->SetIntensity(0.7f);
  // Early in the marks' fade-in curve they are half drawn; a few frames in they show fully.
  ExpectMatchesReference("effects_damage_and_low_health", Render(12));
}

// Bullet and pellet holes in a wall, a flame's scorch on the ground and a grenade explosion's
// scorch under a character, who stays unmarked.
TEST_F(EffectShot, HitsLeaveMarksOnTheGroundAndAWall) {
  auto& camera = AddCamera(*World, {-0.4f, 2.0f, -1.8f}, {0.9f, 0.6f, 1.3f});
  // A wall on the right, its face (x 1.95) towards the sun.
  Place("props/crate", {2.2f, 0, 1.0f}).GetTransform().SetLocalScale({0.5f, 2.4f, 5});
  Place("characters/assault", {-0.2f, 0, 2.0f}, 180.0f);
  Pooled("Views/Projectiles/Explosion", {-0.2f, 0.15f, 2.0f});
  auto hit = [&](const char* address, glm::vec3 at, glm::vec3 into) {
    GameObject& mark = Pooled(address, at);
    const glm::vec3 up = std::abs(into.y) > 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    mark.GetTransform().SetRotation(glm::quatLookAtLH(into, up));
    mark.GetComponent<ProjectileHitEffect>()->OnHit();
  };
  const glm::vec3 intoWall(1, 0, 0);
  for (glm::vec3 at :
       {glm::vec3(1.95f, 1.3f, 1.0f), glm::vec3(1.95f, 0.8f, 1.6f), glm::vec3(1.95f, 1.6f, 2.2f)})
    hit("Effects/BulletSpark", at, intoWall);
  for (glm::vec3 at :
       {glm::vec3(1.95f, 1.2f, 0.1f), glm::vec3(1.95f, 1.4f, 0.3f), glm::vec3(1.95f, 1.05f, 0.4f)})
    hit("Effects/PelletSpark", at, intoWall);
  hit("Effects/FlameHit", {0.9f, 0.0f, 0.5f}, {0, -1, 0});
  const auto image = Render(24);  // the sparks have died down, the marks are still strong
  ExpectMatchesReference("effects_hit_decals", image);
  auto brightness = [&](glm::vec3 at) {
    const glm::vec3 p = camera.WorldToScreenPoint(at);
    const glm::ivec4 c = Pixel(image, static_cast<int>(p.x), static_cast<int>(p.y));
    return c.r + c.g + c.b;
  };
  EXPECT_LT(brightness({1.95f, 1.3f, 1.0f}), brightness({1.95f, 1.3f, 1.4f}) - 100) << "no hole in the wall";
  EXPECT_LT(brightness({0.9f, 0.0f, 0.5f}), brightness({0.9f, 0.0f, -0.2f}) - 60)
      << "no scorch on the ground";
}

}  // namespace
}  // namespace RenderTests
