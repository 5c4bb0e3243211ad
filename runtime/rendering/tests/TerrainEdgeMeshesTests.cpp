// The edge models: pieces cloned per segment and bent along it, cached by segment hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Engine/Renderer.h"
#include "Engine/Transform.h"
#include "MapTestUtil.h"
#include "TerrainTestSupport.h"
#include "ZibbleRaiders/Rendering/TerrainEdgeMeshes.h"

using namespace MapTest;
using ZibbleRaiders::LevelEditor::TerrainEdgeMeshes;

namespace {

constexpr uint64_t kPiece = 100, kEnd1 = 101, kEnd2 = 102;

// The engine side of the unit box piece of MapTestUtil: the same vertices and triangles.
std::string PieceMeshText() {
  std::vector<FPVector3> v;
  std::vector<int32_t> t;
  UnitBox(v, t);
  std::vector<glm::vec3> positions;
  for (const FPVector3& p : v)
    positions.emplace_back(static_cast<float>(p.X.RawValue) / 65536.0f,
                           static_cast<float>(p.Y.RawValue) / 65536.0f,
                           static_cast<float>(p.Z.RawValue) / 65536.0f);
  Zr::Engine::Mesh mesh;
  mesh.SetVertices(positions);
  mesh.SetNormals(std::vector<glm::vec3>(positions.size(), glm::vec3(0, 1, 0)));
  mesh.SetSubMeshCount(1);
  std::vector<std::uint32_t> indices(t.begin(), t.end());
  mesh.SetTriangles(indices, 0);
  return mesh.ToText();
}

// A 16 x 16 map with a cliff along y = 8 (high ground above); every piece template is sourceTemplate.
struct CliffScene : RenderingTests::TestWorld {
  std::unique_ptr<MapBuilder> B;
  Zr::Engine::GameObject* View = nullptr;

  explicit CliffScene(const std::string& sourceTemplate = "Test/Piece") {
    B = std::make_unique<MapBuilder>(16, 16,
                                     std::vector<TerrainGroundType>{Ground("low"), Ground("high", I(2))});
    TerrainEdgeType cliff;
    cliff.Name = "Cliff";
    cliff.TopMask = TerrainTypeMask::Type1;
    cliff.BottomMask = TerrainTypeMask::Type0;
    cliff.TopHeightType = 1;
    cliff.Edge = {kPiece};
    cliff.End1 = {kEnd1};
    cliff.End2 = {kEnd2};
    cliff.PieceLength = I(2);
    cliff.TopWidth = cliff.BottomWidth = F("0.5");
    cliff.BottomOffset = F("0.25");
    cliff.TopOffset = F("-0.25");
    B->Palette->Edges.push_back(cliff);
    std::vector<FPVector3> v;
    std::vector<int32_t> t;
    UnitBox(v, t);
    for (uint64_t id : {kPiece, kEnd1, kEnd2}) B->AddMeshTemplate(id, v, t)->SourceTemplate = sourceTemplate;
    Paint(8);
    B->Build();
    W->Assets().AddText("Test/Piece.mesh", PieceMeshText());
    W->Assets().AddText("Test/Mat", R"({"name": "Mat", "shader": "Lit"})");
    W->Assets().AddText("Test/Piece", R"({"name": "Piece", "components": [
            {"type": "Engine.MeshFilter", "fields": {"m_mesh": "Test/Piece.mesh"}},
            {"type": "Engine.MeshRenderer", "fields": {"m_materials": ["Test/Mat"]}}]})");
    W->Assets().AddText("Test/Empty", R"({"name": "Empty"})");
    View = &W->CreateGameObject("MapView");
  }
  // High ground from row `from` up, stepped up two rows right of x = 8 when `step`.
  void Paint(int32_t from, bool step = false) {
    B->Paint([=](int32_t x, int32_t y) {
      return static_cast<uint8_t>(y >= from + (step && x >= 8 ? 2 : 0) ? 1 : 0);
    });
  }
  const ZRMap& Map() const { return *B->Map; }
  void Update(TerrainEdgeMeshes& edges) const {
    edges.UpdateEdges(B->Db, *B->Palette, Map().Procedural->TerrainEdges);
  }
  std::vector<int32_t> Hashes() const {
    std::vector<int32_t> out;
    for (const auto& s : Map().Procedural->TerrainEdges.EdgeTypes()[0].Segments())
      out.push_back(ZibbleRaiders::Simulation::TerrainEdgeContainer::CalculateHash(s, 0));
    return out;
  }
};

