/*
 * Drives the rendering side of the engine without a graphics device and checks what it would have
 * drawn. A recording backend stores a copy of the render list built for each camera, and the tests
 * read the order, material, matrix and property block of the items in it. Further tests cover
 * meshes, skinning, materials, textures, and settings read from text. The pipeline, the backend,
 * the camera callbacks, shader globals and render settings are shared by the whole process, so
 * tests that change them undo it before they finish.
 */
#include "TestSupport.h"

#include "Engine/Camera.h"
#include "Engine/CanvasDraw.h"
#include "Engine/DecalProjector.h"
#include "Engine/Layers.h"
#include "Engine/Light.h"
#include "Engine/Material.h"
#include "Engine/MeshBuilder.h"
#include "Engine/RenderPipeline.h"
#include "Engine/RenderSystem.h"
#include "Engine/Renderer.h"
#include "Engine/Shader.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace EngineTests {
namespace {

using namespace Zr::Engine;

// Keeps what the engine hands a backend.
struct RecordingBackend final : IRenderBackend {
  // One entry per rendered camera, in order, and not cleared between frames: with a single camera,
  // Lists[1] is the second frame.
  std::vector<CameraRenderList> Lists;
  int Frames = 0, Canvases = 0;
  bool Draws() const noexcept override { return true; }
  void BeginFrame(int, int) override { ++Frames; }
  void RenderCamera(const CameraRenderList& list) override { Lists.push_back(list); }
  void RenderCanvases(const CanvasDrawList&, int, int) override { ++Canvases; }
  void EndFrame() override {}
  void CopyTexture(RenderTexture&, Texture2D&) override {}
};

// Names the cameras and events it sees, and what its pass recorded.
class TracingPass final : public ScriptableRenderPass {
 public:
  std::shared_ptr<Material> Overlay = std::make_shared<Material>("Overlay");
  Renderer* Target = nullptr;
  void Execute(RenderContext& c) override {
    // Without a target the pass records nothing, so a feature can be installed without adding
    // draws.
    if (Target) c.DrawRenderer(*Target, *Overlay);
  }
};
class TracingFeature final : public ScriptableRendererFeature {
 public:
  TracingPass Pass;
  int Created = 0, Disposed = 0, Added = 0;
  void Create() override { ++Created; }
  void Dispose() override { ++Disposed; }
  void AddRenderPasses(ScriptableRenderer& r, const CameraData&) override {
    ++Added;
    r.EnqueuePass(Pass);
  }
  // The name given here is the one a pipeline's JSON uses in "type" to create the feature.
  static void Reflect(Zr::ClassBuilder<TracingFeature>& c) {
    c.Name("EngineTests.TracingFeature").Base<ScriptableRendererFeature>();
  }
};

// Installs the recording backend and the tracing callbacks around each test. Both hold pointers
// into this object, so the destructor must take them out again or a later render would reach a
// dead fixture.
struct PipelineFixture : ::testing::Test, Fixture {
  RecordingBackend Backend;
  std::vector<std::string> Trace;
  // Kept as a member because the destructor needs the same delegate to unsubscribe.
  Zr::Delegate<void(Camera&)> OnBegin = [this](Camera& c) { Trace.push_back("begin " + c.Name()); };
  Zr::Delegate<void(Camera&)> OnEnd = [this](Camera& c) { Trace.push_back("end " + c.Name()); };
  std::shared_ptr<Mesh> Cube;

