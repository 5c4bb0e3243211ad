// The practice map's terrain drawn by the map view from a fixed camera: chunks, water, edge
// pieces and placed pieces, compared with the reference picture.
#include "RenderTestSupport.h"

#include "ShippedMaps.h"
#include "ZibbleRaiders/Rendering/Module.h"
#include "ZibbleRaiders/Rendering/ZRMapView.h"

namespace RenderTests {
namespace {

TEST_F(GlTest, PracticeMapTerrain) {
  ZibbleRaiders::Rendering::Module();
  Simkit::AssetDB db;
  RenderingTests::LoadShippedMaps(db);
  const auto* map =
      dynamic_cast<const ZibbleRaiders::Simulation::ZRMap*>(db.FindByPath("Maps/Practice/Meadow"));
  ASSERT_NE(map, nullptr);
  RenderingTests::MountPaletteAssets(World->Assets());
  auto pipeline = std::make_shared<Zr::Engine::RenderPipelineAsset>(
      std::vector<Zr::Engine::RendererData>{{"Default", {}}});
  pipeline->SetShadowDistance(60.0f);
  Zr::Engine::RenderPipelineManager::SetPipeline(pipeline);

  AddSun(*World, {45, 150, 0}, Zr::Engine::LightShadows::Soft);
  auto& cam = AddCamera(*World, {24, 34, -14}, {24, 0, 26});
  cam.SetFieldOfView(60.0f);
  auto& view = World->CreateGameObject("MapView").AddComponent<ZibbleRaiders::LevelEditor::ZRMapView>();
  view.InitMap(*map, db);
  auto image = RenderFrames(320, 180, 2);
  ExpectMatchesReference("practice_map_terrain", image);
}

}  // namespace
}  // namespace RenderTests
