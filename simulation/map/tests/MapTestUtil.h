#pragma once
// Small maps built in code, and the hashes the determinism tests compare.
#include <functional>
#include <memory>
#include <vector>

#include <simkit/Hash.h>

#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace MapTest {

using namespace ZibbleRaiders::Simulation;
using Simkit::AssetDB;

inline FP F(const char* s) { return FP::FromString(s); }
inline FP I(int64_t v) { return FP::FromInt(v); }
inline FPVector3 V(const char* x, const char* y, const char* z) { return {F(x), F(y), F(z)}; }

inline TerrainGroundType Ground(const char* name, FP height = FP::Zero, uint8_t smoothness = 0,
                                FP noiseScale = FP::Zero, FP noiseHeight = FP::Zero) {
  TerrainGroundType g;
  g.Name = name;
  g.Height = height;
  g.Smoothness = smoothness;
  g.NoiseScale = noiseScale;
  g.NoiseHeight = noiseHeight;
  return g;
}

// A map and its palette in their own database; Build() loads it as the asset loader would.
struct MapBuilder {
  static constexpr uint64_t PaletteId = 10, MapId = 11;
  AssetDB Db;
  // Plain pointers to the objects first held by the Pending members. Moving those into the
  // database changes the owner but not the address, so the pointers still work after Build().
  TerrainPalette* Palette = nullptr;
  ZRMap* Map = nullptr;
  std::unique_ptr<TerrainPalette> PendingPalette = std::make_unique<TerrainPalette>();
  std::unique_ptr<ZRMap> PendingMap = std::make_unique<ZRMap>();

  MapBuilder(int32_t width, int32_t height, std::vector<TerrainGroundType> types, FP detail = F("0.05")) {
    Palette = PendingPalette.get();
    Map = PendingMap.get();
    Palette->Path = "Test/Palette";
    Palette->Id = PaletteId;
    Palette->TerrainMeshDetail = detail;
    Palette->GroundTypes = std::move(types);
    Map->Path = "Test/Map";
    Map->Id = MapId;
    Map->Width = width;
    Map->Height = height;
    Map->TerrainPalette = {PaletteId};
    // InitData sizes the grid from Width and Height, so it comes after both.
    Map->InitData();
  }
  void Paint(const std::function<uint8_t(int32_t, int32_t)>& type) {
    // The bounds are inclusive because ground types belong to points: a 4 x 4 map has 5 x 5 of
    // them.
    for (int32_t y = 0; y <= Map->Height; ++y)
      for (int32_t x = 0; x <= Map->Width; ++x) Map->SetGroundType(x, y, type(x, y));
  }
  template <class T>
  T* Add(std::unique_ptr<T> asset) {
    T* p = asset.get();
    Db.Add(std::move(asset));
    return p;
  }
  // A static template of one mesh collider, for edge pieces and placed pieces.
  SimTemplate* AddMeshTemplate(uint64_t id, std::vector<FPVector3> vertices, std::vector<int32_t> triangles,
                               int32_t layer = 8) {
    auto t = std::make_unique<SimTemplate>();
    t->Id = id;
    t->Path = "Test/Template" + std::to_string(id);
    auto mesh = std::make_unique<StaticMeshCollider3D>();
    mesh->Layer = layer;
    mesh->Vertices = std::move(vertices);
    mesh->Triangles = std::move(triangles);
    // At least one vertex is required, as the first one starts both limits.
    FPVector3 mn = mesh->Vertices[0], mx = mesh->Vertices[0];
    for (const FPVector3& v : mesh->Vertices) {
      mn = FPVector3::Min(mn, v);
      mx = FPVector3::Max(mx, v);
    }
    // Bounds holds a centre and half sizes; the unit box gives (0, 0.5, 0) and (0.5, 0.5, 0.5).
    mesh->Bounds = {(mn + mx) / 2, (mx - mn) / 2};
    t->Components.push_back(std::move(mesh));
    return Add(std::move(t));
  }
  // Adds the palette and the map to the database and loads the map.
  ZRMap& Build() {
    // The null checks let a second Build() skip the adding and load again.
    if (PendingPalette) Db.Add(std::move(PendingPalette));
    if (PendingMap) Db.Add(std::move(PendingMap));
    Map->Loaded(Db);
    return *Map;
  }
};

// A unit box piece (x -0.5..0.5, y 0..1, z -0.5..0.5) as two outward quads per side: a piece
// template to bend along edges.
inline void UnitBox(std::vector<FPVector3>& v, std::vector<int32_t>& t) {
  const FP h = FP::Half;
  v = {{-h, FP::Zero, -h}, {h, FP::Zero, -h}, {h, FP::Zero, h}, {-h, FP::Zero, h},
       {-h, FP::One, -h},  {h, FP::One, -h},  {h, FP::One, h},  {-h, FP::One, h}};
  // Four triangles, facing up and down; the sides get none.
  t = {4, 7, 6, 4, 6, 5, 0, 1, 2, 0, 2, 3};  // top and bottom
}

// Hash of everything the physics reads of a static world.
inline uint64_t HashStatics(const Simkit::Physics::StaticWorld3D& w) {
  uint64_t h = Simkit::Hash64(
      w.Triangles(), sizeof(Simkit::Physics::StaticTriangle3D) * static_cast<size_t>(w.TriangleCount()));
  for (int32_t i = 0; i < w.ColliderCount(); ++i) {
    const auto& c = w.Collider(i);
    // Copying the fields into a plain array keeps padding bytes of the record out of the hash.
    const int64_t fields[] = {static_cast<int64_t>(c.ShapeType),
                              c.Position.X.RawValue,
                              c.Position.Y.RawValue,
                              c.Position.Z.RawValue,
                              c.Rotation.X.RawValue,
                              c.Rotation.Y.RawValue,
                              c.Rotation.Z.RawValue,
                              c.Rotation.W.RawValue,
                              c.Radius.RawValue,
                              c.Extents.X.RawValue,
                              c.Extents.Y.RawValue,
                              c.Extents.Z.RawValue,
                              c.Layer,
                              c.ColliderIndex,
                              c.IsTrigger ? 1 : 0};
    int32_t offset = 0, count = 0;
    w.GetTriangleRange(i, offset, count);
    // Each hash feeds into the next, so collider order counts. The range is packed with the offset
    // in the upper 32 bits, and the cast to uint32_t keeps the count from spilling into them.
    h = Simkit::Hash64(fields, sizeof(fields), h) ^
        (static_cast<uint64_t>(offset) << 32 | static_cast<uint32_t>(count));
  }
  return h;
}

inline uint64_t HashVertices(const std::vector<FPVector3>& v) {
  return Simkit::Hash64(v.data(), v.size() * sizeof(FPVector3));
}

}  // namespace MapTest
