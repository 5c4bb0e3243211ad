// Prints one checksum over the frames that the authored simulation content makes: every entity
// prototype of the given folders, created one after another into a match frame. A change to how
// components, prototypes or their JSON are declared must leave the figure unchanged.
//
// The field fixture, every-prototype-field.json, holds two entity prototypes per component
// prototype: one with every authored member set to its own value, one with none (the defaults).
//
//   zr_sim_content_checksum [folder or file ...]   (default: content/simulation and the fixture)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <simkit/Simkit.h>
#include <nlohmann/json.hpp>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

namespace fs = std::filesystem;
using namespace ZibbleRaiders::Simulation;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> JsonFiles(const fs::path& where) {
  std::vector<fs::path> files;
  if (fs::is_regular_file(where)) return {where};
  for (const auto& e : fs::directory_iterator(where))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// FNV-1a over the 64-bit frame checksums, in creation order.
std::uint64_t Fold(std::uint64_t hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xFFu;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) inputs.emplace_back(argv[i]);
    if (inputs.empty()) inputs = {ZR_SIM_CONTENT_DIR, ZR_SIM_FIELD_FIXTURE};

    RegisterGameTypes();
    Simkit::AssetDB assets;
    std::vector<std::uint64_t> prototypeIds;
    for (const fs::path& input : inputs)
      for (const fs::path& file : JsonFiles(input)) {
        const std::string text = ReadText(file);
        LoadSimulationContent(text, assets);
        const nlohmann::json doc = nlohmann::json::parse(text);
        for (const auto& asset : doc.contains("Assets") ? doc["Assets"] : nlohmann::json::array({doc}))
          if (asset.value("$type", "") == "EntityPrototype")
            prototypeIds.push_back(asset["Id"].get<std::uint64_t>());
      }
    std::sort(prototypeIds.begin(), prototypeIds.end());

    RuntimeConfig runtime;
    runtime.Seed = 42;
    runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
    runtime.MaxPlayerCount = 20;
    Simkit::SystemSchedule schedule;
    BuildSchedule(schedule);
    Simkit::FrameContext context;
    context.Schedule = &schedule;
    context.Assets = &assets;
    context.RuntimeConfig = &runtime;
    Frame frame(MakeFrameConfig(), context);
    frame.SetNumber(1);
    frame.SetVerified(true);
    frame.SetDeltaTime(FP::One / 60);
    frame.RNG().Reset(runtime.Seed);
    schedule.Init(frame);

    // Map entities that authored map-entity indexes 0..3 resolve to.
    std::vector<EntityRef> mapEntities;
    for (int i = 0; i < 4; ++i) mapEntities.push_back(frame.Create());

    std::uint64_t hash = 14695981039346656037ull;
    hash = Fold(hash, frame.CalculateChecksum());
    for (const std::uint64_t id : prototypeIds) {
      Simkit::MaterializationContext materialization;
      materialization.MapEntities = mapEntities;
      const EntityRef e = frame.Create(assets.Get<Simkit::EntityPrototype>(id), &materialization);
      frame.Set<SourceEntityPrototype>(e, SourceEntityPrototype{AssetRef<EntityPrototype>{id}});
      hash = Fold(hash, frame.CalculateChecksum());
      // Game modes are singletons: one at a time.
      frame.Destroy(e);
      frame.CommitDestroys();
      frame.SetNumber(frame.Number() + 1);
    }
    std::printf("entity prototypes: %zu, assets: %zu, checksum: %016llx\n", prototypeIds.size(),
                assets.Count(), static_cast<unsigned long long>(hash));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr_sim_content_checksum: %s\n", e.what());
    return 1;
  }
}
