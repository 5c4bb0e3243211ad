// A two-minute attack-and-defend match of 20 scripted players on the full map, every system of
// the match running: the same verified checksums in two runs and in a run that predicts ahead with
// wrong input and drops the predictions again (as the session does on a rollback) before every few
// verified ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <physics/Physics3D.h>
#include <simkit/Events.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

constexpr int kPlayers = 20;
constexpr int kTicks = 2 * 60 * 60;

// Short phases so that two minutes hold a whole match and the start of the next one.
const char* const kGoldenContent = R"({"Assets": [
  {"$type": "AttackAndDefendConfig", "Path": "Test/GoldenAad", "Id": 9900, "GameMode": 2, "AutoRestartMatch": true,
   "StartTimeLimit": 5, "MatchTimeLimit": 50, "WinLoseTimeLimit": 5, "EndTimeLimit": 5,
   "AttackingTeamId": 1, "DefendingTeamId": 2},
  {"$type": "EntityPrototype", "Path": "Test/GoldenAadMode", "Id": 9901, "Components": [
    {"$type": "GameModeComponentPrototype", "GameModeConfig": 9900},
    {"$type": "AttackAndDefendPrototype", "CapturePointEntities": [0, 1]},
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1403, "TeamScoreConfig": 1403}]}
]})";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The full map, after the simulation's content, with the golden's short mode in place of the
// attack-and-defend map's own.
const ZRMap& LoadMaps(Simkit::AssetDB& assets) {
  const std::filesystem::path maps = std::filesystem::path(ZR_SIM_CONTENT_DIR) / ".." / "maps";
  LoadMapContent(ReadFile(maps / "temperate.json"), assets);
  std::string quarry = ReadFile(maps / "quarry.json");
  const std::string own = "\"GameModePrototype\": 1411";
  const std::size_t at = quarry.find(own);
  if (at != std::string::npos) quarry.replace(at, own.size(), "\"GameModePrototype\": 9901");
  LoadMapContent(quarry, assets);
  return dynamic_cast<const ZRMap&>(*assets.FindByPath("Maps/Quarry/AttackAndDefend"));
}

bool Standing(CharacterState state) { return state == CharacterState::Idle || state == CharacterState::Run; }

struct RunResult {
  std::vector<std::uint64_t> Checksums;
  Testing::EventLog Events;
  std::int32_t PredictedFrames = 0;
};

class GoldenMatch : public Testing::ModesWorld {
 public:
  GoldenMatch() : ModesWorld(kGoldenContent), m_map(LoadMaps(Assets)) {
    Runtime.Map = AssetRef<ZRMap>{m_map.Id};
    // Downed soldiers are gone after two seconds and come back at a spawn point.
    Runtime.DownedTimer = FP::FromInt(2);
    Runtime.PlayerDamageTakenMultiplier = FP::One;
    ValidateMatchContent(Assets, Runtime);
    F->GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(&m_map.StaticWorld());
    // A frame of the match on its map: the map system makes the map's entities and the mode, the
    // spawn points their first vehicles.
    F = MakeFrame();
    F->SetPlayerCount(kPlayers);
    Schedule.Init(*F);
    for (auto [e, point, t] : F->Filter<CharacterSpawnpoint, Transform3D>())
      m_spawns[GetTeamId(*F, e) == 1 ? 0 : 1].push_back(t->Position);
    AddPlayers();
  }

  // One tick of a frame: the players' input (the real one, or on a predicted frame the last
  // verified one again), the scripted fights and vehicle use, then the schedule.
  void Tick(Frame& frame, bool guessInput) {
    if (!guessInput)
      for (int s = 0; s < kPlayers; ++s) Drive(frame, s);
    Script(frame);
    Schedule.Update(frame);
    frame.ClearPlayerCommands();
  }

