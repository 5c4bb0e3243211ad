// The terrain renderer: its mesh of chunk sub-meshes, the four per-map textures and the water
// chunk sets, on small maps built in code and on the shipped maps.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <simkit/Hash.h>
#include <nlohmann/json.hpp>

#include "Engine/Shader.h"
#include "MapTestUtil.h"
#include "ShippedMaps.h"
#include "TerrainTestSupport.h"
#include "ZibbleRaiders/Rendering/TerrainRenderer.h"
#include "ZibbleRaiders/Rendering/ZRMapView.h"
#include "ZibbleRaiders/Simulation/Map/MapContent.h"

using namespace MapTest;
using ZibbleRaiders::LevelEditor::TerrainRenderer;
using ZibbleRaiders::LevelEditor::ZRMapView;
using Zr::Engine::Color32;

namespace {

glm::vec3 ToGlm(const FPVector3& v) {
  const auto f = [](FP x) { return static_cast<float>(static_cast<double>(x.RawValue) / 65536.0); };
  return {f(v.X), f(v.Y), f(v.Z)};
}

TEST(TerrainRenderer, EncodesHeightsOverTheByteRange) {
  const std::pair<float, int> cases[] = {{-20.0f, 0}, {0.0f, 127},  {20.0f, 255},
                                         {-35.0f, 0}, {80.0f, 255}, {10.0f, 191}};
  for (auto [height, byte] : cases) EXPECT_EQ(TerrainRenderer::EncodeHeight(height), byte) << height;
}

TEST(TerrainRenderer, SmoothingAveragesFivePointsAndBordersRepeatTheInside) {
  // 4 x 3 texels valued 10 x index.
  const int w = 4, h = 3;
  std::vector<std::uint8_t> in(12), out(12, 0);
  for (int i = 0; i < 12; ++i) in[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 * i);
  TerrainRenderer::SmoothTexture(in, out, {0, 0}, {w, h}, w, h);
  // Inner (1, 1) = index 5: (50 + 40 + 60 + 10 + 90) / 5 = 50; (2, 1): (60 + 50 + 70 + 20 + 100) / 5 = 60.
  EXPECT_EQ(out[5], 50);
  EXPECT_EQ(out[6], 60);
  // Every border texel reads the neighbourhood of its nearest inner texel.
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[3], 60);
  EXPECT_EQ(out[8], 50);
  EXPECT_EQ(out[11], 60);

  // Channels are averaged apart, truncating.
  std::vector<Color32> pixels(12, Color32{0, 0, 0, 0}), smooth(12);
  pixels[5] = {255, 1, 4, 9};
  TerrainRenderer::SmoothTexture(pixels, smooth, {0, 0}, {w, h}, w, h);
  EXPECT_EQ(smooth[5], (Color32{51, 0, 0, 1}));
  // Outside the rectangle nothing is written.
  std::vector<std::uint8_t> partial(12, 7);
  TerrainRenderer::SmoothTexture(in, partial, {2, 0}, {4, 3}, w, h);
  EXPECT_EQ(partial[0], 7);
  EXPECT_EQ(partial[6], 60);
}

// A flat 32 x 16 map, two chunks: dry ground on the left, a pond of water type 2 on the right.
struct PondMap : RenderingTests::TestWorld {
  std::unique_ptr<MapBuilder> B;
  TerrainRenderer* Renderer = nullptr;

  PondMap() {
    TerrainGroundType dry = Ground("dry"), pond = Ground("pond");
    dry.Texture1 = 255;
    pond.Texture2 = 200;
    pond.WaterType = 2;  // the second of the palette's two
    pond.WaterHeight = F("-1");
    B = std::make_unique<MapBuilder>(32, 16, std::vector<TerrainGroundType>{dry, pond});
    B->Palette->WaterTypes = {{"Clear", ""}, {"Murky", "Test/Murky"}};
    B->Palette->Material = "Test/Terrain";
    B->Paint([](int32_t x, int32_t) { return static_cast<uint8_t>(x >= 16 ? 1 : 0); });
    B->Build();
    W->Assets().AddText("Test/Terrain", R"({"name": "Terrain", "shader": "Terrain"})");
    W->Assets().AddText("Test/Murky",
                        R"({"name": "Murky", "shader": "Water", "properties": {"_Color": [0, 1, 0, 1]}})");
    Renderer = &W->CreateGameObject("Terrain").AddComponent<TerrainRenderer>();
    Renderer->UpdateTerrain(B->Map->Procedural->TerrainMesh, {0, 0}, {32, 16});
  }
};

