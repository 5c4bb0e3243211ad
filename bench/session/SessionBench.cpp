// The session's costs on the data model's schedule with 20 players spawned: one rollback of 8
// frames (put the verified frame back, simulate 8 predicted frames again), the session runner's
// update that does it, and a late-join snapshot and its restore.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <ZibbleRaiders/Match/SimulationGame.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>
#include <physics/Physics3D.h>
#include <simkit/KitSystems.h>
#include <simkit/Session.h>

using namespace Simkit;
namespace Sim = ZibbleRaiders::Simulation;
using ZibbleRaiders::Managers::SimulationGame;

namespace {

const AssetDB& Content() {
  static AssetDB db;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZR_CONTENT_DIR) + "/simulation"))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f);
      std::stringstream s;
      s << in.rdbuf();
      Sim::LoadSimulationContent(s.str(), db);
    }
  }
  return db;
}

Sim::RuntimeConfig Runtime() {
  Sim::RuntimeConfig c;
  c.Seed = 11;
  c.SimulationConfig = AssetRef<Sim::SimulationConfig>{1000};
  c.MaxPlayerCount = 20;
  return c;
}

// Twenty players, each with a soldier (the authored prototype, plus a body and a capsule so the
// physics step has work) and a rifle.
void SpawnPlayers(Frame& f) {
  for (int32_t slot = 0; slot < 20; ++slot) {
    const EntityRef player = f.Create();
    f.Add(player, Sim::Player{});
    f.Add(player, Sim::PlayerLink{PlayerRef::FromSlot(slot)});
    f.Add(player, Sim::Team{slot % 2 + 1});
    const EntityRef character = f.Create(AssetRef<EntityPrototype>{1101});
    const FPVector3 at{FP::FromInt(slot * 3), FP::One, FP::FromInt((slot % 5) * 4)};
    f.Set(character, Transform3D{at, FPQuaternion::Identity});
    const auto shape = Physics::Shape3D::CreateCapsule(FP::Half, FP::Half);
    f.Set(character, Physics::PhysicsBody3D::CreateDynamic(FP::FromInt(80), shape));
    f.Set(character, Physics::PhysicsCollider3D::Create(shape, 1));
    f.Set(character, Sim::Owner{player, player});
    f.Get<Sim::Player>(player).ControlledCharacter = character;
    const EntityRef weapon = f.Create(AssetRef<EntityPrototype>{1310});
    f.Set(weapon, Sim::Owner{character, player});
  }
}

struct Match {
  SimulationGame Game;
  Sim::RuntimeConfig Config = Runtime();
  SystemSchedule Schedule;
  std::unique_ptr<Frame> Verified, Predicted;

  Match() {
    const AssetDB& assets = Content();
    SystemFactory factory;
    RegisterKitSystems(factory);
    SimulationGame::RegisterKitSystems(factory, assets, Config);
    SystemsConfig kit = DefaultKitSystems();
    kit.Systems.push_back({"DebugCommandSystem", false});
    Game.BuildSchedule(Schedule, kit, factory);
    FrameContext ctx;
    ctx.Schedule = &Schedule;
    ctx.Assets = &assets;
    ctx.RuntimeConfig = &Config;
    Verified = std::make_unique<Frame>(Game.GetFrameConfig(), ctx);
    Predicted = std::make_unique<Frame>(Game.GetFrameConfig(), ctx);
    Verified->SetDeltaTime(FP::One / 60);
    Verified->SetVerified(true);
    Verified->SetPlayerCount(20);
    Verified->RNG().Reset(11);
    Schedule.Init(*Verified);
    SpawnPlayers(*Verified);
    for (int i = 0; i < 30; ++i) Step(*Verified);
  }
  void Step(Frame& f) {
    f.SetNumber(f.Number() + 1);
    for (int32_t s = 0; s < 20; ++s) {
      auto* in = f.GetInput<Sim::Input>(s);
      in->MoveX = static_cast<int8_t>((f.Number() * 3 + s * 17) % 200 - 100);
      in->Jump.Update(f.Number(), (f.Number() + s) % 9 == 0);
    }
    Schedule.Update(f);
  }
};

void BM_Rollback8Frames(benchmark::State& state) {
  Match m;
  for (auto _ : state) {
    m.Predicted->CopyFrom(*m.Verified);
    m.Predicted->SetVerified(false);
    for (int i = 0; i < 8; ++i) m.Step(*m.Predicted);
    benchmark::DoNotOptimize(m.Predicted->Number());
  }
  state.counters["state_bytes"] = static_cast<double>(m.Verified->StateSize());
  state.counters["entities"] = m.Verified->EntityCount();
}
BENCHMARK(BM_Rollback8Frames)->Unit(benchmark::kMicrosecond);

void BM_OneTick(benchmark::State& state) {
  Match m;
  m.Predicted->CopyFrom(*m.Verified);
  for (auto _ : state) m.Step(*m.Predicted);
}
BENCHMARK(BM_OneTick)->Unit(benchmark::kMicrosecond);