  PipelineFixture() {
    // Runs anew for each test that uses the fixture, so the same module name is defined repeatedly
    // in one process. The engine module is listed as a dependency since TracingFeature's base
    // class comes from it.
    Zr::Registry::Instance().DefineModule("EngineTests.Pipeline", {&EngineModule()},
                                          [](Zr::ModuleBuilder& m) { m.Class<TracingFeature>(); });
    RenderPipelineManager::SetBackend(&Backend);
    RenderPipelineManager::BeginCameraRendering() += OnBegin;
    RenderPipelineManager::EndCameraRendering() += OnEnd;
    MeshBuilder b;
    // The default box is centred on the origin and reaches 0.5 each way, so its near face lies at
    // z = -0.5; the positions in the decal test build on that.
    b.AddBox({}, glm::vec4(1.0f));
    Cube = b.Build("Cube");
  }
  ~PipelineFixture() override {
    RenderPipelineManager::BeginCameraRendering() -= OnBegin;
    RenderPipelineManager::EndCameraRendering() -= OnEnd;
    RenderPipelineManager::SetPipeline(nullptr);
    RenderPipelineManager::SetBackend(nullptr);
  }
  // A lower depth renders earlier. Cameras are not rotated, so a box is in front when its z is
  // larger than the camera's.
  Camera& AddCamera(const char* name, glm::vec3 pos, float depth = 0.0f) {
    auto& go = World.CreateGameObject(name);
    go.GetTransform().SetLocalPosition(pos);  // looking along +z
    auto& c = go.AddComponent<Camera>();
    c.SetDepth(depth);
    return c;
  }
  // The boxes share one mesh and differ only in place and materials. The cube has a single
  // submesh, so a second material draws it a second time.
  MeshRenderer& AddBox(const char* name, glm::vec3 pos, std::vector<std::shared_ptr<Material>> mats) {
    auto& go = World.CreateGameObject(name);
    go.GetTransform().SetLocalPosition(pos);
    go.AddComponent<MeshFilter>().SetSharedMesh(Cube);
    auto& r = go.AddComponent<MeshRenderer>();
    r.SetSharedMaterials(std::move(mats));
    return r;
  }
};

TEST_F(PipelineFixture, CamerasRenderByDepthBetweenTheirCallbacksAndSwitchedOffOnesOnlyOnRequest) {
  // Created in the opposite order to their depths, so the trace shows sorting and not creation
  // order.
  AddCamera("Second", {0, 0, -5}, 1.0f);
  AddCamera("First", {0, 0, -5}, -1.0f);
  auto& off = AddCamera("Preview", {0, 0, -5});
  off.SetEnabled(false);
  Frame();
  EXPECT_EQ(Trace, (std::vector<std::string>{"begin First", "end First", "begin Second", "end Second"}));
  Trace.clear();
  Graphics::RenderSingleCamera(off);
  EXPECT_EQ(Trace, (std::vector<std::string>{"begin Preview", "end Preview"}));
  // The full frame drew the canvases once; rendering a single camera on request adds no canvas
  // pass.
  EXPECT_EQ(Backend.Canvases, 1);
}

// Each hidden box fails for a different reason: Behind lies at z = -20 with the camera at -5
// looking the other way, Masked is in view but on a layer the camera leaves out, and Far is 65
// units away on a layer cut off at 30.
TEST_F(PipelineFixture, RenderersAreVisibleOnlyWhereACameraSeesThem) {
  auto& cam = AddCamera("Main", {0, 0, -5});
  auto lit = std::make_shared<Material>("Lit");
  auto& ahead = AddBox("Ahead", {0, 0, 0}, {lit});
  auto& behind = AddBox("Behind", {0, 0, -20}, {lit});
  auto& masked = AddBox("Masked", {1, 0, 0}, {lit});
  masked.GetGameObject().SetLayer(LayerMask::NameToLayer("UI"));
  cam.SetCullingMask(LayerMask::Everything & ~LayerMask::GetMask({"UI"}));
  auto& far = AddBox("Far", {0, 0, 60}, {lit});
  far.GetGameObject().SetLayer(4);
  // The other layers stay at 0, which sets no limit of their own: Ahead is 5 units away on such a
  // layer and is still drawn.
  std::array<float, 32> cull{};
  cull[4] = 30.0f;
  cam.SetLayerCullDistances(cull);
  EXPECT_FALSE(ahead.IsVisible());  // nothing rendered yet
  Frame();
  EXPECT_TRUE(ahead.IsVisible());
  EXPECT_FALSE(behind.IsVisible());
  EXPECT_FALSE(masked.IsVisible());
  EXPECT_FALSE(far.IsVisible());
  ASSERT_EQ(Backend.Lists.size(), 1u);
  EXPECT_EQ(Backend.Lists[0].Items.size(), 1u);
  // Visibility is worked out again by the next frame, so an object that was seen and then switched
  // off must not keep its old answer.
  ahead.GetGameObject().SetActive(false);
  Frame();
  EXPECT_FALSE(ahead.IsVisible());
}

TEST_F(PipelineFixture, DrawsComeOpaqueFrontToBackThenPassesThenTransparentBackToFront) {
  auto feature = std::make_shared<TracingFeature>();
  // Installing the pipeline creates its features at once, before any camera renders.
  RenderPipelineManager::SetPipeline(
      std::make_shared<RenderPipelineAsset>(std::vector<RendererData>{{"Default", {feature}}}));
  EXPECT_EQ(feature->Created, 1);
  AddCamera("Main", {0, 0, -10});
  auto lit = std::make_shared<Material>("Lit");
  auto glass = std::make_shared<Material>("Unlit");
  auto& nearBox = AddBox("Near", {0, 0, 0}, {lit});
  AddBox("Far", {0, 0, 5}, {lit});
  AddBox("GlassNear", {0, 0, 1}, {glass});
  AddBox("GlassFar", {0, 0, 4}, {glass});
  // The pass draws the near box again with its own material, so the extra item can be recognised
  // both by position and by material.
  feature->Pass.Target = &nearBox;
  feature->Pass.SetEvent(RenderPassEvent::AfterRenderingOpaques);
  Frame();
  ASSERT_EQ(Backend.Lists.size(), 1u);
  auto& items = Backend.Lists[0].Items;
  ASSERT_EQ(items.size(), 5u);
  // Column 3 of the model matrix is the translation, so z names the box. With the camera at -10
  // the order reads 0, 5 for the opaque boxes from near to far, 0 again for the pass, then 4, 1
  // for the glass from far to near.
  std::vector<float> z;
  for (auto& i : items) z.push_back(i.Model[3].z);
  EXPECT_EQ(z, (std::vector<float>{0, 5, 0, 4, 1}));
  EXPECT_EQ(items[2].MaterialData, feature->Pass.Overlay.get());
  // A replaced pipeline's features are disposed.
  RenderPipelineManager::SetPipeline(nullptr);
  EXPECT_EQ(feature->Disposed, 1);
}

// A decal draws again, right after the opaque geometry, the opaque mesh renderers its box
// touches; never transparent ones, nor what it is attached to, nor anything once faded out.
TEST_F(PipelineFixture, DecalsDrawAgainTheOpaqueMeshesTheirBoxTouchesAfterTheOpaques) {
  AddCamera("Main", {0, 0, -10});
  auto lit = std::make_shared<Material>("Lit");
  auto& wall = AddBox("Wall", {0, 0, 0}, {lit});
  auto& water = AddBox("Water", {0.5f, 0, 0.2f}, {std::make_shared<Material>("Unlit")});
  AddBox("Beside", {4, 0, 0}, {lit});
  auto& tank = AddBox("Tank", {0, 3, 0}, {lit});
  auto mark = std::make_shared<Material>("Decal");
  // Makes a decal half a unit in front of its parent's origin, or of the world's when there is no
  // parent. Position is set after parenting, so for OnTank the offset counts from the tank.
  auto decal = [&](const char* name, Transform* parent) -> DecalProjector& {
    auto& go = World.CreateGameObject(name);
    if (parent) go.GetTransform().SetParent(parent, false);
    go.GetTransform().SetLocalPosition({0, 0, -0.5f});  // projecting along +z onto the box's face
    auto& d = go.AddComponent<DecalProjector>();
    d.SetMaterial(mark);
    return d;
  };
  auto& onWall = decal("OnWall", nullptr);
  decal("OnTank", &tank.GetTransform());
  Frame();
  ASSERT_EQ(Backend.Lists.size(), 1u);
  auto& items = Backend.Lists[0].Items;
  // Three opaque boxes (Wall, Beside, Tank), then the wall again for OnWall, then Water. Water
  // overlaps the decal but is transparent, Beside is too far to the side, and OnTank skips the
  // tank it hangs on, so none of them adds an item.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_FALSE(items[0].Decal);
  EXPECT_FALSE(items[2].Decal);
  EXPECT_EQ(items[3].MaterialData, mark.get());
  EXPECT_TRUE(items[3].Decal);
  // The repeat uses the wall's own matrix, so it covers the same surface; where the mark lands
  // comes from the matrix in the property block.
  EXPECT_EQ(items[3].Model, wall.GetTransform().LocalToWorldMatrix());
  ASSERT_NE(items[3].Block, nullptr);
  const ShaderValue* toDecal = items[3].Block->Find(Shader::PropertyToID("_WorldToDecal"));
  ASSERT_NE(toDecal, nullptr);
  // The decal sits at z = -0.5 facing +z, so the world origin is half a unit ahead of it: (0, 0,
  // 0.5) in its space.
  EXPECT_EQ(glm::vec3(toDecal->Matrix * glm::vec4(0, 0, 0, 1)), glm::vec3(0, 0, 0.5f));
  EXPECT_EQ(items[4].MeshData, water.GetComponent<MeshFilter>()->SharedMesh().get());
  onWall.SetFadeFactor(0.0f);
  Frame();
  ASSERT_EQ(Backend.Lists.size(), 2u);
  for (auto& i : Backend.Lists[1].Items) EXPECT_FALSE(i.Decal);
  // Direct draws (the terrain's chunks) take decals too.
  onWall.SetFadeFactor(1.0f);
  wall.GetGameObject().SetActive(false);
  // A direct draw has no renderer to take bounds from, so they are passed along for the test
  // against the decal's box. The wall is switched off because the ground takes its place at the
  // origin.
  RenderParams ground;
  ground.MaterialData = lit;
  ground.HasWorldBounds = true;
  ground.WorldBounds = Bounds{glm::vec3(0.0f), glm::vec3(0.5f)};
  Graphics::RenderMesh(ground, Cube, 0, glm::mat4(1.0f));
  Frame();
  ASSERT_EQ(Backend.Lists.size(), 3u);
  int decals = 0;
  for (auto& i : Backend.Lists[2].Items)
    if (i.Decal) {
      ++decals;
      EXPECT_EQ(i.MeshData, Cube.get());
      EXPECT_EQ(i.Model, glm::mat4(1.0f));
    }
  EXPECT_EQ(decals, 1);
}

TEST(DecalSettings, AreAuthoredAndRefuseNonsense) {
  Fixture f;
  auto tpl = Template::FromText(R"({"name": "Mark", "components": [{"type": "Engine.DecalProjector",
      "fields": {"m_size": [0.4, 0.5], "m_depth": 0.3, "m_fadeFactor": 0.8}}]})",
                                "mark");
  auto* found = f.World.Instantiate(*tpl).GetComponent<DecalProjector>();
  ASSERT_NE(found, nullptr);
  auto& d = *found;
  EXPECT_EQ(d.Size(), glm::vec2(0.4f, 0.5f));
  EXPECT_FLOAT_EQ(d.Depth(), 0.3f);
  EXPECT_FLOAT_EQ(d.FadeFactor(), 0.8f);
  EXPECT_THROW(d.SetSize({-1.0f, 1.0f}), Zr::ArgumentOutOfRangeException);
  // NaN compares false with everything, so a plain "less than zero" check would let it through.
  EXPECT_THROW(d.SetDepth(std::nanf("")), Zr::ArgumentOutOfRangeException);
  // Fade is corrected where size and depth throw: 1.5 becomes 1, and NaN becomes 0, which hides
  // the decal.
  d.SetFadeFactor(1.5f);
  EXPECT_EQ(d.FadeFactor(), 1.0f);
  d.SetFadeFactor(std::nanf(""));
  EXPECT_EQ(d.FadeFactor(), 0.0f);
}

