/*
 * Tests particles and trails, rendering into textures, and renderer features. The particle test
 * steps the world by hand to age a burst and draw out a trail before it takes a picture. The
 * preview test renders a switched-off camera on request, reads the target back in two ways and
 * then shows it on a quad in front of a second camera. The feature test installs a pipeline with a
 * darkening pass and renders once with the feature active and once without. Settings come before
 * the first tick or render that uses them.
 */
#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Lines.h"
#include "Engine/Material.h"
#include "Engine/MeshBuilder.h"
#include "Engine/Particles.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Transform.h"

#include <glm/gtc/quaternion.hpp>

namespace RenderTests {
namespace {

using namespace Zr::Engine;

GameObject& AddBox(World& w, glm::vec4 color, glm::vec3 pos, glm::vec3 scale, std::shared_ptr<Material> mat) {
  MeshBuilder b;
  b.AddBox({}, color);
  auto& go = w.CreateGameObject("Box");
  go.GetTransform().SetLocalPosition(pos);
  go.GetTransform().SetLocalScale(scale);
  go.AddComponent<MeshFilter>().SetSharedMesh(b.Build("Box"));
  go.AddComponent<MeshRenderer>().SetSharedMaterial(std::move(mat));
  return go;
}

TEST_F(GlTest, ParticleBurstWithATrail) {
  auto& cam = AddCamera(*World, {0, 1.5f, -6}, {0, 1.2f, 0});
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({0.08f, 0.09f, 0.12f, 1});
  auto& go = World->CreateGameObject("Burst");
  go.GetTransform().SetLocalPosition({0, 1, 0});
  go.GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(-90, 0, 0))));  // the cone points up
  auto& ps = go.AddComponent<ParticleSystem>();
  // The automatic seed has to be off for the fixed one to count; otherwise the particles would
  // differ from the reference on each run.
  ps.SetUseAutoRandomSeed(false);
  ps.SetRandomSeed(7);
  ps.Main().Loop = false;
  ps.Main().Duration = 1.0f;
  ps.Main().StartLifetime = {1.0f, 1.6f};
  ps.Main().StartSpeed = {2.0f, 4.0f};
  ps.Main().StartSize = {0.25f, 0.45f};
  ps.Main().StartColor = {1.0f, 0.85f, 0.2f, 1.0f};
  ps.Main().StartColorMax = {1.0f, 0.35f, 0.05f, 1.0f};
  ps.Main().GravityModifier = 0.6f;
  ps.Main().SimulationSpace = ParticleSimulationSpace::World;
  // With no steady emission, all particles come from the one burst of 40 at time zero.
  ps.Emission().RateOverTime = 0.0f;
  ps.Emission().Bursts = {{0.0f, 40}};
  ps.Shape().Shape = ParticleShapeType::Cone;
  ps.Shape().Angle = 35.0f;
  ps.Shape().Radius = 0.2f;
  ps.OverLifetime().ColorEnabled = true;
  ps.OverLifetime().EndColor = {1.0f, 0.2f, 0.1f, 0.0f};
  ps.OverLifetime().SizeEnabled = true;
  ps.OverLifetime().EndSize = 0.4f;
  ps.Play();
  auto& r = go.AddComponent<ParticleSystemRenderer>();
  auto additive = std::make_shared<Material>("Particle");
  additive->SetFloat("_Blend", 1.0f);
  r.SetSharedMaterial(additive);

  auto& streak = World->CreateGameObject("Streak");
  auto& trail = streak.AddComponent<TrailRenderer>();
  trail.SetTime(2.0f);
  trail.SetWidth(0.15f, 0.0f);
  trail.SetColors({0.3f, 0.8f, 1.0f, 1.0f}, {0.3f, 0.8f, 1.0f, 0.0f});
  trail.SetSharedMaterial(std::make_shared<Material>("Unlit"));
  // Twelve steps carry the streak from (-2.5, 0.4) to (0.8, 1.5) in 0.4 seconds, well inside the
  // trail's time of 2, so its whole length is still there. The same ticks age the burst, but the
  // shortest particle lifetime is 1 second, so its particles are still alive when the picture is
  // taken.
  for (int i = 0; i < 12; ++i) {
    streak.GetTransform().SetPosition(
        {-2.5f + 0.3f * static_cast<float>(i), 0.4f + 0.1f * static_cast<float>(i), 1.0f});
    Clock.Advance(1.0 / 30.0);
    World->Tick();
  }
  auto image = RenderFrames(160, 120, 1, 1.0 / 30.0);
  EXPECT_GT(ps.ParticleCount(), 20);
  ExpectMatchesReference("particle_burst", image);
}

