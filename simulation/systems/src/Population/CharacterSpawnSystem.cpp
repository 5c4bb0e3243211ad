#include <ZibbleRaiders/Simulation/Systems/Population/CharacterSpawnSystem.h>

namespace ZibbleRaiders::Simulation {

void CharacterSpawnSystem::SpawnCharacter(Frame& /*frame*/, EntityRef /*playerEntity*/,
                                          AssetRef<ClassConfig> /*classConfig*/,
                                          AssetRef<EntityPrototype> /*weapon*/,
                                          AssetRef<EntityPrototype> /*utility*/,
                                          const ItemIdText& /*hatItemId*/,
                                          const ItemIdText& /*shoulderPadsItemId*/,
                                          const ItemIdText& /*outfitItemId*/) {}

}  // namespace ZibbleRaiders::Simulation