TEST(TerrainRenderer, WaterCellsSetTheirChunkBitAndTheirOneHotTexel) {
  PondMap m;
  const TerrainRenderer& r = *m.Renderer;
  EXPECT_TRUE(m.Errors.empty());
  EXPECT_TRUE(r.HasWater(1, 1));
  EXPECT_FALSE(r.HasWater(1, 0));
  EXPECT_FALSE(r.HasWater(0, 0));
  EXPECT_FALSE(r.HasWater(0, 1));
  // Well inside each side the smoothing changes nothing.
  EXPECT_EQ(r.WaterTypeTexture()->GetPixel(26, 8), (Color32{0, 255, 0, 0}));
  EXPECT_EQ(r.WaterTypeTexture()->GetPixel(5, 8), (Color32{0, 0, 0, 0}));
  EXPECT_EQ(r.ControlTexture()->GetPixel(26, 8), (Color32{0, 200, 0, 0}));
  EXPECT_EQ(r.ControlTexture()->GetPixel(5, 8), (Color32{255, 0, 0, 0}));
  EXPECT_EQ(r.WaterHeightTexture()->RawData()[8 * 32 + 26], TerrainRenderer::EncodeHeight(-1.0f));
  EXPECT_EQ(r.TerrainHeightTexture()->RawData()[8 * 32 + 5], 127);
  // The seam is blended across.
  const Color32 seam = r.WaterTypeTexture()->GetPixel(16, 8);
  EXPECT_GT(seam.G, 0);
  EXPECT_LT(seam.G, 255);

  // A material per water type that has one, marked with its one-hot index.
  ASSERT_EQ(r.WaterMaterials().size(), 2u);
  EXPECT_EQ(r.WaterMaterials()[0], nullptr);
  ASSERT_NE(r.WaterMaterials()[1], nullptr);
  EXPECT_EQ(r.WaterMaterials()[1]->GetVector(Zr::Engine::Shader::PropertyToID("_WaterType")),
            glm::vec4(0, 1, 0, 0));
  EXPECT_EQ(r.WaterMaterials()[1]->GetColor("_Color"), glm::vec4(0, 1, 0, 1));

  // Published: the control texture on the terrain material, the rest and the map size globally.
  EXPECT_EQ(r.TerrainMaterial()->GetTexture(Zr::Engine::Shader::PropertyToID("_ControlTex")),
            r.ControlTexture());
  auto& globals = Zr::Engine::Shader::Globals();
  EXPECT_EQ(globals.GetTexture(Zr::Engine::Shader::PropertyToID("_WaterTypeTex")), r.WaterTypeTexture());
  EXPECT_EQ(globals.GetTexture(Zr::Engine::Shader::PropertyToID("_WaterHeightTex")), r.WaterHeightTexture());
  EXPECT_EQ(globals.GetTexture(Zr::Engine::Shader::PropertyToID("_TerrainHeightTex")),
            r.TerrainHeightTexture());
  EXPECT_EQ(globals.GetVector(Zr::Engine::Shader::PropertyToID("_MapSize")), glm::vec4(24, 12, 0, 0));
  EXPECT_EQ(r.ControlTexture()->Name(), "Test/Map_ControlTexture");
  EXPECT_EQ(r.ControlTexture()->WrapMode(), Zr::Engine::TextureWrapMode::Clamp);
}

