// A two-minute attack-and-defend match of 20 scripted players on the full map: the same
// verified checksums in two runs and in a run that predicts ahead with wrong input and drops the
// predictions again (as the session does on a rollback) before every few verified ticks.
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
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsBody3D;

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

// The full map, after the simulation's content.
const ZRMap& LoadMaps(Simkit::AssetDB& assets) {
  const std::filesystem::path maps = std::filesystem::path(ZR_SIM_CONTENT_DIR) / ".." / "maps";
  LoadMapContent(ReadFile(maps / "temperate.json"), assets);
  LoadMapContent(ReadFile(maps / "quarry.json"), assets);
  return dynamic_cast<const ZRMap&>(*assets.FindByPath("Maps/Quarry/AttackAndDefend"));
}

// The character side of entering, leaving and changing seats, as the character system does it.
class CharacterSeatStandIn : public Simkit::SystemSignalsOnly,
                             public ISignalEnterVehicle,
                             public ISignalExitVehicle,
                             public ISignalChangeSeat {
 public:
  CharacterSeatStandIn() : Simkit::SystemSignalsOnly("CharacterSeatStandIn") {}
  static void Seat(Frame& frame, EntityRef vehicle, EntityRef character) {
    Character* c = nullptr;
    if (!frame.TryGetPointer<Character>(character, c)) return;
    c->PilotedVehicle = vehicle;
    c->State = CharacterState::InVehicle;
    const VehicleConfig* config = frame.FindAsset(frame.Get<Vehicle>(vehicle).VehicleConfig);
    const Transform3D& t = frame.Get<Transform3D>(vehicle);
    frame.Get<Transform3D>(character).Position =
        t.TransformPoint(config != nullptr ? config->SeatPosition : FPVector3{});
  }
  void EnterVehicle(Frame& frame, EntityRef vehicle, EntityRef character) override {
    Seat(frame, vehicle, character);
  }
  void ChangeSeat(Frame& frame, EntityRef, EntityRef target, EntityRef character) override {
    Seat(frame, target, character);
  }
  void ExitVehicle(Frame& frame, EntityRef vehicle, EntityRef character) override {
    Character* c = nullptr;
    if (!frame.TryGetPointer<Character>(character, c)) return;
    c->PilotedVehicle = EntityRef::None;
    c->State = CharacterState::Idle;
    const VehicleConfig* config = frame.FindAsset(frame.Get<Vehicle>(vehicle).VehicleConfig);
    frame.Get<Transform3D>(character).Position = frame.Get<Transform3D>(vehicle).TransformPoint(
        config != nullptr ? config->ExitPosition : FPVector3{});
  }
};

struct RunResult {
  std::vector<std::uint64_t> Checksums;
  Testing::EventLog Events;
  std::int32_t PredictedFrames = 0;
};

class GoldenMatch : public Testing::ModesWorld {
 public:
  GoldenMatch()
      : ModesWorld(kGoldenContent, [](Simkit::SystemSchedule& s) { s.Add<CharacterSeatStandIn>(); }),
        m_map(LoadMaps(Assets)) {
    Runtime.Map = AssetRef<ZRMap>{m_map.Id};
    ValidateMatchContent(Assets, Runtime);
    F->GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(&m_map.StaticWorld());
    F->SetPlayerCount(kPlayers);
    SpawnMap();
    AddPlayers();
  }

  // One tick of a frame: the players' input (the real one, or on a predicted frame the last
  // verified one again), what the not yet built systems would do, then the schedule.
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
  // What the map system and the spawn points do on the first frame: the map's entities, the
  // spawn points' first vehicles with their seats, and the game mode.
  void SpawnMap() {
    Frame& f = *F;
    const TerrainMesh& terrain = m_map.Procedural->TerrainMesh;
    std::vector<EntityRef> entities;
    for (const MapEntity& entry : m_map.Entities) {
      const EntityPrototype* prototype = Assets.Find<EntityPrototype>(entry.Asset.Id);
      if (prototype == nullptr) {
        entities.push_back(EntityRef::None);
        continue;
      }
      const Transform3D pose = Transform3D::Create(terrain.FromRelativeHeight(entry.Position),
                                                   FPQuaternion::FromYaw(entry.Rotation));
      const EntityRef e = Make(*prototype, pose, entry.Team);
      entities.push_back(e);
      if (entry.Asset.Id == 1430) m_spawns[entry.Team == 1 ? 0 : 1].push_back(pose.Position);
      Spawnpoint* spawnpoint = nullptr;
      if (f.TryGetPointer<Spawnpoint>(e, spawnpoint)) {
        const EntityRef spawned =
            Make(Assets.Get<EntityPrototype>(spawnpoint->Prototype.Id), pose, entry.Team);
        f.Get<Spawnpoint>(e).SpawnedEntity = spawned;
      }
    }
    Simkit::MaterializationContext context;
    context.MapEntities = entities;
    f.Create(Assets.Get<EntityPrototype>(9901), &context);
  }

