#pragma once
// Worlds for the population, character and map tests: the authored content on a flat floor (a
// box on the terrain's layer) or on an authored map, with the match's physics settings, a player
// per slot and scripted input helpers.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The maps after the simulation content they refer to.
inline void LoadMaps(Simkit::AssetDB& db, bool full) {
  const std::filesystem::path maps = std::filesystem::path(ZR_SIM_CONTENT_DIR).parent_path() / "maps";
  LoadMapContent(ReadText(maps / "temperate.json"), db);
  LoadMapContent(ReadText(maps / "practice-meadow.json"), db);
  if (full) LoadMapContent(ReadText(maps / "quarry.json"), db);
}

// The match's physics over a static world, the custom views, the game's systems.
inline void BuildOn(Simkit::SystemSchedule& schedule, const Simkit::AssetDB& assets,
                    const RuntimeConfig& runtime, const Simkit::Physics::StaticWorld3D* world) {
  auto physics = MakePhysicsSystem(assets, runtime);
  static_cast<Simkit::Physics::PhysicsSystem3D&>(*physics).SetStaticWorld(world);
  schedule.Add(std::move(physics));
  schedule.Add<CustomViewSystem>();
  AddSystemsUser(schedule);
}

struct MatchWorld {
  enum class Ground { Floor, PracticeMap, FullMap };

  Simkit::AssetDB Assets;
  RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
  std::unique_ptr<Frame> F;

  using ExtraSystems = std::function<void(Simkit::SystemSchedule&)>;
  // Called with every frame's events before they are cleared.
  std::function<void(Frame&)> OnEvents;

  explicit MatchWorld(Ground ground = Ground::Floor, const ExtraSystems& extra = {}) {
    RegisterGameTypes();
    LoadContent(Assets);
    Runtime = FixtureRuntime();
    if (ground != Ground::Floor) {
      LoadMaps(Assets, ground == Ground::FullMap);
      Runtime.Map = AssetRef<ZRMap>{ground == Ground::PracticeMap ? 2100u : 2201u};
      ValidateMatchContent(Assets, Runtime);
    }
    if (ground == Ground::Floor)
      BuildOn(Schedule, Assets, Runtime, &Floor());
    else
      BuildMatchSchedule(Schedule, Assets, Runtime);
    Start(extra);
  }
  // A match on a test's own map (over the temperate palette), with the test's own prototypes.
  MatchWorld(const std::string& prototypes, const std::string& mapText, std::uint64_t map) {
    RegisterGameTypes();
    LoadContent(Assets);
    Runtime = FixtureRuntime();
    const std::filesystem::path maps = std::filesystem::path(ZR_SIM_CONTENT_DIR).parent_path() / "maps";
    LoadMapContent(ReadText(maps / "temperate.json"), Assets);
    if (!prototypes.empty()) LoadSimulationContent(prototypes, Assets);
    LoadMapContent(mapText, Assets);
    Runtime.Map = AssetRef<ZRMap>{map};
    ValidateMatchContent(Assets, Runtime);
    BuildMatchSchedule(Schedule, Assets, Runtime);
    Start({});
  }

  void Start(const ExtraSystems& extra) {
    if (extra) extra(Schedule);
    Simkit::FrameContext context;
    context.Schedule = &Schedule;
    context.Assets = &Assets;
    context.RuntimeConfig = &Runtime;
    F = std::make_unique<Frame>(MakeFrameConfig(), context);
    F->SetNumber(0);
    F->SetVerified(true);
    F->SetDeltaTime(FP::One / 60);
    F->RNG().Reset(Runtime.Seed);
    Schedule.Init(*F);
    F->SetNumber(1);
  }

  // One verified tick (or predicted, for tests of what predictions do).
  void Tick(bool verified = true) {
    F->SetVerified(verified);
    Schedule.Update(*F);
    if (OnEvents) OnEvents(*F);
    F->Events().Clear();
    F->ClearPlayerCommands();
    F->SetNumber(F->Number() + 1);
  }
  void Run(std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i) Tick();
  }
  // Connects a slot the way the kit's player-connection system does.
  EntityRef Connect(std::int32_t slot) {
    F->Signal(&Simkit::ISignalOnPlayerConnected::OnPlayerConnected, PlayerRef::FromSlot(slot));
    EntityRef player{};
    FindPlayerEntity(*F, PlayerRef::FromSlot(slot), player);
    return player;
  }
  Input& InputOf(std::int32_t slot) { return GetPlayerInput(*F, slot); }
  // Sets a slot's input for the coming tick the way the kit fills it: every button is updated.
  void Drive(std::int32_t slot, std::int8_t moveX, std::int8_t moveY, bool jump = false, bool kick = false,
             FP yaw = FP::Zero) {
    Input& input = InputOf(slot);
    const std::int32_t n = F->Number();
    input.MoveX = moveX;
    input.MoveY = moveY;
    input.SetRotationX(yaw);
    input.Jump.Update(n, jump);
    input.Kick.Update(n, kick);
    input.Shoot.Update(n, false);
    input.Utility.Update(n, false);
    input.Cancel.Update(n, false);
  }
};

// A character of a new player entity standing at a place, made directly from the soldier.
inline EntityRef PlaceCharacter(Frame& f, EntityRef player, FPVector3 position, std::int32_t team = 1) {
  const EntityRef character = CreateWithSourcePrototype(f, GetSimulationConfig(f).CharacterPrototype);
  f.Get<Transform3D>(character).Position = position;
  if (player.IsValid()) {
    f.Get<Player>(player).ControlledCharacter = character;
    DescendOwnership(f, character, player, player);
  }
  f.Set<Team>(character, Team{team});
  return character;
}

}  // namespace ZibbleRaiders::Simulation::Testing