TEST(TerrainRenderer, MeshHoldsOnlyTheVerticesChunksUseWithTexelCentreUvs) {
  PondMap m;
  const auto& terrain = m.B->Map->Procedural->TerrainMesh;
  const Zr::Engine::Mesh& mesh = *m.Renderer->Mesh();
  ASSERT_EQ(mesh.SubMeshCount(), 2);
  // Flat ground is drawn with large triangles: most grid points are no vertex of the mesh.
  EXPECT_LT(m.Renderer->VertexCount(), static_cast<int>(terrain.vertices.size()));
  EXPECT_EQ(static_cast<int>(mesh.VertexCount()), m.Renderer->VertexCount());
  std::vector<bool> used(mesh.VertexCount(), false);
  std::size_t indices = 0;
  for (int c = 0; c < 2; ++c) {
    const auto& tris = mesh.GetTriangles(c);
    const auto& source = terrain.chunks[static_cast<std::size_t>(c)].indices;
    ASSERT_EQ(tris.size(), source.size());
    for (std::size_t i = 0; i < tris.size(); ++i) {
      used[tris[i]] = true;
      // Same corner as the simulation's triangle.
      const glm::vec3 expected(ToGlm(terrain.vertices[static_cast<std::size_t>(source[i])]));
      EXPECT_EQ(mesh.Vertices()[tris[i]], expected);
    }
    indices += tris.size();
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  EXPECT_EQ(m.Renderer->TriangleCount(), static_cast<int>(indices / 3));
  // Grid point (x, y) samples the centre of texel (x, y).
  for (std::size_t v = 0; v < mesh.VertexCount(); ++v) {
    const glm::vec3 p = mesh.Vertices()[v];
    const glm::vec2 cell(p.x / 0.75f, p.z / 0.75f);
    EXPECT_NEAR(mesh.UVs()[v].x, (cell.x + 0.5f) / 32.0f, 1e-5f);
    EXPECT_NEAR(mesh.UVs()[v].y, (cell.y + 0.5f) / 16.0f, 1e-5f);
  }
}

TEST(TerrainRenderer, ClearForgetsEverythingAndAMissingMaterialFallsBackWithAnError) {
  PondMap m;
  m.Renderer->Clear();
  EXPECT_EQ(m.Renderer->Mesh(), nullptr);
  EXPECT_EQ(m.Renderer->ControlTexture(), nullptr);
  EXPECT_TRUE(m.Renderer->WaterMaterials().empty());
  EXPECT_FALSE(m.Renderer->HasWater(1, 1));
  m.B->Palette->Material = "Test/NoSuchMaterial";
  m.Renderer->UpdateTerrain(m.B->Map->Procedural->TerrainMesh, {0, 0}, {32, 16});
  ASSERT_NE(m.Renderer->TerrainMaterial(), nullptr);
  EXPECT_EQ(m.Renderer->TerrainMaterial()->ShaderName(), "Terrain");
  ASSERT_EQ(m.Errors.size(), 1u);
  EXPECT_NE(m.Errors[0].find("Test/NoSuchMaterial"), std::string::npos);
  EXPECT_TRUE(m.Renderer->HasWater(1, 1));
}

uint64_t TextureChecksum(const TerrainRenderer& r) {
  uint64_t h = 0;
  for (const auto* t : {r.ControlTexture().get(), r.WaterTypeTexture().get(), r.WaterHeightTexture().get(),
                        r.TerrainHeightTexture().get()})
    h = Simkit::Hash64(t->RawData().data(), t->RawData().size(), h);
  return h;
}

// The terrain shader divides a texel by the sum of its four weights, so a ground type whose bytes
// are an index of a colour, or all zero, shows as the first colour (grass) whatever it names. Every
// shipped palette's ground type weighs the four ground colours in full, and ground types of one
// name weigh alike in every palette (the tutorial course's palette repeats the shared one's types).
TEST(TerrainRenderer, ShippedPalettesWeighTheFourGroundColoursInFull) {
  Simkit::AssetDB db;
  RenderingTests::LoadShippedMaps(db);
  std::map<std::string, std::array<int, 4>> byName;
  int palettes = 0;
  db.ForEach([&](const Simkit::AssetObject& asset) {
    const auto* palette = dynamic_cast<const TerrainPalette*>(&asset);
    if (palette == nullptr) return;
    ++palettes;
    for (const TerrainGroundType& g : palette->GroundTypes) {
      SCOPED_TRACE(palette->Path + ", ground type " + g.Name);
      const std::array<int, 4> weights{g.Texture1, g.Texture2, g.Texture3, g.Texture4};
      EXPECT_EQ(weights[0] + weights[1] + weights[2] + weights[3], 255);
      const auto [first, added] = byName.emplace(g.Name, weights);
      if (!added) {
        EXPECT_EQ(first->second, weights);
      }
    }
  });
  EXPECT_GE(palettes, 2);
}

TEST(TerrainRenderer, ShippedMapsGiveTheirChunksVerticesAndTextures) {
  Simkit::AssetDB db;
  RenderingTests::LoadShippedMaps(db);

  struct Case {
    const char* map;
    int chunks, vertices, triangles;
    uint64_t checksum;
    int riverChunks, acidChunks;
  };
  const Case cases[] = {
      {"Maps/Practice/Meadow", 16, 2360, 4520, 1272634266993728997ull, 2, 0},
      {"Maps/Quarry/AttackAndDefend", 144, 10875, 21160, 9698443015433882711ull, 19, 3},
      {"Maps/Quarry/TeamDeathmatch", 144, 10875, 21160, 9698443015433882711ull, 19, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const auto* map = dynamic_cast<const ZRMap*>(db.FindByPath(c.map));
    ASSERT_NE(map, nullptr);
    RenderingTests::TestWorld world;
    auto& r = world.W->CreateGameObject("Terrain").AddComponent<TerrainRenderer>();
    r.UpdateTerrain(map->Procedural->TerrainMesh, {0, 0}, {map->Width, map->Height});
    EXPECT_EQ(r.Mesh()->SubMeshCount(), c.chunks);
    EXPECT_EQ(r.VertexCount(), c.vertices);
    EXPECT_EQ(r.TriangleCount(), c.triangles);
    EXPECT_EQ(TextureChecksum(r), c.checksum);
    // The palette's river is water type 1 and its acid type 2: both are drawn on the quarry.
    int river = 0, acid = 0;
    for (int chunk = 0; chunk < c.chunks; ++chunk) {
      river += r.HasWater(0, chunk) ? 1 : 0;
      acid += r.HasWater(1, chunk) ? 1 : 0;
    }
    EXPECT_EQ(river, c.riverChunks);
    EXPECT_EQ(acid, c.acidChunks);
    // Grass, dirt, sand and stone each hold sway somewhere (the shared palette once painted all
    // of its ground as grass).
    std::set<int> colours;
    for (int y = 0; y < map->Height; ++y)
      for (int x = 0; x < map->Width; ++x) {
        const Color32 w = r.ControlTexture()->GetPixel(x, y);
        const std::array<int, 4> channels{w.R, w.G, w.B, w.A};
        for (int i = 0; i < 4; ++i)
          if (channels[static_cast<std::size_t>(i)] >= 200) colours.insert(i);
      }
    EXPECT_EQ(colours.size(), 4u);
  }
}

}  // namespace
