#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>

namespace ZibbleRaiders::Simulation {

void CharacterSystem::Update(Frame& /*frame*/) {}

void CharacterSystem::ChangeSeat(Frame& /*frame*/, EntityRef /*currentEntity*/, EntityRef /*targetEntity*/,
                                 EntityRef /*characterEntity*/) {}

void CharacterSystem::EnterVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/,
                                   EntityRef /*characterEntity*/) {}

void CharacterSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void CharacterSystem::ExitVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/,
                                  EntityRef /*characterEntity*/) {}

void CharacterSystem::ForceCharacterState(Frame& /*frame*/, EntityRef /*characterEntity*/,
                                          CharacterState /*state*/) {}

void CharacterSystem::ResetMap(Frame& /*frame*/) {}

void CharacterSystem::ReviveCharacter(Frame& /*frame*/, EntityRef /*revivingPlayer*/, EntityRef /*source*/,
                                      EntityRef /*targetCharacterEntity*/, FP /*hpPercent*/) {}

void CharacterSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) {}

void CharacterSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