// A camera switched off renders only into its texture when asked; the texture then shows on a
// quad of the main view (the preview path of the menus).
TEST_F(GlTest, PreviewCameraRendersIntoATextureThatAnotherViewShows) {
  auto lit = std::make_shared<Material>("Lit");
  auto& sun = World->CreateGameObject("Sun");
  sun.GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(40, 150, 0))));
  sun.AddComponent<Light>();
  // The preview scene far below the main one.
  AddBox(*World, {0.9f, 0.3f, 0.3f, 1}, {0, -1000, 0}, {1, 1, 1}, lit)
      .GetTransform()
      .SetLocalRotation(glm::quat(glm::radians(glm::vec3(20, 35, 0))));
  // The camera stands 2.5 in front of the box and slightly above it, about 1000 units below the
  // main view, so neither scene shows up in the other's picture.
  auto& preview = AddCamera(*World, {0, -999.2f, 2.5f}, {0, -1000, 0}, "PreviewCamera");
  preview.SetClearFlags(CameraClearFlags::SolidColor);
  preview.SetBackgroundColor({0.15f, 0.2f, 0.35f, 1});
  auto target = std::make_shared<RenderTexture>(64, 64, 24, 4);
  preview.SetTargetTexture(target);
  preview.SetEnabled(false);
  Graphics::RenderSingleCamera(preview, target.get());
  auto still = ReadTexture(Renderer(), *target);
  // The pixel near the corner shows the clear colour in bytes: 0.15 * 255 = 38.25 gives 38, 0.2 *
  // 255 = 51, and 0.35 * 255 = 89.25 gives 89. The copy below must hold the same values.
  EXPECT_EQ(Pixel(still, 1, 1), glm::ivec4(38, 51, 89, 255));

  // A static copy survives later renders.
  Texture2D copy(64, 64);
  Graphics::CopyTexture(*target, copy);
  EXPECT_EQ(copy.GetPixel(1, 1), (Color32{38, 51, 89, 255}));

  auto& main = AddCamera(*World, {0, 1, -3}, {0, 1, 0});
  main.SetClearFlags(CameraClearFlags::SolidColor);
  main.SetBackgroundColor({0.3f, 0.3f, 0.3f, 1});
  auto unlit = std::make_shared<Material>("Unlit");
  unlit->SetRenderQueue(RenderQueue::Geometry);
  unlit->SetTexture("_MainTex", target);
  MeshBuilder q;
  // The turn of -90 degrees about x points the quad's upper side along -z, towards the main camera
  // at z = -3. The scale makes it 2 by 2.
  q.AddQuad({glm::vec3(0), glm::quat(glm::radians(glm::vec3(-90, 0, 0))), glm::vec3(2, 1, 2)}, glm::vec4(1));
  auto& screen = World->CreateGameObject("Screen");
  screen.GetTransform().SetLocalPosition({0, 1, 0});
  screen.AddComponent<MeshFilter>().SetSharedMesh(q.Build("Quad"));
  screen.AddComponent<MeshRenderer>().SetSharedMaterial(unlit);
  auto image = RenderFrames(96, 72);
  ExpectMatchesReference("preview_render_target", image);
}

// A renderer feature's pass draws after the opaque geometry: here a full-screen darkening.
class DarkenPass final : public ScriptableRenderPass {
 public:
  std::shared_ptr<Material> MaterialData = std::make_shared<Material>("FullScreen");
  DarkenPass() {
    SetEvent(RenderPassEvent::AfterRenderingTransparents);
    MaterialData->SetColor("_Color", {0, 0, 0, 1});
    MaterialData->SetFloat("_Darkening", 1.0f);
  }
  void Execute(RenderContext& context) override { context.DrawFullScreen(*MaterialData); }
};
class DarkenFeature final : public ScriptableRendererFeature {
 public:
  // The pass is a member so that it lives as long as the feature, and the renderer can still reach
  // it after AddRenderPasses has returned.
  DarkenPass Pass;
  void AddRenderPasses(ScriptableRenderer& renderer, const CameraData&) override {
    renderer.EnqueuePass(Pass);
  }
};

TEST_F(GlTest, ARendererFeatureAddsItsPassToTheFrame) {
  auto feature = std::make_shared<DarkenFeature>();
  RenderPipelineManager::SetPipeline(
      std::make_shared<RenderPipelineAsset>(std::vector<RendererData>{{"Default", {feature}}}));
  auto& cam = AddCamera(*World, {0, 0, -3}, {0, 0, 0});
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({1, 1, 1, 1});
  auto plain = RenderFrames(32, 32);
  // The pipeline and camera stay as they are, so the two pictures differ only by the feature's
  // pass.
  feature->SetActive(false);
  auto without = RenderFrames(32, 32);
  EXPECT_LT(Pixel(plain, 1, 1).r, 200);  // the corner is darkened most
  EXPECT_EQ(Pixel(without, 1, 1), glm::ivec4(255, 255, 255, 255));
  // Pixel (16, 16) is the middle of the 32 by 32 picture. A pass that darkened evenly would pass
  // the first check but fail this one.
  EXPECT_LT(Pixel(plain, 1, 1).r, Pixel(plain, 16, 16).r);
}

}  // namespace
}  // namespace RenderTests
