// The full map (the 20-player quarry): loading and building its terrain and static world, and
// physics line casts against it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <physics/Physics3D.h>
#include <nlohmann/json.hpp>

#include "ZibbleRaiders/Simulation/Map/MapContent.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

using namespace ZibbleRaiders::Simulation;
using namespace Simkit::Physics;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::filesystem::path kContent = ZR_CONTENT_DIR;

// The simulation's entity prototypes as empty stand-ins: the maps only check that they exist.
void AddPrototypes(Simkit::AssetDB& db) {
  for (const auto& entry : std::filesystem::directory_iterator(kContent / "simulation")) {
    if (entry.path().extension() != ".json") continue;
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(entry.path()));
    for (const auto& asset : doc["Assets"]) {
      if (asset["$type"] != "EntityPrototype") continue;
      auto p = std::make_unique<Simkit::EntityPrototype>();
      p->Id = asset["Id"].get<uint64_t>();
      p->Path = asset["Path"].get<std::string>();
      db.Add(std::move(p));
    }
  }
}

// A database with the palette loaded, ready for the map text.
std::unique_ptr<Simkit::AssetDB> PaletteDB() {
  auto db = std::make_unique<Simkit::AssetDB>();
  AddPrototypes(*db);
  LoadMapContent(ReadFile(kContent / "maps" / "temperate.json"), *db);
  return db;
}

const std::string& QuarryText() {
  static const std::string text = ReadFile(kContent / "maps" / "quarry.json");
  return text;
}

// Parsing, validation and the build of both quarry maps, as a match start pays for it.
void BM_LoadFullMapFile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = PaletteDB();
    state.ResumeTiming();
    LoadMapContent(QuarryText(), *db);
    benchmark::DoNotOptimize(db.get());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["maps"] = 2;
}
BENCHMARK(BM_LoadFullMapFile)->Unit(benchmark::kMillisecond);

struct Loaded {
  std::unique_ptr<Simkit::AssetDB> Db = PaletteDB();
  ZRMap* Map = nullptr;
  std::unique_ptr<Simkit::SystemSchedule> OwnedSchedule;
  std::unique_ptr<Simkit::Frame> Frame;
  Loaded() {
    LoadMapContent(QuarryText(), *Db);
    Map = const_cast<ZRMap*>(dynamic_cast<const ZRMap*>(Db->FindByPath("Maps/Quarry/AttackAndDefend")));
    RegisterComponents();
    OwnedSchedule = std::make_unique<Simkit::SystemSchedule>();
    OwnedSchedule->Add<PhysicsSystem3D>(&Map->StaticWorld());
    Frame = std::make_unique<Simkit::Frame>(Simkit::FrameConfig{},
                                            Simkit::FrameContext{OwnedSchedule.get(), Db.get(), nullptr});
    OwnedSchedule->Init(*Frame);
  }
};

Loaded& Shared() {
  static Loaded loaded;
  return loaded;
}

// The terrain fields, edges, mesh and static world of one full map, from its loaded grid.
void BM_BuildFullMapTerrain(benchmark::State& state) {
  Loaded& l = Shared();
  for (auto _ : state) {
    l.Map->Disposed();
    l.Map->Loaded(*l.Db);
  }
  const auto& world = l.Map->StaticWorld();
  state.counters["colliders"] = world.ColliderCount();
  state.counters["triangles"] = world.TriangleCount();
  size_t edges = 0;
  for (const auto& e : l.Map->Procedural->TerrainEdges.EdgeTypes()) edges += e.Segments().size();
  state.counters["edge_segments"] = static_cast<double>(edges);
}
BENCHMARK(BM_BuildFullMapTerrain)->Unit(benchmark::kMillisecond);

FPVector3 Ground(const ZRMap& map, int32_t gx, int32_t gz) {
  return {ZRMap::HorizontalScale * gx, map.Procedural->TerrainMesh.GetHeight(gx, gz),
          ZRMap::HorizontalScale * gz};
}

void RunCasts(benchmark::State& state, const std::vector<FPVector3>& from, const std::vector<FPVector3>& to,
              QueryOptions options) {
  Loaded& l = Shared();
  Hit3D hit;
  int64_t hits = 0;
  for (auto _ : state)
    for (size_t i = 0; i < from.size(); ++i)
      hits += Linecast(*l.Frame, from[i], to[i], AllLayers, options, hit) ? 1 : 0;
  benchmark::DoNotOptimize(hits);
  state.counters["hit_ratio"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * static_cast<int64_t>(from.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}

// Ground probes (1 above to 1 below the surface) and projectile steps of 1.5 units slanting
// down, spread over the whole map.
void ShortCasts(std::vector<FPVector3>& from, std::vector<FPVector3>& to) {
  const ZRMap& map = *Shared().Map;
  for (int i = 0; i < 300; ++i) {
    const FPVector3 g = Ground(map, 6 + (i * 41) % 180, 6 + (i * 59) % 180);
    if (i % 2) {
      from.push_back(g + FPVector3{FP::Zero, FP::One, FP::Zero});
      to.push_back(g - FPVector3{FP::Zero, FP::One, FP::Zero});
    } else {
      from.push_back(g + FPVector3{FP::Zero, FP::FromString("0.8"), FP::Zero});
      to.push_back(g + FPVector3{FP::FromString("1.2"), FP::FromString("-0.2"), FP::FromString("0.9")});
    }
  }
}

void BM_LineCastsShort(benchmark::State& state) {
  std::vector<FPVector3> from, to;
  ShortCasts(from, to);
  RunCasts(state, from, to, QueryOptions::HitAll);
}
BENCHMARK(BM_LineCastsShort)->Unit(benchmark::kMicrosecond);

// Line of sight between two points 1.5 above the ground, about 20 units apart.
void BM_LineCastsLong(benchmark::State& state) {
  const ZRMap& map = *Shared().Map;
  std::vector<FPVector3> from, to;
  const FPVector3 eye{FP::Zero, FP::FromString("1.5"), FP::Zero};
  for (int i = 0; i < 300; ++i) {
    const int32_t gx = 12 + (i * 37) % 160, gz = 12 + (i * 53) % 160;
    from.push_back(Ground(map, gx, gz) + eye);
    to.push_back(Ground(map, gx + 18 - (i % 5) * 9, gz + 18 - (i % 3) * 18) + eye);
  }
  RunCasts(state, from, to, QueryOptions::HitAll);
}
BENCHMARK(BM_LineCastsLong)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
