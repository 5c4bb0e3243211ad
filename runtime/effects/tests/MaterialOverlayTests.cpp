// The overlay pass: which renderers of a requested object are drawn again, with which material, in
// which order, and that a request lasts one frame.
#include <gtest/gtest.h>

#include <Engine/Camera.h>
#include <Engine/MeshBuilder.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>

#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/Module.h"

using namespace Zr::Engine;
using ZibbleRaiders::Effects::MaterialOverlayRenderer;
using ZibbleRaiders::Effects::MaterialOverlayRendererFeature;

namespace {

// Checks the overlay pass by running whole engine frames against a backend that stores draw lists
// instead of drawing. A test asks for overlays through MaterialOverlayRenderer, calls Frame to
// advance the clock and tick the world, and compares the overlay materials found in the stored
// lists. The backend and pipeline are installed globally, so the fixture sets them up before a
// test and takes them out afterwards. MaterialOverlayRenderer::Instance is null without a
// pipeline.
struct RecordingBackend final : IRenderBackend {
  std::vector<CameraRenderList> Lists;
  bool Draws() const noexcept override { return true; }
  void BeginFrame(int, int) override {}
  void RenderCamera(const CameraRenderList& list) override { Lists.push_back(list); }
  void RenderCanvases(const CanvasDrawList&, int, int) override {}
  void EndFrame() override {}
  void CopyTexture(RenderTexture&, Texture2D&) override {}
};

struct OverlayFixture : ::testing::Test {
  // Declared before TheWorld, which takes its address: members are built in this order and
  // destroyed in reverse, so the clock outlives the world.
  ManualClock Clock;
  World TheWorld{&Clock};
  RecordingBackend Backend;
  std::shared_ptr<Mesh> Cube;
  std::shared_ptr<Material> Lit = std::make_shared<Material>("Lit");
  // Glow and Burn are made from the same name but must be separate objects, as Frame tells them
  // apart by address.
  std::shared_ptr<Material> Glow = std::make_shared<Material>("Overlay");
  std::shared_ptr<Material> Burn = std::make_shared<Material>("Overlay");