void BM_Snapshot(benchmark::State& state) {
  Match m;
  for (auto _ : state) {
    auto bytes = m.Verified->Serialize();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(m.Verified->Serialize().size());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

// A late joiner's restore: the snapshot is checked completely before it replaces the frame.
void BM_Restore(benchmark::State& state) {
  Match m;
  const auto bytes = m.Verified->Serialize();
  for (auto _ : state) m.Predicted->Deserialize(bytes.data(), bytes.size());
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMicrosecond);

// Putting the verified frame back under the predicted one (the first step of a rollback).
void BM_CopyFrame(benchmark::State& state) {
  Match m;
  for (auto _ : state) m.Predicted->CopyFrom(*m.Verified);
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------------------
// The runner's own update: each one takes a verified tick whose remote input differs from the
// prediction, rolls back the 8 predicted frames and simulates them again.

class Relay : public ICommunicator {
 public:
  std::deque<std::vector<uint8_t>> Out;
  int32_t Released = 0;
  void Service() override {}
  bool IsConnected() const override { return true; }
  std::optional<std::string> ServerDisconnectReason() const override { return std::nullopt; }
  void Send(std::span<const uint8_t> message, bool) override {
    if (Protocol::PeekType(message) != Protocol::MessageType::StartRequest) return;
    Protocol::StartRequest r;
    Protocol::Decode(message, r);
    Out.push_back(Protocol::Encode(Protocol::GameStart{20, r.SessionConfig, r.RuntimeConfig, 1000, false}));
  }
  bool Receive(std::vector<uint8_t>& message) override {
    if (Out.empty()) return false;
    message = std::move(Out.front());
    Out.pop_front();
    return true;
  }
  int32_t RoundTripTimeMs() const override { return 0; }
  void OnSessionShutdown() override {}
  void Release() {
    Protocol::VerifiedInputs v;
    v.Tick = ++Released;
    v.ServerTick = Released + 1000;
    v.Slots.resize(20);
    for (int32_t s = 0; s < 20; ++s) {
      v.Slots[static_cast<size_t>(s)].Present = true;
      v.Slots[static_cast<size_t>(s)].Input = {static_cast<uint8_t>(v.Tick * 7 + s), 0, 0, 0, 0, 0, 0};
    }
    Out.push_back(Protocol::Encode(v));
  }
};

void BM_RunnerUpdateWithRollback8(benchmark::State& state) {
  int64_t now = 1'000'000;
  auto relayOwned = std::make_unique<Relay>();
  Relay* relay = relayOwned.get();
  SessionStartArgs a;
  a.Game = std::make_shared<SimulationGame>();
  a.Assets = &Content();
  a.RuntimeConfig = std::make_shared<Sim::RuntimeConfig>(Runtime());
  a.Mode = SessionMode::Multiplayer;
  a.Communicator = std::move(relayOwned);
  a.PlayerCount = 20;
  a.DeltaTime = DeltaTimeType::EngineDeltaTime;
  a.EngineClockMicros = [&now] { return now; };
  const Sim::RuntimeConfig runtime = Runtime();
  a.RegisterSystems = [&runtime](SystemFactory& f) {
    SimulationGame::RegisterKitSystems(f, Content(), runtime);
  };
  auto runner = SessionRunner::Start(std::move(a));
  runner->LocalConfig().MaxPredictedFrames = 8;
  runner->Update();
  SpawnPlayers(*runner->Verified());
  for (int i = 0; i < 60; ++i) {
    now += 16667;
    relay->Release();
    runner->Update();
  }
  for (auto _ : state) {
    now += 16667;
    relay->Release();
    runner->Update();
  }
  state.counters["last_rollback_frames"] = runner->Stats().LastRollbackFrames;
}
BENCHMARK(BM_RunnerUpdateWithRollback8)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------------------
// The same costs on the real match: the 20-bot match on the full map (Maps/Quarry/
// AttackAndDefend) a minute in, its map entities and everyone fighting.

using ZibbleRaiders::Simulation::Testing::BotMatch;

struct RealMatch {
  BotMatch Match{ZR_CONTENT_DIR, BotMatch::AttackAndDefend};
  std::unique_ptr<Frame> Verified = Match.MakeFrame();
  std::unique_ptr<Frame> Predicted = Match.MakeFrame();
  RealMatch() {
    for (int i = 0; i < 60 * 60; ++i) Match.Step(*Verified);
  }
  void Counters(benchmark::State& state) const {
    state.counters["state_bytes"] = static_cast<double>(Verified->StateSize());
    state.counters["entities"] = Verified->EntityCount();
  }
};

RealMatch& Real() {
  static RealMatch m;
  return m;
}

// A rollback: the verified frame put back under the predicted one, and 8 ticks simulated again.
void BM_BotMatchRollback8Frames(benchmark::State& state) {
  RealMatch& m = Real();
  for (auto _ : state) {
    m.Predicted->CopyFrom(*m.Verified);
    m.Predicted->SetVerified(false);
    for (int i = 0; i < 8; ++i) m.Match.Step(*m.Predicted);
    benchmark::DoNotOptimize(m.Predicted->Number());
  }
  m.Counters(state);
}
BENCHMARK(BM_BotMatchRollback8Frames)->Unit(benchmark::kMicrosecond);

// The restore a rollback starts with.
void BM_BotMatchCopyFrame(benchmark::State& state) {
  RealMatch& m = Real();
  for (auto _ : state) m.Predicted->CopyFrom(*m.Verified);
  m.Counters(state);
}
BENCHMARK(BM_BotMatchCopyFrame)->Unit(benchmark::kMicrosecond);

// A late joiner's restore of the match, checked completely before it replaces the frame.
void BM_BotMatchRestore(benchmark::State& state) {
  RealMatch& m = Real();
  const auto bytes = m.Verified->Serialize();
  for (auto _ : state) m.Predicted->Deserialize(bytes.data(), bytes.size());
  m.Counters(state);
}
BENCHMARK(BM_BotMatchRestore)->Unit(benchmark::kMicrosecond);

// The measure of both: a plain copy of the frame's state bytes into memory already in use.
void BM_BotMatchCopyBytes(benchmark::State& state) {
  RealMatch& m = Real();
  const auto bytes = m.Verified->Serialize();
  std::vector<std::byte> into(bytes.size());
  for (auto _ : state) {
    std::memcpy(into.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(into.data());
    benchmark::ClobberMemory();
  }
  m.Counters(state);
}
BENCHMARK(BM_BotMatchCopyBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