TEST_F(PipelineFixture, MaterialsPastTheLastSubMeshDrawItAgainAndOwnCopiesStayOnTheirRenderer) {
  AddCamera("Main", {0, 0, -5});
  auto lit = std::make_shared<Material>("Lit");
  auto overlay = std::make_shared<Material>("Overlay");
  auto& a = AddBox("A", {0, 0, 0}, {lit, overlay});
  auto& b = AddBox("B", {0.5f, 0, 0}, {lit});
  // Asking for GetMaterial gives this renderer its own copy, and SharedMaterial returns that copy
  // from then on. Box B and the original keep an unset team colour, which reads as all zeros.
  a.GetMaterial()->SetColor("_TeamColor", {1, 0, 0, 1});
  EXPECT_NE(a.SharedMaterial(), lit);
  EXPECT_EQ(b.SharedMaterial(), lit);
  EXPECT_EQ(lit->GetColor("_TeamColor"), glm::vec4(0.0f));
  // A block overrides values for one renderer without touching its material, so B can still share
  // lit.
  MaterialPropertyBlock block;
  block.SetFloat(Shader::PropertyToID("_DissolveAmount"), 0.5f);
  b.SetPropertyBlock(block);
  Frame();
  auto& items = Backend.Lists[0].Items;
  ASSERT_EQ(items.size(), 3u);  // a's cube twice, b's once
  int overlays = 0;
  for (auto& i : items)
    if (i.MaterialData->ShaderName() == "Overlay") ++overlays;
  EXPECT_EQ(overlays, 1);
  bool blocked = false;
  for (auto& i : items)
    if (i.Block) blocked = i.Block->GetFloat(Shader::PropertyToID("_DissolveAmount")) == 0.5f;
  EXPECT_TRUE(blocked);
}