TEST(TerrainEdgeMeshes, BentPiecesLieOnTheSimulationsEdgeColliders) {
  CliffScene scene;
  TerrainEdgeMeshes edges(scene.View->GetTransform());
  scene.Update(edges);
  EXPECT_TRUE(scene.Errors.empty());
  ASSERT_EQ(edges.Root()->Name(), "TerrainEdges");
  EXPECT_EQ(edges.Root()->Parent(), scene.View);

  // The simulation bends the same box in fixed point into the static world: terrain first,
  // then one collider per segment, triangle corners in the piece's triangle order.
  const auto& world = scene.Map().StaticWorld();
  const auto hashes = scene.Hashes();
  ASSERT_GE(hashes.size(), 3u);
  ASSERT_EQ(edges.Cache().size(), hashes.size());
  ASSERT_EQ(world.ColliderCount(), 1 + static_cast<int32_t>(hashes.size()));
  std::vector<FPVector3> boxVertices;
  std::vector<int32_t> boxTriangles;
  UnitBox(boxVertices, boxTriangles);
  for (std::size_t j = 0; j < hashes.size(); ++j) {
    SCOPED_TRACE(j);
    const auto& entry = edges.Cache().at(hashes[j]);
    ASSERT_NE(entry.go, nullptr);
    ASSERT_EQ(entry.meshes.size(), 1u);
    const Zr::Engine::Transform& t = entry.go->GetTransform();
    // The holder's world rotation is its authored one (identity), so the bent vertices are
    // world positions relative to the clone.
    EXPECT_NEAR(glm::dot(t.Rotation(), glm::quat(1, 0, 0, 0)), 1.0f, 1e-5f);
    const auto& vertices = entry.meshes[0]->Vertices();
    int32_t offset = 0, count = 0;
    world.GetTriangleRange(1 + static_cast<int32_t>(j), offset, count);
    ASSERT_EQ(count, static_cast<int32_t>(boxTriangles.size() / 3));
    for (int32_t k = 0; k < count; ++k) {
      const auto& tri = world.Triangles()[offset + k];
      const FPVector3 corners[3] = {tri.V0, tri.V1, tri.V2};
      for (int i = 0; i < 3; ++i) {
        const glm::vec3 drawn =
            t.Position() +
            vertices[static_cast<std::size_t>(boxTriangles[static_cast<std::size_t>(3 * k + i)])];
        const FPVector3& c = corners[i];
        EXPECT_NEAR(drawn.x, static_cast<double>(c.X.RawValue) / 65536.0, 1e-4);
        EXPECT_NEAR(drawn.y, static_cast<double>(c.Y.RawValue) / 65536.0, 1e-4);
        EXPECT_NEAR(drawn.z, static_cast<double>(c.Z.RawValue) / 65536.0, 1e-4);
      }
    }
    // Bounds follow the bent vertices.
    EXPECT_GT(entry.meshes[0]->GetBounds().Extents.x + entry.meshes[0]->GetBounds().Extents.z, 0.5f);
  }
}

