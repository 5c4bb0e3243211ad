// Checks that span the whole content, run once every file and map is in the database and before
// the match starts, so that nothing authored can fail inside a tick: the references of every
// asset (of the right kind, present where required), then what the match reaches from its map and
// settings.
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include <set>
#include <string>

#include <simkit/Assets.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/KitPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

namespace {

[[noreturn]] void Fail(const Simkit::AssetObject& asset, const std::string& member, const std::string& what) {
  throw Simkit::FormatError("Asset \"" + asset.Path + "\": Member \"" + member + "\": " + what);
}

template <typename T>
void RequireAsset(const Simkit::AssetDB& db, const Simkit::AssetObject& owner, const char* member,
                  std::uint64_t id, const char* kind) {
  if (db.Find<T>(id) != nullptr) return;
  std::string what = std::to_string(id);
  what.append(" is no ");
  what.append(db.Find(id) == nullptr ? "asset" : kind);
  Fail(owner, member, what);
}

// An optional reference: 0 switches its use off.
template <typename T>
void OptionalAsset(const Simkit::AssetDB& db, const Simkit::AssetObject& owner, const char* member,
                   std::uint64_t id, const char* kind) {
  if (id != 0) RequireAsset<T>(db, owner, member, id, kind);
}

// What the configurations name in other files.
void CheckConfigReferences(const Simkit::AssetDB& db, const Simkit::AssetObject& asset) {
  if (const auto* a = dynamic_cast<const CharacterConfig*>(&asset)) {
    RequireAsset<GrabTargetConfig>(db, *a, "DownedGrabConfig", a->DownedGrabConfig.Id, "GrabTargetConfig");
    OptionalAsset<PhysicsMaterialAsset>(db, *a, "NormalMaterial", a->NormalMaterial.Id, "PhysicsMaterial");
    OptionalAsset<PhysicsMaterialAsset>(db, *a, "DiveMaterial", a->DiveMaterial.Id, "PhysicsMaterial");
    OptionalAsset<PhysicsMaterialAsset>(db, *a, "RagdollMaterial", a->RagdollMaterial.Id, "PhysicsMaterial");
  }
  if (const auto* a = dynamic_cast<const ClassConfig*>(&asset)) {
    OptionalAsset<EntityPrototype>(db, *a, "DefaultWeapon", a->DefaultWeapon.Id, "entity prototype");
    OptionalAsset<EntityPrototype>(db, *a, "DefaultUtility", a->DefaultUtility.Id, "entity prototype");
  }
  if (const auto* a = dynamic_cast<const SimulationConfig*>(&asset)) {
    OptionalAsset<EntityPrototype>(db, *a, "CharacterPrototype", a->CharacterPrototype.Id,
                                   "entity prototype");
    const auto* soldier = db.Find<EntityPrototype>(a->CharacterPrototype.Id);
    if (soldier != nullptr && soldier->FindComponentPrototype<CharacterPrototype>() == nullptr)
      Fail(*a, "CharacterPrototype", "\"" + soldier->Path + "\" makes no character");
  }
}

// What the match reaches from its settings and map: every entity prototype the map places, what
// spawn points spawn and what parents carry.
class MatchContent {
 public:
  MatchContent(const Simkit::AssetDB& db, const ZRMap* map) : m_db(db), m_map(map) {}

  void Check(const SimulationConfig& settings, const RuntimeConfig& runtime) {
    m_bots = runtime.BotMatchConfig.IsValid();
    if (settings.DefaultScoreConfig.IsValid())
      RequireAsset<ScoreConfig>(m_db, settings, "DefaultScoreConfig", settings.DefaultScoreConfig.Id,
                                "ScoreConfig");
    // What players fight with: the soldier, the classes' default items, the mapped weapons and
    // utilities, the forced loadout.
    VisitId(settings.CharacterPrototype.Id);
    if (const auto* mapping = m_db.Find<ItemIdMapping>(settings.ItemIdMapping.Id)) {
      for (const auto& entry : mapping->Classes.Mappings)
        if (const auto* classConfig = m_db.Find<ClassConfig>(entry.AssetRef.Id)) {
          VisitId(classConfig->DefaultWeapon.Id);
          VisitId(classConfig->DefaultUtility.Id);
        }
      for (const auto* list : {&mapping->Weapons, &mapping->Utilities})
        for (const auto& entry : list->Mappings)
          if (const auto* weapon = m_db.Find<WeaponConfig>(entry.AssetRef.Id))
            VisitId(weapon->WeaponPrototype.Id);
    }
    VisitId(runtime.ForcedWeapon.Id);
    VisitId(runtime.ForcedUtility.Id);
    if (m_map == nullptr) return;
    for (const MapEntity& entry : m_map->Entities)
      if (const auto* prototype = m_db.Find<EntityPrototype>(entry.Asset.Id)) {
        CheckSpawnerTeam(*prototype);
        Visit(*prototype);
      }
    if (const auto* mode = m_db.Find<EntityPrototype>(m_map->GameModePrototype.Id)) CheckMode(*mode);
  }

