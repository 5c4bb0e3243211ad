/*
 * Puts a player's character into the world at the best-scoring spawn point. SpawnCharacter first
 * checks its conditions, then has FindSpawnPoint filter the enabled points by team and rate them
 * with the score function it is given. The character is then created, linked to its player and
 * given its class, loadout, cosmetics and pose, and the spawn event goes out last. Adding the
 * Loadout component is what leads LoadoutSystem to create the weapon and utility entities.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/CharacterSpawnSystem.h>

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

namespace {

bool TryGetSpawnPositionAndRotation(Frame& frame, std::int32_t team, FPVector3& position,
                                    FPQuaternion& rotation) {
  EntityRef point{};
  if (!CharacterSpawnSystem::FindSpawnPoint(frame, team,
                                            &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, point))
    return false;
  // The chosen point is stamped here, so this helper changes the frame and is meant for a real
  // spawn, not for a trial query.
  frame.Get<CharacterSpawnpoint>(point).LastSpawnedFrame = frame.Number();
  const Transform3D transform = GetComponentOrDefault<Transform3D>(frame, point);
  position = transform.Position;
  // Keeps just the yaw, so a tilted spawn point still yields an upright character.
  rotation = FPQuaternion::FromYaw(transform.Rotation.Yaw());
  return true;
}

template <typename T>
void AddCosmetic(Frame& frame, EntityRef character, const ItemIdText& itemId) {
  if (!itemId.IsEmpty()) frame.Set<T>(character, T{itemId});
}

}  // namespace

void CharacterSpawnSystem::SpawnCharacter(Frame& frame, EntityRef playerEntity,
                                          AssetRef<ClassConfig> classConfig, AssetRef<EntityPrototype> weapon,
                                          AssetRef<EntityPrototype> utility, const ItemIdText& hatItemId,
                                          const ItemIdText& shoulderPadsItemId,
                                          const ItemIdText& outfitItemId) {
  // Predicted frames can be rolled back and simulated again, so creating a character is tied to
  // verified ones.
  if (!frame.IsVerified())
    throw Simkit::InvalidOperationError("SpawnCharacter cannot be called on predicted frames");
  std::int32_t team = 0;
  const AssetRef<EntityPrototype> prototype = GetSimulationConfig(frame).CharacterPrototype;
  // These lookups and the point search come before the first creation, so a call that gives up
  // leaves no half-built character behind.
  if (!TryGetTeamId(frame, playerEntity, team) || frame.FindAsset(prototype) == nullptr) return;
  FPVector3 position{};
  FPQuaternion rotation = FPQuaternion::Identity;
  if (!TryGetSpawnPositionAndRotation(frame, team, position, rotation)) return;

  const EntityRef character = CreateWithSourcePrototype(frame, prototype);
  SetSpawnTimestamp(frame, character);
  frame.Get<Player>(playerEntity).ControlledCharacter = character;
  // Ownership has to be in place before the loadout is added, because LoadoutSystem passes it on
  // from this character to the items.
  DescendOwnership(frame, character, playerEntity, playerEntity);
  if (team != 0) frame.Set<Team>(character, Team{team});
  frame.Get<Character>(character).ClassConfig = classConfig;
  Loadout loadout{};
  loadout.WeaponEntityPrototype = weapon;
  loadout.UtilityEntityPrototype = utility;
  frame.Add<Loadout>(character, loadout);
  AddCosmetic<Hat>(frame, character, hatItemId);
  AddCosmetic<ShoulderPads>(frame, character, shoulderPadsItemId);
  AddCosmetic<Outfit>(frame, character, outfitItemId);

  // Fetched after the last component was added, since adding components can move stored ones and
  // leave an earlier reference stale.
  Transform3D& transform = frame.Get<Transform3D>(character);
  transform.Position = position;
  transform.Rotation = rotation;
  frame.Events().Raise<EventCharacterSpawned>(character, position, rotation.Yaw());
}

bool CharacterSpawnSystem::FindSpawnPoint(Frame& frame, std::int32_t teamId, ScoreFunction calculateScore,
                                          EntityRef& spawnpointEntity) {
  spawnpointEntity = EntityRef::None;
  FP best = FP::MinValue;
  bool found = false;
  for (auto [entity, point, enabled] : frame.Filter<CharacterSpawnpoint, Enabled>()) {
    const std::int32_t pointTeam = GetTeamId(frame, entity);
    if (pointTeam != 0 && pointTeam != teamId) continue;
    const FP score = calculateScore(frame, SpawnpointScoreParameters{pointTeam, entity, point});
    // With >= the later of two equal points wins, and even a score of FP::MinValue counts as
    // found.
    if (score >= best) {
      best = score;
      spawnpointEntity = entity;
      found = true;
    }
  }
  return found;
}

FP CharacterSpawnSystem::SpawnpointScore_CharacterProximity(Frame& frame,
                                                            const SpawnpointScoreParameters& parameters) {
  const FPVector3 p = GetComponentOrDefault<Transform3D>(frame, parameters.SpawnpointEntity).Position;
  const std::uint32_t friends = GetTeamMask(parameters.TeamId);
  const std::uint32_t enemies = GetEnemyMask(parameters.TeamId);
  // Friends attract except at very close range, and enemies repel more strongly within 30. A
  // friend at distance 10 gives 2 * 0.9 - 0 = 1.8, but one at distance 0 gives 2 - 1 = 1. An enemy
  // at distance 15 gives -0.85 - 3 * 0.5 = -2.35.
  return CalculateCharacterProximity(frame, p, friends, FP::FromInt(100)) * 2 -
         CalculateCharacterProximity(frame, p, friends, FP::FromInt(5)) -
         CalculateCharacterProximity(frame, p, enemies, FP::FromInt(100)) -
         CalculateCharacterProximity(frame, p, enemies, FP::FromInt(30)) * 3;
}

// Adds a linear falloff per matching character that is not downed. With maxDistance 100,
// characters at distances 25 and 150 add 0.75 and 0.
FP CharacterSpawnSystem::CalculateCharacterProximity(Frame& frame, FPVector3 position, std::uint32_t teamMask,
                                                     FP maxDistance) {
  FP sum{};
  for (auto [entity, character, transform] : frame.Filter<Character, Transform3D>()) {
    if (character->State == CharacterState::Downed) continue;
    const std::int32_t team = GetTeamId(frame, entity);
    // The range test must come before the shift, because shifting a 32-bit value by a negative
    // count or by 32 and more is undefined.
    if (team < 0 || team > 31 || ((teamMask >> team) & 1u) == 0) continue;
    sum += FPMath::Max(FP::Zero, FP::One - FPVector3::Distance(position, transform->Position) / maxDistance);
  }
  return sum;
}

std::uint32_t CharacterSpawnSystem::GetTeamMask(std::int32_t team) {
  return team >= 0 && team < 32 ? 1u << team : 0u;
}

// Bit 0 is dropped along with the team's own bit: team 2 gives ~(1 | 4), which leaves teams 1 and
// 3 to 31.
std::uint32_t CharacterSpawnSystem::GetEnemyMask(std::int32_t team) { return ~(1u | GetTeamMask(team)); }

}  // namespace ZibbleRaiders::Simulation