TEST(TerrainEdgeMeshes, RebuildsKeepUnchangedSegmentsAndReplaceVanishedOnes) {
  CliffScene scene;
  TerrainEdgeMeshes edges(scene.View->GetTransform());
  scene.Update(edges);
  std::map<int32_t, Zr::Engine::GameObject*> before;
  for (const auto& [hash, entry] : edges.Cache()) before[hash] = entry.go;
  const std::size_t children = edges.Root()->Children().size();

  // The same edges again: nothing made, nothing removed.
  scene.Update(edges);
  ASSERT_EQ(edges.Cache().size(), before.size());
  for (const auto& [hash, entry] : edges.Cache()) EXPECT_EQ(entry.go, before.at(hash));
  EXPECT_EQ(edges.Root()->Children().size(), children);

  // The right half of the cliff moves up two rows.
  scene.Paint(8, true);
  scene.B->Map->Procedural->Update({0, 0}, {16, 16});
  scene.Update(edges);
  const auto hashes = scene.Hashes();
  ASSERT_EQ(edges.Cache().size(), hashes.size());
  int kept = 0, made = 0, removed = 0;
  for (int32_t hash : hashes) {
    const auto& entry = edges.Cache().at(hash);
    if (before.contains(hash)) {
      ++kept;
      EXPECT_EQ(entry.go, before.at(hash));
    } else {
      ++made;
      EXPECT_TRUE(entry.go->ActiveSelf());
    }
  }
  for (const auto& [hash, go] : before)
    if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) {
      ++removed;
      EXPECT_FALSE(go->ActiveSelf());  // gone from the picture at once
    }
  EXPECT_GT(made, 0);
  EXPECT_GT(removed, 0);
  scene.Tick();
  EXPECT_EQ(edges.Root()->Children().size(), hashes.size());

  edges.Destroy();
  EXPECT_TRUE(edges.Cache().empty());
  scene.Tick();
  EXPECT_TRUE(scene.View->Children().empty());
}

TEST(TerrainEdgeMeshes, PiecesWithoutMeshOrTemplate) {
  {
    // No mesh: cached without meshes, kept on rebuilds.
    CliffScene scene("Test/Empty");
    TerrainEdgeMeshes edges(scene.View->GetTransform());
    scene.Update(edges);
    ASSERT_EQ(edges.Cache().size(), scene.Hashes().size());
    std::map<int32_t, Zr::Engine::GameObject*> before;
    for (const auto& [hash, entry] : edges.Cache()) {
      EXPECT_TRUE(entry.meshes.empty());
      before[hash] = entry.go;
    }
    scene.Update(edges);
    for (const auto& [hash, entry] : edges.Cache()) EXPECT_EQ(entry.go, before.at(hash));
    EXPECT_TRUE(scene.Errors.empty());
  }
  for (const char* source : {"", "Test/NotThere"}) {
    // No source template: an error per segment, no entry, so the next rebuild tries again.
    CliffScene scene(source);
    TerrainEdgeMeshes edges(scene.View->GetTransform());
    scene.Update(edges);
    EXPECT_TRUE(edges.Cache().empty());
    ASSERT_EQ(scene.Errors.size(), scene.Hashes().size());
    EXPECT_NE(scene.Errors[0].find(" SourceTemplate missing"), std::string::npos) << scene.Errors[0];
    scene.Update(edges);
    EXPECT_EQ(scene.Errors.size(), 2 * scene.Hashes().size());
  }
}

TEST(TerrainEdgeMeshes, NormalizedPositionsAreZeroOnFlatAxes) {
  const ZibbleRaiders::Simulation::FPBounds3 bounds{{I(1), I(0), I(0)}, {I(1), I(0), F("0.5")}};
  EXPECT_EQ(TerrainEdgeMeshes::GetNormalizedPos(bounds, {I(0), I(5), I(0)}),
            (FPVector3{I(0), I(0), F("0.5")}));
  EXPECT_EQ(TerrainEdgeMeshes::GetNormalizedPos(bounds, {I(3), I(-1), F("0.5")}),
            (FPVector3{F("1.5"), I(0), I(1)}));
}

}  // namespace
