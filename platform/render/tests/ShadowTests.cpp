/*
 * Renders small scenes offscreen and checks how shadows and render scale show up in the pixels.
 * Each test installs a pipeline, fills the fixture's World with a camera, blocks and, where light
 * matters, a sun, then renders through RenderFrames. One picture is compared with a stored
 * reference; the other tests read single pixels, so their camera and block positions are part of
 * the check.
 */
#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Material.h"
#include "Engine/MeshBuilder.h"
#include "Engine/Renderer.h"
#include "Engine/Transform.h"

#include <glm/gtc/quaternion.hpp>

namespace RenderTests {
namespace {

using namespace Zr::Engine;

// Every call builds its own mesh and material, so changing one block leaves the others alone. The
// returned renderer, owned by the world, lets a test switch casting or receiving afterwards.
MeshRenderer& AddBlock(World& w, const glm::vec4& color, glm::vec3 pos, glm::vec3 scale = glm::vec3(1.0f),
                       glm::quat rot = glm::quat(1, 0, 0, 0)) {
  auto lit = std::make_shared<Material>("Lit");
  auto& go = w.CreateGameObject("Block");
  go.GetTransform().SetLocalPosition(pos);
  go.GetTransform().SetLocalRotation(rot);
  go.GetTransform().SetLocalScale(scale);
  go.AddComponent<MeshFilter>().SetSharedMesh(Cube(color));
  auto& r = go.AddComponent<MeshRenderer>();
  r.SetSharedMaterial(lit);
  return r;
}

std::shared_ptr<RenderPipelineAsset> Pipeline(float shadowDistance, float renderScale = 1.0f) {
  auto p = std::make_shared<RenderPipelineAsset>(std::vector<RendererData>{{"Default", {}}});
  p->SetShadowDistance(shadowDistance);
  p->SetRenderScale(renderScale);
  // The pipeline is global rather than part of the world, so it replaces the previous one and
  // stays until the fixture's TearDown clears it.
  RenderPipelineManager::SetPipeline(p);
  return p;
}

TEST_F(GlTest, ShadowsOfBlocksFallOnTheGround) {
  Pipeline(30.0f);
  AddCamera(*World, {4, 4.5f, -6}, {0, 0.5f, 0});
  AddSun(*World, {35, -50, 0}, LightShadows::Soft);
  AddBlock(*World, {0.35f, 0.6f, 0.3f, 1}, {0, -0.25f, 0}, {10, 0.5f, 10});
  AddBlock(*World, {0.85f, 0.55f, 0.25f, 1}, {0, 0.5f, 0});
  AddBlock(*World, {0.4f, 0.5f, 0.9f, 1}, {-1.6f, 1.0f, 1.0f}, {1, 2, 1},
           glm::quat(glm::radians(glm::vec3(0, 30, 0))));
  AddBlock(*World, {0.9f, 0.9f, 0.9f, 1}, {1.5f, 1.8f, -0.5f}, glm::vec3(0.6f));  // floating
  ExpectMatchesReference("shadowed_blocks", RenderFrames(200, 150));
}

// The sun straight down over a floating block: the ground under it, in the middle of the
// picture, is in its shadow exactly when everything involved allows it.
TEST_F(GlTest, ShadowsNeedTheDistanceTheLightACasterAndAReceiver) {
  struct Case {
    const char* Name;
    float Distance;
    LightShadows Light;
    ShadowCastingMode Casting;
    bool Receives;
    bool CameraShadows;
    bool Shadowed;
  };
  // The first row is the baseline and every later row changes one setting of it, so a failure
  // points at that setting.
  const Case cases[] = {
      {"all on", 30.0f, LightShadows::Hard, ShadowCastingMode::On, true, true, true},
      {"shadows only", 30.0f, LightShadows::Hard, ShadowCastingMode::ShadowsOnly, true, true, true},
      {"distance 0", 0.0f, LightShadows::Hard, ShadowCastingMode::On, true, true, false},
      {"ground past the distance", 4.0f, LightShadows::Hard, ShadowCastingMode::On, true, true, false},
      {"light without shadows", 30.0f, LightShadows::None, ShadowCastingMode::On, true, true, false},
      {"block casts none", 30.0f, LightShadows::Hard, ShadowCastingMode::Off, true, true, false},
      {"ground receives none", 30.0f, LightShadows::Hard, ShadowCastingMode::On, false, true, false},
      {"camera without shadows", 30.0f, LightShadows::Hard, ShadowCastingMode::On, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh world per case keeps blocks, cameras and suns of earlier cases out of the picture.
    World = std::make_unique<Zr::Engine::World>(&Clock);
    Pipeline(c.Distance);
    // The camera is about 5.7 units from the origin (the root of 4² + 4²), so a shadow distance of
    // 4 ends before the ground it looks at, while 30 reaches well past it.
    AddCamera(*World, {0, 4, -4}, {0, 0, 0}).SetRenderShadows(c.CameraShadows);
    AddSun(*World, {90, 0, 0}, c.Light);
    AddBlock(*World, {0.8f, 0.8f, 0.8f, 1}, {0, -0.25f, 0}, {20, 0.5f, 20}).SetReceiveShadows(c.Receives);
    AddBlock(*World, {0.8f, 0.2f, 0.2f, 1}, {0, 1.5f, 0}).SetShadowCasting(c.Casting);
    const auto image = RenderFrames(64, 64);
    // The centre pixel looks at the origin along y = -z, which passes beneath the floating block.
    // Moving the camera or the block could put the red block here, whose low green would pass for
    // shadow.
    const glm::ivec4 ground = Pixel(image, 32, 32);
    if (c.Shadowed) {
      EXPECT_LT(ground.g, 140) << "the ground under the block should be in its shadow";
    } else {
      EXPECT_GT(ground.g, 180) << "the ground under the block should be lit";
    }
  }
}

TEST_F(GlTest, RenderScaleDrawsScreenCamerasSmallerAndStretchesThem) {
  // Edge pixels between the red block and the blue background: pure at full scale, blended when
  // a quarter-size picture is stretched over the screen.
  auto blended = [&](float scale) {
    World = std::make_unique<Zr::Engine::World>(&Clock);
    Pipeline(0.0f, scale);
    auto& cam = AddCamera(*World, {0, 0, -5}, {0, 0, 0});
    cam.SetClearFlags(CameraClearFlags::SolidColor);
    cam.SetBackgroundColor({0.0f, 0.0f, 1.0f, 1.0f});
    auto mat = std::make_shared<Material>("Unlit");
    mat->SetColor("_Color", {1.0f, 0.0f, 0.0f, 1.0f});
    auto& go = World->CreateGameObject("Block");
    go.AddComponent<MeshFilter>().SetSharedMesh(Cube(glm::vec4(1.0f)));
    go.AddComponent<MeshRenderer>().SetSharedMaterial(mat);
    const auto image = RenderFrames(64, 48);
    EXPECT_EQ(image.Width, 64);
    EXPECT_EQ(Pixel(image, 32, 24), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(Pixel(image, 1, 1), glm::ivec4(0, 0, 255, 255));
    int mixed = 0;
    for (int x = 0; x < image.Width; ++x) {
      const auto p = Pixel(image, x, 24);
      // Pure red has no blue and pure blue no red, so only a mix of both passes the two
      // thresholds.
      if (p.r > 20 && p.b > 20) ++mixed;
    }
    return mixed;
  };
  EXPECT_EQ(blended(1.0f), 0);
  EXPECT_GT(blended(0.25f), 0);
}

}  // namespace
}  // namespace RenderTests
