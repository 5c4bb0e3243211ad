#include <ZibbleRaiders/Simulation/Testing/FireFight.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>

#include "MatchContent.h"

namespace ZibbleRaiders::Simulation::Testing {

namespace Physics = Simkit::Physics;

namespace {

constexpr std::uint64_t kMap = 2201;  // Maps/Quarry/TeamDeathmatch
// Class, weapon and utility of the four classes: assault, scout, medic, engineer.
constexpr std::uint64_t kLoadouts[4][3] = {
    {1200, 1310, 1330}, {1203, 1313, 1330}, {1201, 1311, 1332}, {1202, 1312, 1331}};

}  // namespace

FireFight::FireFight(const std::string& contentDir) {
  RegisterGameTypes();
  LoadMatchContent(contentDir, "quarry.json", Assets);

  Runtime.Seed = 7;
  Runtime.Map = AssetRef<ZRMap>{kMap};
  Runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  Runtime.MaxPlayerCount = PlayerCount;
  Runtime.PlayerDamageTakenMultiplier = FP::One;
  Runtime.DownedTimer = FP::FromInt(10);
  ValidateMatchContent(Assets, Runtime);
  BuildMatchSchedule(Schedule, Assets, Runtime);
}

std::unique_ptr<Frame> FireFight::MakeFrame() {
  Simkit::FrameContext context;
  context.Schedule = &Schedule;
  context.Assets = &Assets;
  context.RuntimeConfig = &Runtime;
  auto frame = std::make_unique<Frame>(MakeFrameConfig(), context);
  Frame& f = *frame;
  f.SetNumber(1);
  f.SetVerified(true);
  f.SetDeltaTime(FP::One / 60);
  f.SetPlayerCount(PlayerCount);
  f.RNG().Reset(Runtime.Seed);
  Schedule.Init(f);

  // The slots join (the player and team systems give them their entities and alternate teams),
  // and each asks for a soldier of its class (the spawn system puts it at a spawn point of its
  // team with its weapon and utility).
  AimIds.assign(PlayerCount, 0);
  for (std::int32_t slot = 0; slot < PlayerCount; ++slot) {
    f.Signal(&Simkit::ISignalOnPlayerConnected::OnPlayerConnected, PlayerRef::FromSlot(slot));
    EntityRef player{};
    FindPlayerEntity(f, PlayerRef::FromSlot(slot), player);
    const std::uint64_t* kit = kLoadouts[slot / 2 % 4];
    f.Signal(&ISignalSpawnCharacter::SpawnCharacter, player, AssetRef<ClassConfig>{kit[0]},
             AssetRef<EntityPrototype>{kit[1]}, AssetRef<EntityPrototype>{kit[2]}, ItemIdText{}, ItemIdText{},
             ItemIdText{});

    // Then into two lines 18 apart across the middle of the map, facing each other, on the ground.
    const std::int32_t team = GetTeamId(f, player);
    const FP x = FP::FromInt(50 + (slot / 2) * 5);
    const FP z = FP::FromInt(team == 1 ? 63 : 81);
    Physics::Hit3D ground{};
    Physics::Raycast(f, FPVector3{x, FP::FromInt(100), z}, FPVector3::Down, FP::FromInt(200),
                     Physics::LayerBit(8), QueryOptions::HitStatics, ground);
    const EntityRef soldier = f.Get<Player>(player).ControlledCharacter;
    f.Set<Transform3D>(soldier, Transform3D{FPVector3{x, ground.Point.Y, z},
                                            FPQuaternion::FromYaw(FP::FromInt(team == 1 ? 0 : 180))});
    AimIds[static_cast<std::size_t>(slot)] = f.Get<AimTarget>(soldier).Id;
  }
  // The spawns ran outside a step, so the views of what they made (the weapons) are settled here,
  // as a session does for its first frame; left for the next step, they would go to whichever
  // frame stepped first, a prediction's included.
  f.GetSystem<CustomViewSystem>().SetInitialFrame(f);
  return frame;
}

void FireFight::ScriptInput(Frame& frame, bool guess) const {
  const std::int32_t tick = frame.Number();
  for (std::int32_t slot = 0; slot < PlayerCount; ++slot) {
    Input& in = GetPlayerInput(frame, slot);
    // An enemy in the other line, switched every two seconds.
    const std::int32_t enemy = (slot + 1 + 2 * ((tick / 120 + slot) % 10)) % PlayerCount;
    in.AimTargetId = AimIds[static_cast<std::size_t>(enemy)];
    in.RotX = static_cast<std::uint16_t>(slot % 2 == 0 ? 0 : 32768);
    const bool shoot = (tick + slot * 7) % 90 < 60;
    const bool utility = (tick + slot * 13) % 240 < 25;
    in.Shoot.Update(tick, guess ? !shoot : shoot);
    in.Utility.Update(tick, guess ? false : utility);
    in.Cancel.Update(tick, false);
  }
}

void FireFight::Step(Frame& frame, bool guess) {
  ScriptInput(frame, guess);
  Schedule.Update(frame);
  frame.ClearPlayerCommands();
  frame.SetNumber(frame.Number() + 1);
}

}  // namespace ZibbleRaiders::Simulation::Testing
