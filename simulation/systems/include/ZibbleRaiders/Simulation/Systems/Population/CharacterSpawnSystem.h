#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// What a spawn point's score is computed from.
struct SpawnpointScoreParameters {
  std::int32_t TeamId = 0;
  EntityRef SpawnpointEntity{};
  const CharacterSpawnpoint* Spawnpoint = nullptr;
};

// Spawns a player's character with the class, weapon, utility and cosmetics it asked for, at the
// best character spawn point of its team.
class CharacterSpawnSystem : public Simkit::SystemSignalsOnly, public ISignalSpawnCharacter {
 public:
  using ScoreFunction = FP (*)(Frame& frame, const SpawnpointScoreParameters& parameters);

  CharacterSpawnSystem() : Simkit::SystemSignalsOnly("CharacterSpawnSystem") {}
  // Verified frames only: spawn requests are executed there.
  void SpawnCharacter(Frame& frame, EntityRef playerEntity, AssetRef<ClassConfig> classConfig,
                      AssetRef<EntityPrototype> weapon, AssetRef<EntityPrototype> utility,
                      const ItemIdText& hatItemId, const ItemIdText& shoulderPadsItemId,
                      const ItemIdText& outfitItemId) override;

  // The enabled point of the team (or neutral) with the highest score; among equal scores the
  // last one visited.
  static bool FindSpawnPoint(Frame& frame, std::int32_t teamId, ScoreFunction calculateScore,
                             EntityRef& spawnpointEntity);
  // Friends nearby attract, friends on the point repel a little, enemies repel.
  static FP SpawnpointScore_CharacterProximity(Frame& frame, const SpawnpointScoreParameters& parameters);
  // Sum of max(0, 1 - distance / maxDistance) over the characters, not downed, of the masked teams.
  static FP CalculateCharacterProximity(Frame& frame, FPVector3 position, std::uint32_t teamMask,
                                        FP maxDistance);
  static std::uint32_t GetTeamMask(std::int32_t team);
  static std::uint32_t GetEnemyMask(std::int32_t team);
};

}  // namespace ZibbleRaiders::Simulation
