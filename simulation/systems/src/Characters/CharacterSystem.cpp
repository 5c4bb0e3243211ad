/*
 * Runs the character state machine and handles the signals that push characters into states. Each
 * update tests the ground, applies the NextState stored by the previous update, then asks the
 * current state's behaviour for the next one, so an ordinary transition waits one frame. Deaths,
 * revives, vehicle seats and other forced changes do not wait: they go through ForceEnterState,
 * which swaps the state at once. Both routes end in ChangeState, the one place here that writes
 * State, so Enter, Exit and the change event stay in step.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterStateMachine/CharacterStates.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

namespace {

const IStateBehaviourService& Behaviours() { return CharacterStateBehaviourService::Instance(); }

}  // namespace

// Stops at the first component that is missing, so after false the filter may be only partly
// filled and its pointers must not be used.
bool CharacterSystem::TryGetFilter(Frame& frame, EntityRef entity, CharacterFilter& filter) {
  filter.Entity = entity;
  return frame.TryGetPointer(entity, filter.Transform) && frame.TryGetPointer(entity, filter.Body) &&
         frame.TryGetPointer(entity, filter.Collider) && frame.TryGetPointer(entity, filter.Character);
}

void CharacterSystem::Update(Frame& frame) {
  // The ground checks add, remove and destroy nothing: a block of 64 at a time.
  frame.Filter<Transform3D, PhysicsBody3D, PhysicsCollider3D, Character>().ForEachInBlocks(
      [&](EntityRef e, Transform3D& t, PhysicsBody3D& b, PhysicsCollider3D& collider, Character& character) {
        // The state's value is tested as bits against a mask, so a state outside GroundCheckStates
        // costs no ground check.
        if ((static_cast<std::int32_t>(character.State) & GroundCheckStates) == 0) return;
        const CharacterConfig* config = frame.FindAsset(character.CharacterConfig);
        if (config != nullptr)
          CharacterHelper::CheckGround(frame, CharacterFilter{e, &t, &b, &collider, &character}, *config);
      });
  // This pass steps through characters one at a time instead of in blocks, because a state's
  // Enter, Exit or Update may remove entities.
  auto filter = frame.Filter<Transform3D, PhysicsBody3D, PhysicsCollider3D, Character>();
  CharacterFilter c;
  while (filter.Next(c.Entity, c.Transform, c.Body, c.Collider, c.Character)) {
    const Input input = InputHelper::GetOwnerInput(frame, c.Entity);
    ICharacterStateBehaviour* behaviour = &Behaviours().GetBehaviour(c.Character->State);
    // Applies the request left by the last update. Enter may redirect to a state other than the
    // requested one, so the behaviour is looked up again from State afterwards.
    if (c.Character->NextState != c.Character->State) {
      ChangeState(frame, c, input, behaviour, c.Character->NextState);
      behaviour = &Behaviours().GetBehaviour(c.Character->State);
    }
    // A state may have removed the character (a downed one runs out of time).
    if (!frame.Exists(c.Entity) || frame.IsDestroyPending(c.Entity)) continue;
    // The answer is only stored here; the switch itself happens at the start of this character's
    // next update, unless a forced change overwrites NextState first.
    c.Character->NextState = behaviour->Update(frame, c, input);
  }
}

// Follows redirects until a state accepts: Enter returns the state it wants, and a different
// answer makes the just entered state exit and the returned one enter. If Jump is requested and
// its Enter returns Idle, the calls are Jump Enter, Jump Exit, Idle Enter, and the result is Idle.
// States must therefore not redirect to each other in a circle, or the loop would not end. A null
// current skips the first Exit.
void CharacterSystem::ChangeState(Frame& frame, const CharacterFilter& c, const Input& input,
                                  ICharacterStateBehaviour* current, CharacterState requested) {
  const CharacterState from = c.Character->State;
  if (current != nullptr) current->Exit(frame, c, input);
  ICharacterStateBehaviour* behaviour = &Behaviours().GetBehaviour(requested);
  // This method writes State only after the redirects settle, so Enter and Exit run while it still
  // holds the old value.
  CharacterState result = behaviour->Enter(frame, c, input);
  c.Character->EnteredStateFrameNumber = frame.Number();
  while (result != requested) {
    requested = result;
    behaviour->Exit(frame, c, input);
    behaviour = &Behaviours().GetBehaviour(result);
    result = behaviour->Enter(frame, c, input);
  }
  // One event covers the whole chain, from the old state to the final one; states passed through
  // by redirects are not reported.
  frame.Events().Raise<EventChangeCharacterState>(c.Entity, from, result);
  c.Character->State = result;
  // Matching NextState to State drops any older pending request, which Update would otherwise
  // apply on top of this change.
  c.Character->NextState = result;
}

// Changes state immediately, without comparing old and new: forcing the state a character is
// already in runs its Exit and Enter again. The entity must have all four filter components, or
// this throws.
void CharacterSystem::ForceEnterState(Frame& frame, EntityRef entity, CharacterState state) {
  const Input input = InputHelper::GetOwnerInput(frame, entity);
  CharacterFilter c;
  if (!TryGetFilter(frame, entity, c))
    throw Simkit::InvalidOperationError("Character doesn't have all required components");
  ChangeState(frame, c, input, &Behaviours().GetBehaviour(c.Character->State), state);
}

void CharacterSystem::ForceCharacterState(Frame& frame, EntityRef characterEntity, CharacterState state) {
  const Character* character = frame.Find<Character>(characterEntity);
  // A downed character ignores forced states; ReviveCharacter is the way out here, and it calls
  // ForceEnterState directly.
  if (character == nullptr || character->State == CharacterState::Downed) return;
  // A ragdoll can be interrupted only by Dive. Another Ragdoll request is dropped too, so it does
  // not restart the state.
  if (character->State == CharacterState::Ragdoll && state != CharacterState::Dive) return;
  ForceEnterState(frame, characterEntity, state);
}

void CharacterSystem::ReviveCharacter(Frame& frame, EntityRef revivingPlayer, EntityRef source,
                                      EntityRef targetCharacterEntity, FP hpPercent) {
  const Character* character = frame.Find<Character>(targetCharacterEntity);
  if (character == nullptr || character->State != CharacterState::Downed) return;
  std::int32_t amount = 0;
  if (Health* health = frame.Find<Health>(targetCharacterEntity)) {
    health->LastDamagedFrame = frame.Number();
    // Dividing the raw value by 100 turns the percentage into a fraction: 50 percent of a
    // MaxAmount of 200 gives 0.5 * 200 = 100. A target without Health keeps amount 0 but still
    // leaves Downed.
    amount = (FP::FromRaw(hpPercent.RawValue / 100) * health->MaxAmount).AsInt();
  }
  frame.Signal(&ISignalAddHealth::AddHealth, targetCharacterEntity, source, amount);
  ScoreSystem::AddPlayerScore(frame, revivingPlayer, ScoreType::Revive, 1);
  ForceEnterState(frame, targetCharacterEntity, CharacterState::Idle);
}

void CharacterSystem::EntityDied(Frame& frame, DamageInfo& damageInfo) {
  const EntityRef entity = damageInfo.TargetEntity;
  const Character* character = frame.Find<Character>(entity);
  // A character that is already downed cannot be killed again, so no second score or event
  // follows.
  if (character == nullptr || character->State == CharacterState::Downed) return;
  // The seat must be left before Downed is entered: ExitVehicle forces Run or Idle and would
  // otherwise replace Downed.
  if (character->State == CharacterState::InVehicle)
    frame.Signal(&ISignalExitVehicle::ExitVehicle, character->PilotedVehicle, entity);
  // The other handlers get the damage as it was raised.
  DamageInfo killed = damageInfo;
  killed.SourcePlayer = ScoreSystem::ResolveKillScore(frame, damageInfo);
  // The team is read after SourcePlayer has been replaced, so it belongs to the player credited
  // with the kill.
  killed.SourceTeamId = GetTeamId(frame, killed.SourcePlayer);
  ForceEnterState(frame, entity, CharacterState::Downed);
  frame.Events().Raise<EventCharacterKilled>(killed);
}

namespace {

// Links character and vehicle both ways needed here: PilotedVehicle and the parent. The caller
// must have checked that the character has a Character component. Without a config the seat is the
// vehicle's origin.
void SeatInVehicle(Frame& frame, EntityRef vehicle, EntityRef character) {
  Vehicle* seat = frame.Find<Vehicle>(vehicle);
  const VehicleConfig* config = seat != nullptr ? frame.FindAsset(seat->VehicleConfig) : nullptr;
  frame.Get<Character>(character).PilotedVehicle = vehicle;
  Child* child = EntityParentingSystem::ParentEntity(frame, character, vehicle, false);
  child->LocalTransform.Position = config != nullptr ? config->SeatPosition : FPVector3::Zero;
  Transform3D* parent = frame.Find<Transform3D>(vehicle);
  Transform3D* own = frame.Find<Transform3D>(character);
  if (parent != nullptr && own != nullptr) child->ApplyParentTransform(frame, *parent, *own);
}

}  // namespace

void CharacterSystem::EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) {
  if (!frame.Has<Character>(characterEntity) || !frame.Has<Vehicle>(vehicleEntity)) return;
  SeatInVehicle(frame, vehicleEntity, characterEntity);
  // Entered after seating, so the state's Enter already finds PilotedVehicle and the parent set.
  ForceEnterState(frame, characterEntity, CharacterState::InVehicle);
}

void CharacterSystem::ChangeSeat(Frame& frame, EntityRef /*currentEntity*/, EntityRef targetEntity,
                                 EntityRef characterEntity) {
  if (!frame.Has<Character>(characterEntity) || !frame.Has<Vehicle>(targetEntity)) return;
  // Only the seat changes. The state is not exited and entered again, so no state event is raised.
  SeatInVehicle(frame, targetEntity, characterEntity);
}