  OverlayFixture() {
    ZibbleRaiders::Effects::Module();
    RenderPipelineManager::SetBackend(&Backend);
    auto pipeline = std::make_shared<RenderPipelineAsset>(
        std::vector<RendererData>{{"Default", {std::make_shared<MaterialOverlayRendererFeature>()}}});
    RenderPipelineManager::SetPipeline(pipeline);
    MeshBuilder b;
    b.AddBox({}, glm::vec4(1.0f));
    Cube = b.Build("Cube");
    // From z = -5 the camera sees boxes near the origin; those the tests put at z = -20 and -30
    // lie behind it.
    TheWorld.CreateGameObject("Camera").AddComponent<Camera>().GetTransform().SetPosition({0, 0, -5});
  }
  // The body runs before the members are destroyed, so the global pointer to Backend is cleared
  // while Backend still exists.
  ~OverlayFixture() override {
    RenderPipelineManager::SetPipeline(nullptr);
    RenderPipelineManager::SetBackend(nullptr);
  }
  MeshRenderer& AddBox(GameObject& parent, glm::vec3 at, std::shared_ptr<Material> material) {
    auto& go = TheWorld.CreateGameObject("Box", &parent.GetTransform());
    go.GetTransform().SetPosition(at);
    go.AddComponent<MeshFilter>().SetSharedMesh(Cube);
    auto& r = go.AddComponent<MeshRenderer>();
    r.SetSharedMaterials({std::move(material)});
    return r;
  }
  // The overlay draws of the last frame, by material.
  std::vector<const Material*> Frame() {
    // Without this, draws of earlier frames would be counted again and the checks for an empty
    // frame would fail.
    Backend.Lists.clear();
    Clock.Advance(1.0 / 60.0);
    TheWorld.Tick();
    std::vector<const Material*> out;
    for (const auto& list : Backend.Lists)
      for (const DrawItem& item : list.Items)
        if (item.MaterialData == Glow.get() || item.MaterialData == Burn.get())
          out.push_back(item.MaterialData);
    return out;
  }
};

TEST_F(OverlayFixture, OnlyVisibleOpaqueRenderersAreDrawnAgainOncePerRequestInRequestOrder) {
  GameObject& character = TheWorld.CreateGameObject("Character");
  AddBox(character, {0, 0, 0}, Lit);
  AddBox(character, {0, 0, -20}, Lit);  // behind the camera
  auto transparent = std::make_shared<Material>("Lit");
  transparent->SetRenderQueue(RenderQueue::Transparent);
  AddBox(character, {1, 0, 0}, transparent);
  // Placed in view beside the first box, so only its queue can keep it out: the overlay skips 2001
  // as well as the transparent queue.
  auto queue2001 = std::make_shared<Material>("Lit");
  queue2001->SetRenderQueue(2001);
  AddBox(character, {-1, 0, 0}, queue2001);

  // One visible opaque box, asked for with two materials: two draws, in request order.
  MaterialOverlayRenderer::RenderWithOverlay(character, Glow);
  MaterialOverlayRenderer::RenderWithOverlay(character, Burn);
  EXPECT_EQ(Frame(), (std::vector<const Material*>{Glow.get(), Burn.get()}));
  // A request lasts one frame.
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(MaterialOverlayRenderer::Instance()->IsEmpty());

  // An object none of whose renderers is seen draws nothing.
  GameObject& hidden = TheWorld.CreateGameObject("Hidden");
  AddBox(hidden, {0, 0, -30}, Lit);
  MaterialOverlayRenderer::RenderWithOverlay(hidden, Glow);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(OverlayFixture, TheSnapshotIsTakenOnTheFirstRequestAndADestroyedObjectIsForgotten) {
  GameObject& crate = TheWorld.CreateGameObject("Crate");
  AddBox(crate, {0, 0, 0}, Lit);
  MaterialOverlayRenderer::RenderWithOverlay(crate, Glow);
  EXPECT_EQ(Frame().size(), 1u);
  // A renderer added later is not in the snapshot.
  AddBox(crate, {0.5f, 0, 0}, Lit);
  // The crate now has two boxes in view, yet one draw is expected because this request reuses the
  // renderers stored by the first.
  MaterialOverlayRenderer::RenderWithOverlay(crate, Glow);
  EXPECT_EQ(Frame().size(), 1u);
  EXPECT_EQ(MaterialOverlayRenderer::Instance()->CachedObjectCount(), 1u);
  MaterialOverlayRenderer::RenderWithOverlay(crate, Glow);
  // The request above is still waiting when its object is destroyed, and must produce no draw.
  TheWorld.Destroy(crate);
  EXPECT_TRUE(Frame().empty());  // gone at the end of that frame
  Frame();
  EXPECT_EQ(MaterialOverlayRenderer::Instance()->CachedObjectCount(), 0u);
}

TEST_F(OverlayFixture, RequestsWithoutTheFeatureOrACameraDoNotPileUp) {
  GameObject& crate = TheWorld.CreateGameObject("Crate");
  AddBox(crate, {0, 0, 0}, Lit);
  for (Camera* c : TheWorld.FindObjectsOfType<Camera>()) c->SetEnabled(false);
  // Three rounds would leave three requests behind if they were cleared only by being drawn.
  for (int i = 0; i < 3; ++i) {
    MaterialOverlayRenderer::RenderWithOverlay(crate, Glow);
    Frame();
  }
  EXPECT_TRUE(MaterialOverlayRenderer::Instance()->IsEmpty());
  RenderPipelineManager::SetPipeline(nullptr);
  EXPECT_EQ(MaterialOverlayRenderer::Instance(), nullptr);
  // There is no instance to take the request, so the check is simply that the call returns
  // normally.
  MaterialOverlayRenderer::RenderWithOverlay(crate, Glow);  // dropped
}

}  // namespace