TEST_F(PipelineFixture, DirectDrawsGoToTheirCameraForOneFrame) {
  auto& a = AddCamera("A", {0, 0, -5});
  AddCamera("B", {0, 0, -5}, 1.0f);
  RenderParams p;
  p.MaterialData = std::make_shared<Material>("Terrain");
  p.TargetCamera = &a;
  // Submits while camera A is about to render, so the draw must still make it into the list being
  // built for A.
  Zr::Delegate<void(Camera&)> draw = [&](Camera& c) {
    if (&c == &a) Graphics::RenderMesh(p, Cube, 0, glm::mat4(1.0f));
  };
  RenderPipelineManager::BeginCameraRendering() += draw;
  Frame();
  // Unsubscribed before the second frame, so a draw found there could only be left over from the
  // first.
  RenderPipelineManager::BeginCameraRendering() -= draw;
  ASSERT_EQ(Backend.Lists.size(), 2u);
  EXPECT_EQ(Backend.Lists[0].Items.size(), 1u);
  EXPECT_TRUE(Backend.Lists[1].Items.empty());
  // Lists[2] is camera A again, now in the second frame.
  Frame();
  EXPECT_TRUE(Backend.Lists[2].Items.empty());
}

TEST_F(PipelineFixture, TheSettingsSunWinsAndASunSwitchedOffMeansNoLight) {
  AddCamera("Main", {0, 0, -5});
  auto& dim = World.CreateGameObject("Dim").AddComponent<Light>();
  dim.SetIntensity(0.5f);
  auto& bright = World.CreateGameObject("Bright").AddComponent<Light>();
  bright.SetIntensity(2.0f);
  // No sun is set yet, so the stronger light is used; the colour handed over is already multiplied
  // by the intensity.
  Frame();
  EXPECT_EQ(Backend.Lists.back().Lighting.LightColor, glm::vec3(bright.Color()) * 2.0f);
  RenderSettings::Active().Sun = &dim;
  Frame();
  EXPECT_EQ(Backend.Lists.back().Lighting.LightColor, glm::vec3(dim.Color()) * 0.5f);
  // Bright is still on, yet it does not step in: a chosen sun that is switched off means no light.
  dim.SetEnabled(false);
  Frame();
  EXPECT_FALSE(Backend.Lists.back().Lighting.HasLight);
  // The shared settings point at a light of this test's world, so they are cleared before that
  // world is gone.
  RenderSettings::Reset();
}

