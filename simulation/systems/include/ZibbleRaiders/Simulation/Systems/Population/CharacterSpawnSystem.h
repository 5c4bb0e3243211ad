#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Spawns a player's character with the class, weapon, utility and cosmetics it asked for.
class CharacterSpawnSystem : public Simkit::SystemSignalsOnly, public ISignalSpawnCharacter {
 public:
  CharacterSpawnSystem() : Simkit::SystemSignalsOnly("CharacterSpawnSystem") {}
  void SpawnCharacter(Frame& frame, EntityRef playerEntity, AssetRef<ClassConfig> classConfig,
                      AssetRef<EntityPrototype> weapon, AssetRef<EntityPrototype> utility,
                      const ItemIdText& hatItemId, const ItemIdText& shoulderPadsItemId,
                      const ItemIdText& outfitItemId) override;
};

}  // namespace ZibbleRaiders::Simulation
