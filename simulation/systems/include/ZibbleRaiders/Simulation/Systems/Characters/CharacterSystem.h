#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class ICharacterStateBehaviour;

// A character as its states see it: an entity with a transform, a body, a collider and Character.
struct CharacterFilter {
  EntityRef Entity{};
  Transform3D* Transform = nullptr;
  Simkit::Physics::PhysicsBody3D* Body = nullptr;
  Simkit::Physics::PhysicsCollider3D* Collider = nullptr;
  Simulation::Character* Character = nullptr;
};

// Moves every character and runs its state machine: probes the ground, then lets each state's
// Update name the state of the next frame.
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
  // Idle, Run, Jump, Dive, Ragdoll, GrabMapItem, GrabCharacter and Kick probe the ground.
  static constexpr std::int32_t GroundCheckStates = 735;

  CharacterSystem() : Simkit::SystemPerFrame("CharacterSystem") {}
  void Update(Frame& frame) override;
  void ChangeSeat(Frame& frame, EntityRef currentEntity, EntityRef targetEntity,
                  EntityRef characterEntity) override;
  void EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  // The killed character leaves its vehicle and goes down; the killer is credited.
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  // Ignored while Downed, and while Ragdoll for anything but Dive.
  void ForceCharacterState(Frame& frame, EntityRef characterEntity, CharacterState state) override;
  void ResetMap(Frame& frame) override;
  void ReviveCharacter(Frame& frame, EntityRef revivingPlayer, EntityRef source,
                       EntityRef targetCharacterEntity, FP hpPercent) override;
  void OnAdded(Frame& frame, EntityRef entity, Character* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Character* component) override;

  // The character's four components; false when one is missing.
  static bool TryGetFilter(Frame& frame, EntityRef entity, CharacterFilter& filter);
  // Leaves the current behaviour (when given) and enters the requested state, following the
  // states an Enter names instead; raises the state-change event once.
  static void ChangeState(Frame& frame, const CharacterFilter& filter, const Input& input,
                          ICharacterStateBehaviour* current, CharacterState requested);
  // Within this frame, from whatever state the character is in.
  static void ForceEnterState(Frame& frame, EntityRef entity, CharacterState state);
};

}  // namespace ZibbleRaiders::Simulation