  RunResult Run(bool predictAhead) {
    RunResult result;
    for (int tick = 1; tick <= kTicks; ++tick) {
      if (predictAhead && tick % 4 == 0) {
        // Predict 1..8 frames with stale input, then throw them away as a rollback does.
        auto predicted = MakeFrame();
        predicted->CopyFrom(*F);
        predicted->SetVerified(false);
        const int ahead = 1 + (tick / 4) % 8;
        for (int i = 0; i < ahead; ++i) {
          Tick(*predicted, true);
          predicted->Events().Clear();
          predicted->SetNumber(predicted->Number() + 1);
          ++result.PredictedFrames;
        }
      }
      Tick(*F, false);
      result.Checksums.push_back(F->CalculateChecksum());
      result.Events.Take(*F);
      F->SetNumber(F->Number() + 1);
    }
    return result;
  }

 private:
  // Ten players a team join (the team system alternates them); each asks for an assault soldier.
  void AddPlayers() {
    Frame& f = *F;
    for (int s = 0; s < kPlayers; ++s) {
      f.Signal(&Simkit::ISignalOnPlayerConnected::OnPlayerConnected, PlayerRef::FromSlot(s));
      EntityRef player{};
      FindPlayerEntity(f, PlayerRef::FromSlot(s), player);
      m_players.push_back(player);
      Respawn(f, s);
    }
  }

  // A soldier for a player who has none (a downed one is gone after its time), on verified frames
  // only, as the spawn requests arrive.
  void Respawn(Frame& f, int slot) {
    const EntityRef player = m_players[static_cast<std::size_t>(slot)];
    if (!f.IsVerified() || f.Exists(f.Get<Player>(player).ControlledCharacter)) return;
    f.Signal(&ISignalSpawnCharacter::SpawnCharacter, player, AssetRef<ClassConfig>{1200},
             AssetRef<EntityPrototype>{}, AssetRef<EntityPrototype>{}, ItemIdText{}, ItemIdText{},
             ItemIdText{});
  }

  FPVector3 SpawnOf(int slot) const {
    const auto& spawns = m_spawns[slot % 2];
    return spawns[static_cast<std::size_t>(slot / 2) % spawns.size()];
  }

  // On foot a player walks to where its character heads; in a vehicle it drives forward and back
  // every second, turning by 45 degrees each time, so the vehicle stays about.
  void Drive(Frame& frame, int slot) {
    Input& input = GetPlayerInput(frame, slot);
    const std::int32_t n = frame.Number();
    const EntityRef c = CharacterOf(frame, slot);
    Character* character = nullptr;
    if (!frame.TryGetPointer<Character>(c, character)) {
      input.SetDirection(FPVector2::Zero);
      return;
    }
    if (character->State == CharacterState::InVehicle) {
      input.SetDirection({FP::Zero, (n / 60) % 2 == 0 ? FP::One : FP::MinusOne});
      input.SetRotationX(FP::FromInt((slot * 17 + (n / 60) * 45) % 360));
      return;
    }
    input.SetRotationX(FP::FromInt(slot * 17 % 360));
    const FPVector3 from = frame.Get<Transform3D>(c).Position;
    const FPVector3 to = Route(from, TargetOf(frame, slot)) - from;
    const FPVector3 flat{to.X, FP::Zero, to.Z};
    if (flat.SqrMagnitude() < FP::Half * FP::Half)
      input.SetDirection(FPVector2::Zero);
    else
      input.SetMoveVectorWS(flat);
  }

  // The river across the middle of the map (world z 63 to 85) is crossed on the bridge at x = 72:
  // first to the bridge head on this side, then over the bridge, then on to the target.
  static FPVector3 Route(FPVector3 from, FPVector3 target) {
    const FP low = FP::FromInt(63), high = FP::FromInt(85), bridge = FP::FromInt(72);
    const bool before = from.Z < low;
    const bool beyond = from.Z > high;
    const bool crosses = (before && target.Z > low) || (beyond && target.Z < high) || (!before && !beyond);
    if (!crosses) return target;
    if (FPMath::Abs(from.X - bridge) > FP::One)
      return {bridge, FP::Zero, before ? low - FP::FromInt(2) : beyond ? high + FP::FromInt(2) : from.Z};
    return {bridge, FP::Zero, target.Z < from.Z ? low - FP::FromInt(3) : high + FP::FromInt(3)};
  }

