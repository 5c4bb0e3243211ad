/*
 * Returns an entity to its ungrabbed condition when its GrabTarget component is removed.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/GrabSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>

namespace ZibbleRaiders::Simulation {

// The grab is undone on the entity itself; the holders notice the missing component in their own
// state update.
void GrabSystem::OnRemoved(Frame& frame, EntityRef entity, GrabTarget* component) {
  // An entity about to be destroyed needs no restoring, and a count of 0 means there is no grab to
  // undo.
  if (frame.IsDestroyPending(entity) || component->GrabCharacterCount == 0) return;
  SimAssert(component->GrabCharacterCount > 0, "GrabCharacterCount > 0");
  component->GrabCharacterEntity = EntityRef::None;
  --component->GrabCharacterCount;
  auto* body = frame.Find<Simkit::Physics::PhysicsBody3D>(entity);
  if (body != nullptr && frame.Has<Character>(entity)) {
    // A grabbed character gets its free rotation back and starts from rest, without speed left
    // over from being held.
    body->SetRotationFreeze(0);
    body->Velocity = FPVector3::Zero;
    body->AngularVelocity = FPVector3::Zero;
  }
  const GrabTargetConfig* config = frame.FindAsset(component->GrabTargetConfig);
  auto* collider = frame.Find<Simkit::Physics::PhysicsCollider3D>(entity);
  // Enabled again only where the config says that grabbing disables the collider.
  if (config != nullptr && config->DisableColliderOnGrab && collider != nullptr) collider->SetEnabled(true);
}

}  // namespace ZibbleRaiders::Simulation
