#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Moves every character and runs its state machine.
class CharacterSystem : public Simkit::SystemPerFrame,
                        public ISignalChangeSeat,
                        public ISignalEnterVehicle,
                        public ISignalEntityDied,
                        public ISignalExitVehicle,
                        public ISignalForceCharacterState,
                        public ISignalResetMap,
                        public ISignalReviveCharacter,
                        public Simkit::ISignalOnComponentAdded<Character>,
                        public Simkit::ISignalOnComponentRemoved<Character> {
 public:
  CharacterSystem() : Simkit::SystemPerFrame("CharacterSystem") {}
  void Update(Frame& frame) override;
  void ChangeSeat(Frame& frame, EntityRef currentEntity, EntityRef targetEntity,
                  EntityRef characterEntity) override;
  void EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  void ForceCharacterState(Frame& frame, EntityRef characterEntity, CharacterState state) override;
  void ResetMap(Frame& frame) override;
  void ReviveCharacter(Frame& frame, EntityRef revivingPlayer, EntityRef source,
                       EntityRef targetCharacterEntity, FP hpPercent) override;
  void OnAdded(Frame& frame, EntityRef entity, Character* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Character* component) override;
};

}  // namespace ZibbleRaiders::Simulation