TEST(RenderPipelineAssets, FeaturesAreMadeByTypeNameAndUnknownOnesRefused) {
  EngineModule();
  // This test does not use the fixture, so it has to register the feature's module itself before
  // the text can name it.
  Zr::Registry::Instance().DefineModule("EngineTests.Pipeline", {&EngineModule()},
                                        [](Zr::ModuleBuilder& m) { m.Class<TracingFeature>(); });
  auto p = RenderPipelineAsset::FromText(R"({"renderers": [{"name": "Default", "features": [
      {"type": "EngineTests.TracingFeature", "name": "Trace", "active": false}]}, {"name": "UIRenderScene"}]})",
                                         "Rendering/Pipeline");
  ASSERT_EQ(p->Renderers().size(), 2u);
  EXPECT_EQ(p->IndexOf("UIRenderScene"), 1);
  EXPECT_FALSE(p->Renderers()[0].Features[0]->IsActive());
  EXPECT_EQ(p->Renderers()[0].Features[0]->FeatureName(), "Trace");
  // Engine.Camera names a component and not a renderer feature, so the text is refused as
  // malformed.
  EXPECT_THROW(
      RenderPipelineAsset::FromText(R"({"renderers": [{"features": [{"type": "Engine.Camera"}]}]})", "x"),
      Zr::FormatException);
}