 private:
  void VisitId(std::uint64_t id) {
    if (const auto* prototype = m_db.Find<EntityPrototype>(id)) Visit(*prototype);
  }

  void Visit(const EntityPrototype& prototype) {
    if (!m_seen.insert(prototype.Id).second) return;
    VisitCombat(prototype);
    if (m_bots) CheckBotItems(prototype);
    if (const auto* vehicle = prototype.FindComponentPrototype<VehiclePrototype>())
      CheckVehicle(prototype, *vehicle);
    if (prototype.FindComponentPrototype<CapturePointPrototype>() != nullptr) CheckCapturePoint(prototype);
    if (const auto* spawnpoint = prototype.FindComponentPrototype<SpawnpointPrototype>())
      if (const auto* spawned = m_db.Find<EntityPrototype>(spawnpoint->Prototype.Id)) {
        CheckSpawnerTeam(*spawned);
        Visit(*spawned);
      }
    if (const auto* parent = prototype.FindComponentPrototype<ParentPrototype>())
      for (const ChildEntityDefPrototype& child : parent->ChildEntityDefs)
        if (const auto* seat = m_db.Find<EntityPrototype>(child.EntityPrototype.Id)) {
          CheckSpawnerTeam(*seat);
          Visit(*seat);
        }
  }

  // What a spawner makes takes the spawner's team, and a spawn without one is dropped, so a
  // spawner the map, a spawn point or a parent makes (not a spawn, which always has a team) must
  // carry one.
  void CheckSpawnerTeam(const EntityPrototype& prototype) {
    if (prototype.FindComponentPrototype<TeamPrototype>() != nullptr) return;
    if (prototype.FindComponentPrototype<SpawnIntervalPrototype>() != nullptr ||
        prototype.FindComponentPrototype<SpawnWithConditionPrototype>() != nullptr)
      Fail(prototype, "Components", "a spawner needs a team for what it spawns (TeamPrototype)");
  }

  // What weapons shoot and spawn, what projectiles leave behind, what sites build, what loadouts
  // carry.
  void VisitCombat(const EntityPrototype& prototype) {
    if (const auto* shoot = prototype.FindComponentPrototype<WeaponShootProjectilePrototype>())
      VisitId(shoot->ProjectilePrototype.Id);
    if (const auto* spawn = prototype.FindComponentPrototype<WeaponSpawnEntityPrototype>())
      VisitId(spawn->SpawnPrototype.Id);
    if (const auto* projectile = prototype.FindComponentPrototype<ProjectilePrototype>()) {
      VisitId(projectile->ExplosionPrototype.Id);
      VisitId(projectile->OnHitPrototype.Id);
      VisitId(projectile->DeployablePrototype.Id);
    }
    if (const auto* buildable = prototype.FindComponentPrototype<BuildablePrototype>())
      VisitId(buildable->Prototype.Id);
    if (const auto* loadout = prototype.FindComponentPrototype<LoadoutPrototype>()) {
      VisitId(loadout->WeaponEntityPrototype.Id);
      VisitId(loadout->UtilityEntityPrototype.Id);
    }
  }

  // Bots aim every weapon they may come to hold, and use a loadout's utility within its range.
  void CheckBotItems(const EntityPrototype& prototype) {
    if (prototype.FindComponentPrototype<WeaponPrototype>() != nullptr) CheckBotItem(prototype, false);
    if (const auto* loadout = prototype.FindComponentPrototype<LoadoutPrototype>())
      if (const auto* utility = m_db.Find<EntityPrototype>(loadout->UtilityEntityPrototype.Id))
        CheckBotItem(*utility, true);
  }

  // A vehicle runs on its pose, collider, body, team and a config of a vehicle type that has its
  // starting state.
  void CheckVehicle(const EntityPrototype& prototype, const VehiclePrototype& vehicle) {
    RequireAsset<VehicleConfig>(m_db, prototype, "VehicleConfig", vehicle.VehicleConfig.Id, "VehicleConfig");
    if (m_db.Find<TurretConfig>(vehicle.VehicleConfig.Id) != nullptr && vehicle.State == VehicleState::Move)
      Fail(prototype, "State", "a turret has no Move state");
    if (prototype.FindComponentPrototype<Transform3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<PhysicsCollider3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<PhysicsBody3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<TeamPrototype>() == nullptr)
      Fail(prototype, "Components", "a vehicle needs a pose, a collider, a body and a team");
  }

