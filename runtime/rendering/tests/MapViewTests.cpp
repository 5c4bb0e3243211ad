// The map view built on the shipped practice map: terrain, placed objects, edge models and the
// environment object.
#include <gtest/gtest.h>

#include "Engine/Renderer.h"
#include "Engine/Shader.h"
#include "Engine/Transform.h"
#include "ShippedMaps.h"
#include "TerrainTestSupport.h"
#include "ZibbleRaiders/Rendering/ZRMapView.h"
#include "ZibbleRaiders/Simulation/Components/ComponentRegistration.h"
#include "ZibbleRaiders/Simulation/FrameLayout.h"
#include "ZibbleRaiders/Simulation/RuntimeConfig.h"

using ZibbleRaiders::LevelEditor::ZRMapView;
using ZibbleRaiders::Simulation::ZRMap;

namespace {

TEST(ZRMapView, BuildsThePracticeMapsTerrainPiecesEdgesAndEnvironment) {
  Simkit::AssetDB db;
  RenderingTests::LoadShippedMaps(db);
  const auto& map = *dynamic_cast<const ZRMap*>(db.FindByPath("Maps/Practice/Meadow"));
  RenderingTests::TestWorld t;
  RenderingTests::MountPaletteAssets(t.W->Assets());
  auto& viewObject = t.W->CreateGameObject("MapView");
  auto& view = viewObject.AddComponent<ZRMapView>();

  // Without a frame the view waits.
  view.SetFrameSource([] { return nullptr; });
  t.Tick();
  EXPECT_EQ(view.CurrentMap(), 0u);
  EXPECT_EQ(view.GetTerrainRenderer(), nullptr);

  // The verified frame names the map: the view builds once and keeps it.
  ZibbleRaiders::Simulation::RegisterGameTypes();
  ZibbleRaiders::Simulation::RuntimeConfig runtime;
  runtime.Map = {map.Id};
  Simkit::FrameContext context;
  context.Assets = &db;
  context.RuntimeConfig = &runtime;
  Simkit::Frame frame(ZibbleRaiders::Simulation::MakeFrameConfig(), context);
  frame.SetVerified(true);
  view.SetFrameSource([&] { return &frame; });
  t.Tick();
  EXPECT_EQ(view.CurrentMap(), map.Id);
  EXPECT_TRUE(t.Errors.empty()) << t.Errors.front();
  ASSERT_NE(view.GetTerrainRenderer(), nullptr);
  const auto* builtMesh = view.GetTerrainRenderer()->Mesh().get();
  t.Tick();
  EXPECT_EQ(view.GetTerrainRenderer()->Mesh().get(), builtMesh);
  ASSERT_NE(view.GetTerrainRenderer(), nullptr);
  EXPECT_EQ(view.GetTerrainRenderer()->Mesh()->SubMeshCount(), 16);
  EXPECT_EQ(view.GetTerrainRenderer()->TerrainMaterial()->ShaderName(), "Terrain");
  EXPECT_EQ(Zr::Engine::Shader::Globals().GetVector(Zr::Engine::Shader::PropertyToID("_MapSize")),
            glm::vec4(48, 48, 0, 0));

  // The environment centred on the map, its "MapSize" spanning it.
  Zr::Engine::GameObject* environment = view.MapSceneObject();
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->GetTransform().Position(), glm::vec3(24, 0, 24));
  EXPECT_EQ(environment->GetTransform().Find("MapSize")->LocalScale(), glm::vec3(48, 1, 48));

  // One edge model per segment of every edge type.
  std::size_t segments = 0;
  for (const auto& type : map.Procedural->TerrainEdges.EdgeTypes()) segments += type.Segments().size();
  ASSERT_NE(view.EdgeMeshes(), nullptr);
  EXPECT_GT(segments, 0u);
  EXPECT_EQ(view.EdgeMeshes()->Cache().size(), segments);
  EXPECT_EQ(view.EdgeMeshes()->Root()->Parent(), &viewObject);

  // Static pieces stand on the terrain at the scene root; entity prototypes are the match's.
  int pieces = 0;
  for (const auto& entity : map.Entities) {
    if (db.Find<ZibbleRaiders::Simulation::SimTemplate>(entity.Asset.Id) == nullptr) continue;
    ++pieces;
  }
  int placed = 0;
  for (const auto* root : t.W->FindObjectsOfType<Zr::Engine::MeshRenderer>())
    if (root->GetGameObject().Parent() == nullptr && root->GetGameObject().Name() != "MapView") ++placed;
  EXPECT_EQ(pieces, 5);
  EXPECT_EQ(placed, pieces);

  view.GetGameObject().GetWorld().Destroy(viewObject);
  t.Tick();
  EXPECT_EQ(t.W->Find("Environment"), nullptr);
}

}  // namespace
