// Prints the frame checksums of two deterministic runs, one per line, so that builds made by
// different compilers can be compared byte for byte:
//   zr_determinism physics [frames]                a physics scene on a terrain
//   zr_determinism match <content-dir> [frames]    the match schedule over the authored content
//   zr_determinism bots <content-root> [frames]    20 bots playing attack and defend on the full map
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <physics/Physics3D.h>
#include <simkit/Simkit.h>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

#include "PhysicsTestWorld.h"

namespace {

using Simkit::EntityRef;
using Simkit::FP;
using Simkit::FPVector3;

void Print(const char* run, std::int32_t frame, std::uint64_t checksum) {
  std::printf("%s %d %016" PRIx64 "\n", run, frame, checksum);
}

// Mixed bodies dropped on a bumpy terrain among a few statics, pushed now and then so that the
// scene never settles: contacts, friction, restitution, rotation and sleep all take part.
void RunPhysics(int frames) {
  using namespace PhysicsTest;
  World w;
  StaticsBuilder statics;
  statics.Terrain(20, F("0.75"),
                  [](int x, int z) { return static_cast<int64_t>((x * 29 + z * 53 + x * z) % 19) * 3277; });
  statics.Box(V(5, 1, 5), V("1.5", "0.5", "1"), 0, false, FPQuaternion::Euler(V(0, 30, 0)));
  statics.Sphere(V(10, 1, 9), F("1.2"));
  statics.BuildInto(w.Statics);
  w.Start();
  for (int i = 0; i < 40; ++i) {
    const FPVector3 p{F("1.2") + F("0.7") * I(i % 6) * I(2), I(3) + I(i / 6),
                      F("1.4") + F("0.65") * I((i * 5) % 6) * I(2)};
    const Shape3D shape = i % 3 == 0   ? Shape3D::CreateSphere(F("0.35"))
                          : i % 3 == 1 ? Shape3D::CreateBox(V("0.3", "0.2", "0.25"))
                                       : Shape3D::CreateCapsule(F("0.2"), F("0.35"));
    const EntityRef e = w.AddBody(p, shape, I(1 + i % 3));
    w.Frame->Get<PhysicsBody3D>(e).AngularVelocity = {F("0.3") * I(i % 3 - 1), F("0.1") * I(i % 4), FP::Zero};
  }
  for (int i = 0; i < frames; ++i) {
    if (w.Frame->Number() % 61 == 0)
      for (auto [e, t, b] : w.Frame->Filter<Transform3D, PhysicsBody3D>())
        if (e.Index % 4 == w.Frame->Number() % 4)
          b->AddLinearImpulseAtPosition(V(0, 4, 1), t->Position + V("0.1", "0", "0"), *t);
    w.Step();
    Print("physics", w.Frame->Number(), w.Frame->CalculateChecksum());
  }
}

// The game mode, one player with a character and a weapon, and map furniture, driven by an
// input that changes every frame.
void RunMatch(const std::filesystem::path& content, int frames) {
  namespace Sim = ZibbleRaiders::Simulation;
  Sim::RegisterGameTypes();
  Simkit::AssetDB assets;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(content))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Sim::LoadSimulationContent(text.str(), assets);
  }
  Sim::RuntimeConfig runtime;
  runtime.Seed = 42;
  runtime.SimulationConfig = Sim::AssetRef<Sim::SimulationConfig>{1000};
  runtime.MaxPlayerCount = 20;
  Simkit::SystemSchedule schedule;
  Sim::BuildSchedule(schedule);
  Simkit::FrameContext context;
  context.Schedule = &schedule;
  context.Assets = &assets;
  context.RuntimeConfig = &runtime;
  Sim::Frame f(Sim::MakeFrameConfig(), context);
  f.SetNumber(1);
  f.SetVerified(true);
  f.SetDeltaTime(FP::One / 60);
  f.RNG().Reset(runtime.Seed);
  schedule.Init(f);

  using Sim::AssetRef;
  using Sim::EntityPrototype;
  Sim::CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1410});
  const EntityRef player = f.Create();
  f.Add<Sim::Player>(player);
  f.Add<Sim::PlayerLink>(player, Sim::PlayerLink{Sim::PlayerRef::FromSlot(0)});
  const EntityRef character = Sim::CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1101});
  f.Set<Simkit::Transform3D>(character, Simkit::Transform3D{});
  f.Get<Sim::Player>(player).ControlledCharacter = character;
  Sim::DescendOwnership(f, character, player, player);
  Sim::DescendOwnership(f, Sim::CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310}), character);
  Sim::CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1800});
  Sim::CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1610});

  for (int i = 0; i < frames; ++i) {
    Sim::Input& input = Sim::GetPlayerInput(f, 0);
    const std::int32_t n = f.Number();
    input.SetDirection({FP::FromInt((n % 3) - 1), FP::FromInt(((n / 5) % 3) - 1)});
    input.SetRotationX(FP::FromInt(n * 11));
    input.Shoot.Update(n, (n / 13) % 2 == 0);
    schedule.Update(f);
    f.ClearPlayerCommands();
    Print("match", n, f.CalculateChecksum());
    f.SetNumber(n + 1);
  }
}

// Bots decide with the fixed-point maths too (angles, distances, paths): their match must come
// out the same on every compiler.
void RunBots(const std::filesystem::path& contentRoot, int frames) {
  ZibbleRaiders::Simulation::Testing::BotMatch match(
      contentRoot.string(), ZibbleRaiders::Simulation::Testing::BotMatch::AttackAndDefend);
  auto f = match.MakeFrame();
  for (int i = 0; i < frames; ++i) {
    const std::int32_t n = f->Number();
    match.Step(*f);
    Print("bots", n, f->CalculateChecksum());
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: zr_determinism physics [frames] | match <content-dir> [frames] | bots <content-root> "
               "[frames]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "physics") {
      RunPhysics(argc > 2 ? std::atoi(argv[2]) : 600);
      return 0;
    }
    if (mode == "match" && argc > 2) {
      RunMatch(argv[2], argc > 3 ? std::atoi(argv[3]) : 400);
      return 0;
    }
    if (mode == "bots" && argc > 2) {
      RunBots(argv[2], argc > 3 ? std::atoi(argv[3]) : 1800);
      return 0;
    }
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr_determinism: %s\n", e.what());
    return 1;
  }
}