void CharacterSystem::ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) {
  Character* character = frame.Find<Character>(characterEntity);
  if (character == nullptr) return;
  character->PilotedVehicle = EntityRef::None;
  // Unparenting comes before the world position is written, so the exit point is set on a
  // character that no longer follows the vehicle.
  EntityParentingSystem::UnparentEntity(frame, characterEntity);
  Transform3D* own = frame.Find<Transform3D>(characterEntity);
  const Vehicle* vehicle = frame.Find<Vehicle>(vehicleEntity);
  const VehicleConfig* config = vehicle != nullptr ? frame.FindAsset(vehicle->VehicleConfig) : nullptr;
  const Transform3D* vehicleTransform = frame.Find<Transform3D>(vehicleEntity);
  if (own != nullptr && vehicleTransform != nullptr)
    own->Position =
        vehicleTransform->TransformPoint(config != nullptr ? config->ExitPosition : FPVector3::Zero);
  const Input input = InputHelper::GetOwnerInput(frame, characterEntity);
  ForceEnterState(frame, characterEntity,
                  CharacterHelper::HasMove(input) ? CharacterState::Run : CharacterState::Idle);
  PhysicsBody3D* rootBody = nullptr;
  EntityRef root{};
  PhysicsBody3D* body = frame.Find<PhysicsBody3D>(characterEntity);
  // Done after the state change so that Enter cannot overwrite it. The character takes the
  // velocity the root body has at the exit point, which includes the effect of its spin, and so
  // leaves a moving vehicle with its motion.
  if (body != nullptr && own != nullptr &&
      FindRootComponent<PhysicsBody3D>(frame, vehicleEntity, rootBody, root))
    if (const Transform3D* rootTransform = frame.Find<Transform3D>(root))
      body->Velocity = rootBody->GetPointVelocity(own->Position, *rootTransform);
}

void CharacterSystem::ResetMap(Frame& frame) {
  for (auto [entity, character] : frame.Filter<Character>()) frame.Destroy(entity);
}

void CharacterSystem::OnAdded(Frame& frame, EntityRef entity, Character* component) {
  component->SlideStartTime = FP::MinusOne;
  CharacterFilter c;
  if (!TryGetFilter(frame, entity, c)) return;
  c.Body->SetAllowedToSleep(false);
  // The initial state gets its Enter but no Exit, since nothing was running before, and empty
  // input stands in for the owner's.
  ChangeState(frame, c, Input{}, nullptr, component->State);
}

void CharacterSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Character* component) {
  if (!component->IsGrabbing) return;
  // Releases the held entity if it still has a GrabTarget; otherwise only this character's own
  // fields are cleared.
  if (frame.Has<GrabTarget>(component->GrabTarget)) GrabTarget::EndGrab(frame, component->GrabTarget);
  component->GrabTarget = EntityRef::None;
  component->IsGrabbing = false;
}

}  // namespace ZibbleRaiders::Simulation