  // An entity at a pose with a team, and the seats its prototype carries.
  EntityRef Make(const EntityPrototype& prototype, const Transform3D& pose, std::int32_t team) {
    Frame& f = *F;
    const EntityRef e = f.Create(prototype);
    f.Set<SourceEntityPrototype>(e, SourceEntityPrototype{AssetRef<EntityPrototype>{prototype.Id}});
    if (Transform3D* t = f.Find<Transform3D>(e)) *t = pose;
    if (f.Has<Team>(e)) f.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, e, team);
    const auto* parentPrototype = prototype.FindComponentPrototype<ParentPrototype>();
    if (parentPrototype == nullptr) return e;
    const ListHandle<EntityRef> seats =
        f.AllocateList<EntityRef>(static_cast<std::uint32_t>(parentPrototype->ChildEntityDefs.size()));
    for (const ChildEntityDefPrototype& def : parentPrototype->ChildEntityDefs) {
      const EntityRef child = f.Create(Assets.Get<EntityPrototype>(def.EntityPrototype.Id));
      Child link{};
      link.ParentEntity = e;
      link.LocalTransform = Transform3D::Create(def.LocalPosition, FPQuaternion::Euler(def.LocalRotation));
      Transform3D& t = f.Get<Transform3D>(child);
      link.ApplyParentTransform(f, pose, t);
      f.Add<Child>(child, link);
      if (PhysicsBody3D* body = f.Find<PhysicsBody3D>(child)) body->SetKinematic(true);
      if (Team* childTeam = f.Find<Team>(child)) childTeam->TeamId = GetTeamId(f, e);
      f.ResolveList(seats).Add(child);
    }
    f.Set<Parent>(e, Parent{seats});
    return e;
  }

  // Ten players a team, each with a character at one of the team's spawn points.
  void AddPlayers() {
    Frame& f = *F;
    for (int s = 0; s < kPlayers; ++s) {
      const std::int32_t team = 1 + s % 2;
      const EntityRef player = f.Create();
      f.Add<Player>(player);
      f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(s)});
      f.Add<Team>(player, Team{team});
      f.Signal(&ISignalPlayerEntityCreated::PlayerEntityCreated, player);
      const EntityRef character = f.Create(Assets.Get<EntityPrototype>(1101));
      f.Set<Transform3D>(character, Transform3D::Create(SpawnOf(s)));
      f.Set<Team>(character, Team{team});
      DescendOwnership(f, character, player, player);
      f.Get<Player>(player).ControlledCharacter = character;
      m_players.push_back(player);
    }
  }

  FPVector3 SpawnOf(int slot) const {
    const auto& spawns = m_spawns[slot % 2];
    return spawns[static_cast<std::size_t>(slot / 2) % spawns.size()];
  }

  // Forward and back every second, turning by 45 degrees each time: a vehicle stays about.
  void Drive(Frame& frame, int slot) {
    Input& input = GetPlayerInput(frame, slot);
    const std::int32_t n = frame.Number();
    input.SetDirection({FP::Zero, (n / 60) % 2 == 0 ? FP::One : FP::MinusOne});
    input.SetRotationX(FP::FromInt((slot * 17 + (n / 60) * 45) % 360));
  }

  EntityRef CharacterOf(Frame& f, int slot) {
    return f.Get<Player>(m_players[static_cast<std::size_t>(slot)]).ControlledCharacter;
  }

  // Where a player's character heads: one attacker takes the point alone at first, the others
  // press on it after fifteen seconds until the last five; defenders hold it throughout.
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
      go = !attacker || (left > FP::FromInt(5) && (slot == 0 || left < FP::FromInt(35)));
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
    const TerrainMesh& terrain = m_map.Procedural->TerrainMesh;
    const FP step = f.DeltaTime() * 5;
    for (int s = 0; s < kPlayers; ++s) {
      const EntityRef c = CharacterOf(f, s);
      Character& character = f.Get<Character>(c);
      Transform3D& t = f.Get<Transform3D>(c);
      if (character.State == CharacterState::Downed) {
        // Up again after two seconds, at home.
        if (n - character.EnteredStateFrameNumber >= 120) {
          character.State = CharacterState::Idle;
          t.Position = SpawnOf(s);
        }
        continue;
      }
      if (character.State == CharacterState::InVehicle) {
        if (f.Exists(character.PilotedVehicle)) CharacterSeatStandIn::Seat(f, character.PilotedVehicle, c);
        continue;
      }
      const FPVector3 to = TargetOf(f, s) - t.Position;
      const FPVector3 flat{to.X, FP::Zero, to.Z};
      const FP distance = flat.Magnitude();
      if (distance > FP::Zero) t.Position += flat * (FPMath::Min(step, distance) / distance);
      t.Position.Y = terrain.GetHeight(t.Position) + FP::FromRaw(3277);
    }
    if (n % 30 == 0) Fight(f, n);
    Vehicles(f, n);
  }

  // Every half second some players hit the nearest enemy in reach off the points; now and then
  // the hit kills.
  void Fight(Frame& f, std::int32_t n) {
    for (int s = 0; s < kPlayers; ++s) {
      if ((n / 30 + s) % 4 != 0) continue;
      const EntityRef shooter = CharacterOf(f, s);
      if (f.Get<Character>(shooter).State != CharacterState::Idle) continue;
      const FPVector3 from = f.Get<Transform3D>(shooter).Position;
      EntityRef victim{};
      FP best = FP::FromInt(20 * 20);
      for (int o = 0; o < kPlayers; ++o) {
        const EntityRef other = CharacterOf(f, o);
        if (o % 2 == s % 2 || f.Get<Character>(other).State != CharacterState::Idle ||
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
      KillAssistSystem::TagTarget(f, victim, player);
      ScoreSystem::AddPlayerScore(f, player, ScoreType::Damage, 25);
      if ((n / 30 + s) % 12 != 0) continue;
      DamageInfo info{};
      info.DamageType = DamageType::Bullet;
      info.Amount = info.RawAmount = 25;
      info.SourcePlayer = player;
      info.SourceTeamId = GetTeamId(f, player);
      info.TargetEntity = victim;
      info.SourcePlayer = ScoreSystem::ResolveKillScore(f, info);
      f.Signal(&ISignalEntityDied::EntityDied, info);
      Character& down = f.Get<Character>(victim);
      down.State = CharacterState::Downed;
      down.EnteredStateFrameNumber = n;
      ScoreSystem::AddPlayerScore(f, GetOwningPlayer(f, victim), ScoreType::Death, 1);
    }
  }

  // Player 4 drives the nearest hover vehicle, moves to its turret and back, and loses the
  // vehicle to an enemy; player 19 mans a defence turret for a while.
  void Vehicles(Frame& f, std::int32_t n) {
    const EntityRef driver = CharacterOf(f, 4), gunner = CharacterOf(f, 19);
    if (n == 400) EnterNearest(f, driver, VehicleType::HoverVehicle);
    if (n == 600) EnterNearest(f, gunner, VehicleType::Turret);
    const EntityRef vehicle = f.Get<Character>(driver).PilotedVehicle;
    if (n == 1000 || n == 1100) {
      EntityRef seat{};
      if (f.Exists(vehicle) && ChangeSeatCommand::TryFindVehicleSeat(f, vehicle, n == 1000 ? 1 : 0, seat))
        f.Signal(&ISignalChangeSeat::ChangeSeat, vehicle, seat, driver);
    }
    if (n == 1500 && f.Exists(vehicle)) {
      const EntityRef root = Vehicle::FindParentVehicle(f, vehicle);
      DamageInfo info{};
      info.DamageType = DamageType::Explosion;
      info.SourcePlayer = m_players[3];
      info.SourceTeamId = 2;
      info.TargetEntity = root;
      f.Signal(&ISignalEntityDied::EntityDied, info);
      Parent* seats = nullptr;
      if (f.TryGetPointer<Parent>(root, seats)) seats->DestroyAllChildren(f);
      f.Destroy(root);
    }
    if (n == 3000 && f.Exists(f.Get<Character>(gunner).PilotedVehicle))
      f.Signal(&ISignalExitVehicle::ExitVehicle, f.Get<Character>(gunner).PilotedVehicle, gunner);
  }

  void EnterNearest(Frame& f, EntityRef character, VehicleType type) {
    if (f.Get<Character>(character).State != CharacterState::Idle) return;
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