TEST(Meshes, TextRoundTripsAndInconsistentMeshesAreRefused) {
  MeshBuilder b;
  // The bone is set before the box so that its vertices are tied to bone 1. Two bind poses are
  // then passed to Build, which makes index 1 valid.
  b.SetBone(1);
  b.AddBox({}, glm::vec4(1, 0, 0, 1));
  auto mesh = b.Build("Box", {glm::mat4(1.0f), glm::mat4(1.0f)}, {"A", "B"});
  auto back = Mesh::FromText(mesh->ToText(), "box");
  EXPECT_EQ(back->VertexCount(), mesh->VertexCount());
  EXPECT_EQ(back->GetTriangles(0), mesh->GetTriangles(0));
  EXPECT_EQ(back->BoneWeights()[3].Index[0], 1);
  EXPECT_EQ(back->GetBounds(), (Bounds{glm::vec3(0), glm::vec3(0.5f)}));
  // There is one vertex, number 0, so the triangle's index 1 points past the end. The next case
  // has three vertices but a single colour.
  EXPECT_THROW(Mesh::FromText(R"({"positions": [0,0,0], "submeshes": [[0, 0, 1]]})", "m"),
               Zr::FormatException);
  EXPECT_THROW(
      Mesh::FromText(R"({"positions": [0,0,0, 1,0,0, 0,1,0], "colors": [1,1,1,1], "submeshes": [[0,1,2]]})",
                     "m"),
      Zr::FormatException);
  // Two indices do not make a triangle; 999 in the next call is past the last vertex.
  EXPECT_THROW(mesh->SetTriangles({0, 1}, 0), Zr::ArgumentException);
  EXPECT_THROW(mesh->SetTriangles({0, 1, 999}, 0), Zr::ArgumentOutOfRangeException);
}