  // Who stands on a point is measured from its pose; its team defends it.
  void CheckCapturePoint(const EntityPrototype& prototype) {
    if (prototype.FindComponentPrototype<Transform3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<TeamPrototype>() == nullptr)
      Fail(prototype, "Components", "a capture point needs a pose and a team");
  }

  // A map entity index that must name a capture point.
  void CheckPointIndex(const EntityPrototype& mode, const char* member, std::int32_t index) {
    const ZRMap& map = *m_map;
    const EntityPrototype* point =
        index >= 0 && static_cast<std::size_t>(index) < map.Entities.size()
            ? m_db.Find<EntityPrototype>(map.Entities[static_cast<std::size_t>(index)].Asset.Id)
            : nullptr;
    if (point == nullptr || point->FindComponentPrototype<CapturePointPrototype>() == nullptr)
      Fail(mode, member,
           std::to_string(index) + " is no capture point of the map \"" + map.Path + "\" (" +
               std::to_string(map.Entities.size()) + " entities)");
  }

  void CheckMode(const EntityPrototype& mode) {
    const auto* component = mode.FindComponentPrototype<GameModeComponentPrototype>();
    if (component != nullptr) {
      RequireAsset<GameModeConfig>(m_db, mode, "GameModeConfig", component->GameModeConfig.Id,
                                   "GameModeConfig");
      const GameModeConfig& config = *m_db.Find<GameModeConfig>(component->GameModeConfig.Id);
      if (config.GameMode == GameMode::AttackAndDefend &&
          mode.FindComponentPrototype<AttackAndDefendPrototype>() == nullptr)
        Fail(mode, "Components", "attack and defend needs its capture points (AttackAndDefendPrototype)");
    }
    if (const auto* scores = mode.FindComponentPrototype<ScoreConfigurationPrototype>()) {
      RequireAsset<ScoreConfig>(m_db, mode, "PlayerScoreConfig", scores->PlayerScoreConfig.Id, "ScoreConfig");
      RequireAsset<ScoreConfig>(m_db, mode, "TeamScoreConfig", scores->TeamScoreConfig.Id, "ScoreConfig");
    }
    if (const auto* attackAndDefend = mode.FindComponentPrototype<AttackAndDefendPrototype>())
      for (const std::int32_t index : attackAndDefend->CapturePointEntities)
        CheckPointIndex(mode, "CapturePointEntities", index);
    // The tutorial's match opens its point, so it must name one.
    if (const auto* tutorial = mode.FindComponentPrototype<TutorialPrototype>())
      CheckPointIndex(mode, "CapturePoint", tutorial->CapturePoint);
  }

  const Simkit::AssetDB& m_db;
  // None for a match on a bare floor.
  const ZRMap* m_map;
  std::set<std::uint64_t> m_seen;
  bool m_bots = false;
};

}  // namespace

void CheckPrototypeReferences(const Simkit::AssetDB& db, const EntityPrototype& prototype) {
  try {
    for (const auto& component : prototype.Components)
      if (const auto* checks = dynamic_cast<const IPrototypeChecks*>(component.get()))
        checks->CheckReferences(db, prototype);
  } catch (const Simkit::FormatError& e) {
    throw Simkit::FormatError("Asset \"" + prototype.Path + "\": " + e.what());
  }
}

void ValidateMatchContent(const Simkit::AssetDB& db, const RuntimeConfig& runtime) {
  db.ForEach([&](const Simkit::AssetObject& asset) {
    CheckConfigReferences(db, asset);
    if (const auto* prototype = dynamic_cast<const EntityPrototype*>(&asset))
      CheckPrototypeReferences(db, *prototype);
  });
  const auto* settings = db.Find<SimulationConfig>(runtime.SimulationConfig.Id);
  if (settings == nullptr)
    throw Simkit::FormatError("The match's simulation settings " +
                              std::to_string(runtime.SimulationConfig.Id) + " are no SimulationConfig");
  // A match on a bare floor (tests, tools) names no map; one that names a map must find it.
  const ZRMap* map = nullptr;
  if (runtime.Map.IsValid()) {
    map = db.Find<ZRMap>(runtime.Map.Id);
    if (map == nullptr)
      throw Simkit::FormatError("The match's map " + std::to_string(runtime.Map.Id) + " is no map");
  }
  MatchContent(db, map).Check(*settings, runtime);
  ValidateBotContent(db, runtime);
}

}  // namespace ZibbleRaiders::Simulation