  EntityRef CharacterOf(Frame& f, int slot) {
    return f.Get<Player>(m_players[static_cast<std::size_t>(slot)]).ControlledCharacter;
  }

  // Where a player's character heads: one attacker takes the point alone at first, the others
  // press on it for the last 35 seconds and go home in overtime; defenders hold it throughout.
  FPVector3 TargetOf(Frame& f, int slot) {
    GameModeComponent* mode = nullptr;
    AttackAndDefend* aad = nullptr;
    if (!f.TryGetSingleton<GameModeComponent>(mode) || !f.TryGetSingleton<AttackAndDefend>(aad) ||
        !f.Exists(aad->CurrentCapturePoint))
      return SpawnOf(slot);
    const FPVector3 point = f.Get<Transform3D>(aad->CurrentCapturePoint).Position;
    const bool attacker = slot % 2 == 0;
    const FP left = mode->TimeRemaining;
    bool go = false;
    if (mode->GameModeState == GameModeState::Match)
      go = !attacker || slot == 0 || left < FP::FromInt(35);
    else if (mode->GameModeState == GameModeState::Overtime)
      go = !attacker;
    // Defenders beyond the first six stay around the point, off it.
    const std::int32_t ring = attacker ? 2 : (slot / 2 < 6 ? 2 : 8);
    const FPVector3 offset{FP::FromInt(((slot * 7) % 5) - 2) * ring / 2, FP::Zero,
                           FP::FromInt(((slot * 3) % 5) - 2) * ring / 2};
    return go ? point + offset : SpawnOf(slot);
  }

  void Script(Frame& f) {
    const std::int32_t n = f.Number();
    for (int s = 0; s < kPlayers; ++s) Respawn(f, s);
    if (n % 30 == 0) Fight(f, n);
    Vehicles(f, n);
  }

  // Every half second some players hit the nearest enemy in reach off the points; now and then
  // the hit kills.
  void Fight(Frame& f, std::int32_t n) {
    for (int s = 0; s < kPlayers; ++s) {
      if ((n / 30 + s) % 4 != 0) continue;
      const EntityRef shooter = CharacterOf(f, s);
      if (!f.Exists(shooter) || !Standing(f.Get<Character>(shooter).State)) continue;
      const FPVector3 from = f.Get<Transform3D>(shooter).Position;
      EntityRef victim{};
      FP best = FP::FromInt(20 * 20);
      for (int o = 0; o < kPlayers; ++o) {
        const EntityRef other = CharacterOf(f, o);
        if (o % 2 == s % 2 || !f.Exists(other) || !Standing(f.Get<Character>(other).State) ||
            CapturePointSystem::IsEntityOnAnyCapturePoint(f, other))
          continue;
        const FP d = (f.Get<Transform3D>(other).Position - from).SqrMagnitude();
        if (d < best) {
          best = d;
          victim = other;
        }
      }
      if (!victim.IsValid()) continue;
      const EntityRef player = m_players[static_cast<std::size_t>(s)];
      const bool kills = (n / 30 + s) % 12 == 0;
      DamageInfo info = DamageInfo::Create(f, victim, shooter, player, GetTeamId(f, player),
                                           kills ? 1000 : 25, DamageType::Bullet, 0, false);
      f.Signal(&ISignalDealDamage::DealDamage, info);
    }
  }