TEST(SkinnedMeshes, FollowTheirBonesAndKeepTheirBounds) {
  EngineModule();
  ManualClock clock;
  World w(&clock);
  auto& root = w.CreateGameObject("Character");
  auto& bone = w.CreateGameObject("Arm", &root.GetTransform());
  bone.GetTransform().SetLocalPosition({0, 1, 0});
  MeshBuilder b;
  b.SetBone(0);
  // A thin arm of height 1 centred at y = 1.5, so it runs from y = 1, where the joint is, up to y
  // = 2.
  b.AddBox({glm::vec3(0, 1.5f, 0), glm::quat(1, 0, 0, 0), glm::vec3(0.2f, 1, 0.2f)}, glm::vec4(1));
  // The bind pose shifts mesh space down by 1 to put the joint at the bone's origin. At rest the
  // bone's own move up by 1 cancels it, and the bounds stay centred at 1.5.
  auto mesh = b.Build("Arm", {glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0))});
  auto& r = root.AddComponent<SkinnedMeshRenderer>();
  r.SetSharedMesh(mesh);
  r.SetBones({Ref<Transform>(&bone.GetTransform())});
  EXPECT_NEAR(r.WorldBounds().Center.y, 1.5f, 1e-5f);
  bone.GetTransform().SetLocalPosition({3, 1, 0});
  bone.GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
  std::vector<glm::mat4> skin;
  r.ComputeSkinMatrices(skin);
  ASSERT_EQ(skin.size(), 1u);
  // Traced: (0, 2, 0) becomes (0, 1, 0) relative to the joint, the quarter turn makes it (-1, 0,
  // 0), and the bone at (3, 1, 0) puts it at (2, 1, 0). The arm's centre is half as far from the
  // joint, hence x = 2.5 for the bounds.
  glm::vec3 tip = glm::vec3(skin[0] * glm::vec4(0, 2, 0, 1));  // the arm's end, one unit above the joint
  EXPECT_NEAR(tip.x, 2.0f, 1e-5f);
  EXPECT_NEAR(tip.y, 1.0f, 1e-5f);
  EXPECT_NEAR(r.WorldBounds().Center.x, 2.5f, 1e-5f);
  // A missing bone leaves its vertices where the mesh put them.
  r.SetBones({});
  r.ComputeSkinMatrices(skin);
  EXPECT_EQ(skin[0], glm::mat4(1.0f));
}

TEST(ShaderProperties, IdsAreStableAndGlobalsAreSharedByAll) {
  const int a = Shader::PropertyToID("_AOMultiplier");
  EXPECT_EQ(Shader::PropertyToID("_AOMultiplier"), a);
  EXPECT_NE(Shader::PropertyToID("_AOOffset"), a);
  EXPECT_EQ(Shader::PropertyName(a), "_AOMultiplier");
  Shader::SetGlobalFloat(a, 0.25f);
  EXPECT_EQ(Shader::GetGlobalFloat(a), 0.25f);
  Shader::SetGlobalVector("_MapSize", {96, 72, 0, 0});
  EXPECT_EQ(Shader::GetGlobalVector(Shader::PropertyToID("_MapSize")), glm::vec4(96, 72, 0, 0));
  // Globals outlive the test, so they are cleared for the ones that follow.
  Shader::Globals().Clear();
  // The JSON type picks the property type: four numbers give a vector, one number a float, a
  // string a texture address. An object, as in the last check, is refused. The transparent queue
  // is not written here; it comes with the Water shader.
  auto m = Material::FromText(
      R"({"shader": "Water", "properties": {"_WaterType": [0, 1, 0, 0], "_Alpha": 0.5, "_MainTex": "t"}})",
      "w");
  EXPECT_EQ(m->RenderQueue(), RenderQueue::Transparent);
  EXPECT_EQ(m->GetVector(Shader::PropertyToID("_WaterType")), glm::vec4(0, 1, 0, 0));
  EXPECT_TRUE(m->Properties().Find(Shader::PropertyToID("_MainTex"))->Texture.Address() == "t");
  EXPECT_THROW(Material::FromText(R"({"properties": {"_X": {"a": 1}}})", "bad"), Zr::FormatException);
}

}  // namespace
}  // namespace EngineTests

