#include <ZibbleRaiders/Simulation/Testing/FireFight.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

namespace ZibbleRaiders::Simulation::Testing {

namespace fs = std::filesystem;
namespace Physics = Simkit::Physics;

namespace {

constexpr std::uint64_t kMap = 2201;  // Maps/Quarry/TeamDeathmatch
// Weapon and utility of the four classes: assault, scout, medic, engineer.
constexpr std::uint64_t kLoadouts[4][2] = {{1310, 1330}, {1313, 1330}, {1311, 1332}, {1312, 1331}};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the loadout system does each frame: the owner's buttons and picked target drive the items.
class LoadoutDriver : public Simkit::SystemPerFrame {
 public:
  LoadoutDriver() : Simkit::SystemPerFrame("FireFightLoadoutDriver") {}
  void Update(Frame& frame) override {
    // Items go with their holder.
    for (auto [item, owner, loadoutItem] : frame.Filter<Owner, LoadoutItem>()) {
      (void)loadoutItem;
      if (!frame.Exists(owner->OwnerEntity)) frame.Destroy(item);
    }
    for (auto [entity, loadout, owner] : frame.Filter<Loadout, Owner>()) {
      PlayerLink link{};
      if (!frame.TryGet<PlayerLink>(owner->OwnerPlayer, link)) continue;
      const Input& input = GetPlayerInput(frame, link.Player);
      frame.Set<TargetReference>(entity,
                                 TargetReference{AimTargetSystem::FindAimTarget(frame, input.AimTargetId)});
      LoadoutItem* item = nullptr;
      if (frame.TryGetPointer<LoadoutItem>(loadout->WeaponEntity, item)) {
        item->btn = input.Shoot;
        item->Cancel = input.Cancel.IsDown();
      }
      if (frame.TryGetPointer<LoadoutItem>(loadout->UtilityEntity, item)) {
        item->btn = input.Utility;
        item->Cancel = input.Cancel.IsDown();
      }
    }
  }
};

}  // namespace

FireFight::FireFight(const std::string& contentDir) {
  RegisterGameTypes();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(contentDir) / "simulation"))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) LoadSimulationContent(ReadText(f), Assets);
  LoadMapContent(ReadText(fs::path(contentDir) / "maps" / "temperate.json"), Assets);
  LoadMapContent(ReadText(fs::path(contentDir) / "maps" / "quarry.json"), Assets);

  Runtime.Seed = 7;
  Runtime.Map = AssetRef<ZRMap>{kMap};
  Runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  Runtime.MaxPlayerCount = PlayerCount;
  Runtime.PlayerDamageTakenMultiplier = FP::One;
  Schedule.Add<Physics::PhysicsSystem3D>(&Assets.Get<ZRMap>(kMap).StaticWorld());
  Schedule.Add<LoadoutDriver>();
  AddSystemsUser(Schedule);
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

  AimIds.assign(PlayerCount, 0);
  for (std::int32_t slot = 0; slot < PlayerCount; ++slot) {
    const std::int32_t team = slot % 2 + 1;
    const EntityRef player = f.Create();
    f.Add<Player>(player);
    f.Add<PlayerLink>(player, PlayerLink{PlayerRef::FromSlot(slot)});
    f.Add<Team>(player, Team{team});
    f.Add<ScoreComponent>(player);

    // Two lines 18 apart across the middle of the map, facing each other, standing on the ground.
    const FP x = FP::FromInt(50 + (slot / 2) * 5);
    const FP z = FP::FromInt(team == 1 ? 63 : 81);
    Physics::Hit3D ground{};
    Physics::Raycast(f, FPVector3{x, FP::FromInt(100), z}, FPVector3::Down, FP::FromInt(200),
                     Physics::LayerBit(8), QueryOptions::HitStatics, ground);
    const EntityRef soldier = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1101});
    f.Set<Transform3D>(soldier, Transform3D{FPVector3{x, ground.Point.Y, z},
                                            FPQuaternion::FromYaw(FP::FromInt(team == 1 ? 0 : 180))});
    f.Set<Physics::PhysicsCollider3D>(
        soldier, Physics::PhysicsCollider3D::Create(
                     Shape3D::CreateCapsule(FP::FromRaw(22938), FP::Half,
                                            FPVector3{FP::Zero, FP::FromRaw(55706), FP::Zero}),
                     1));
    f.Set<Owner>(soldier, Owner{player, player});
    f.Set<Team>(soldier, Team{team});
    f.Get<Player>(player).ControlledCharacter = soldier;
    AimIds[static_cast<std::size_t>(slot)] = f.Get<AimTarget>(soldier).Id;

    Loadout loadout{};
    for (int k = 0; k < 2; ++k) {
      const EntityRef item =
          CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{kLoadouts[slot / 2 % 4][k]});
      DescendOwnership(f, item, soldier);
      f.Add<LoadoutItem>(item);
      f.Set<Team>(item, Team{team});
      (k == 0 ? loadout.WeaponEntity : loadout.UtilityEntity) = item;
    }
    f.Set<Loadout>(soldier, loadout);
  }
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