  // Player 4 drives the nearest hover vehicle, moves to its turret and back, and loses the
  // vehicle to an enemy; player 19 mans a defence turret for a while.
  void Vehicles(Frame& f, std::int32_t n) {
    const EntityRef driver = CharacterOf(f, 4), gunner = CharacterOf(f, 19);
    if (n == 400) EnterNearest(f, driver, VehicleType::HoverVehicle);
    if (n == 600) EnterNearest(f, gunner, VehicleType::Turret);
    const EntityRef vehicle = f.Exists(driver) ? f.Get<Character>(driver).PilotedVehicle : EntityRef::None;
    if (n == 1000 || n == 1100) {
      EntityRef seat{};
      if (f.Exists(vehicle) && ChangeSeatCommand::TryFindVehicleSeat(f, vehicle, n == 1000 ? 1 : 0, seat))
        f.Signal(&ISignalChangeSeat::ChangeSeat, vehicle, seat, driver);
    }
    if (n == 1500 && f.Exists(vehicle)) {
      const EntityRef root = Vehicle::FindParentVehicle(f, vehicle);
      DamageInfo info = DamageInfo::Create(f, root, EntityRef::None, m_players[3], 2, 100000,
                                           DamageType::Explosion, 0, false);
      f.Signal(&ISignalDealDamage::DealDamage, info);
    }
    if (n == 3000 && f.Exists(gunner) && f.Exists(f.Get<Character>(gunner).PilotedVehicle))
      f.Signal(&ISignalExitVehicle::ExitVehicle, f.Get<Character>(gunner).PilotedVehicle, gunner);
  }

  void EnterNearest(Frame& f, EntityRef character, VehicleType type) {
    if (!f.Exists(character)) return;
    const CharacterState state = f.Get<Character>(character).State;
    if (state == CharacterState::Downed || state == CharacterState::InVehicle) return;
    const FPVector3 from = f.Get<Transform3D>(character).Position;
    EntityRef best{};
    FP bestDistance = FP::MaxValue;
    for (auto [e, vehicle, t] : f.Filter<Vehicle, Transform3D>()) {
      const VehicleConfig* config = f.FindAsset(vehicle->VehicleConfig);
      EntityRef seat{};
      if (config == nullptr || config->VehicleType() != type || f.Has<Child>(e) ||
          !InteractHelper::FindEnterableVehicle(f, GetTeamId(f, character), e, seat))
        continue;
      const FP d = (t->Position - from).SqrMagnitude();
      if (d < bestDistance) {
        bestDistance = d;
        best = seat;
      }
    }
    if (best.IsValid()) f.Signal(&ISignalEnterVehicle::EnterVehicle, best, character);
  }

  const ZRMap& m_map;
  std::vector<EntityRef> m_players;
  std::vector<FPVector3> m_spawns[2];
};

TEST(GameMatchGolden, TwoMinutesOfTwentyPlayersAreTheSameInEveryRunAndUnderRollbacks) {
  const RunResult first = GoldenMatch().Run(false);
  const RunResult second = GoldenMatch().Run(false);
  const RunResult rolled = GoldenMatch().Run(true);
  ASSERT_EQ(first.Checksums.size(), static_cast<std::size_t>(kTicks));
  EXPECT_EQ(first.Checksums, second.Checksums);
  EXPECT_GT(rolled.PredictedFrames, kTicks);
  EXPECT_EQ(first.Checksums, rolled.Checksums);
  EXPECT_TRUE(first.Events.Entries == rolled.Events.Entries) << "the verified events are the same too";

  // The match ran through its phases and started again.
  std::vector<GameModeState> phases;
  for (const auto& e : first.Events.All<EventGameModeStateChanged>()) phases.push_back(e.NextState);
  const std::vector<GameModeState> expected = {
      GameModeState::Ready,   GameModeState::Start, GameModeState::Match, GameModeState::Overtime,
      GameModeState::WinLose, GameModeState::End,   GameModeState::Start, GameModeState::Match};
  EXPECT_EQ(phases, expected);
  const auto results = first.Events.All<Simkit::EventGameResult>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result, 2) << "the defenders held";
  EXPECT_FALSE(first.Events.All<EventCapturePointStateChanged>().empty());
  EXPECT_EQ(first.Events.All<EventVehicleEntered>().size(), 2u);
  EXPECT_EQ(first.Events.All<EventVehicleSeatChanged>().size(), 2u);
  EXPECT_GE(first.Events.All<EventVehicleExited>().size(), 2u);
  EXPECT_FALSE(first.Events.All<EventTeamScoreUpdated>().empty());
  std::int32_t kills = 0;
  for (const auto& e : first.Events.All<EventPlayerScoreUpdated>())
    kills += e.ScoreType == ScoreType::Kill ? 1 : 0;
  EXPECT_GT(kills, 0);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