namespace EngineTests {
namespace {

TEST(Textures, APictureClaimingAHugeSizeIsRefusedBeforeItIsDecoded) {
  // A PNG signature and a header of 10000 x 10000 pixels, and nothing else.
  std::string png = "\x89PNG\r\n\x1a\n";
  // Appends a number with its highest byte first, as PNG stores them: 10000 becomes 00 00 27 10.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // The length of the header's data: 4 bytes of width, 4 of height and the 5 that follow.
  u32(13);
  png += "IHDR";
  u32(10000);
  u32(10000);
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one.
  png += std::string("\x08\x06\x00\x00\x00", 5);
  u32(0);
  // Nothing follows the header, so the error has to come from the claimed size, 100 million
  // pixels. Data that is no picture at all gives a FormatException instead.
  EXPECT_THROW(Zr::Engine::Texture2D::FromText(png, "huge"), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(Zr::Engine::Texture2D::FromText("not a picture", "junk"), Zr::FormatException);
}

}  // namespace
}  // namespace EngineTests

namespace {

TEST(ReflectionProbeSettings, AreAuthoredAndRefuseNonsense) {
  Zr::Engine::EngineModule();
  Zr::Engine::World world;
  // The mode is written by its enum name and the template is loaded by the address it was added
  // under.
  world.Assets().AddText("Probe", R"({"name": "Scene", "components": [{"type": "Engine.ReflectionProbe",
      "fields": {"m_mode": "Custom", "m_intensity": 1.5, "m_size": [1, 1, 1], "m_importance": 100}}]})");
  auto& o = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("Probe"));
  auto* probe = o.GetComponent<Zr::Engine::ReflectionProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Mode(), Zr::Engine::ReflectionProbeMode::Custom);
  EXPECT_EQ(probe->Intensity(), 1.5f);
  EXPECT_EQ(probe->Size(), glm::vec3(1.0f));
  EXPECT_EQ(probe->Importance(), 100);
  EXPECT_EQ(probe->CustomBakedTexture(), nullptr);
  EXPECT_THROW(probe->SetIntensity(-1.0f), Zr::ArgumentOutOfRangeException);
  // One negative component is enough to refuse the whole size.
  EXPECT_THROW(probe->SetSize({1, -1, 1}), Zr::ArgumentOutOfRangeException);
}

TEST(RenderPipelineSettings, ShadowDistanceAndRenderScaleAreReadAndChecked) {
  auto p = Zr::Engine::RenderPipelineAsset::FromText(R"({"shadowDistance": 35, "renderScale": 0.75,
      "supportsCameraDepthTexture": true, "renderers": [{"name": "Default"}]})",
                                                     "pipe");
  EXPECT_EQ(p->ShadowDistance(), 35.0f);
  EXPECT_EQ(p->RenderScale(), 0.75f);
  EXPECT_TRUE(p->SupportsCameraDepthTexture());
  // A copy is independent in its settings (the graphics settings toggle a copy's distance).
  Zr::Engine::RenderPipelineAsset copy(*p);
  copy.SetShadowDistance(0.0f);
  EXPECT_EQ(p->ShadowDistance(), 35.0f);
  // A scale that is too large is brought down to 2, while a negative shadow distance throws. Zero
  // is a valid distance.
  copy.SetRenderScale(5.0f);
  EXPECT_EQ(copy.RenderScale(), 2.0f);
  EXPECT_THROW(copy.SetShadowDistance(-1.0f), Zr::ArgumentOutOfRangeException);
  // The same negative distance that a setter answers with an out-of-range error is a format error
  // in text. Types are strict as well: 1 does not stand for true.
  for (const char* bad :
       {R"({"shadowDistance": -2, "renderers": []})", R"({"renderScale": "big", "renderers": []})",
        R"({"supportsCameraDepthTexture": 1, "renderers": []})"})
    EXPECT_THROW(Zr::Engine::RenderPipelineAsset::FromText(bad, "pipe"), Zr::FormatException) << bad;
}

}  // namespace
