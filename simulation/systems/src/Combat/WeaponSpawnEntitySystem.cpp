/*
 * Keeps a spawned entity in step with the state of the weapon that spawned it. Update spawns it in
 * Shoot, stores it in SpawnedEntity and signals the shot. Leaving Shoot or losing the component
 * goes through Release, which forgets the entity and may destroy it.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSpawnEntitySystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Lets go of the spawned entity, destroying it when the weapon says so.
void Release(Frame& frame, EntityRef entity, WeaponSpawnEntity& spawn) {
  const WeaponSpawnEntityPrototype* prototype = nullptr;
  // The entity may already be gone by itself. Without a prototype it is left alive.
  if (frame.Exists(spawn.SpawnedEntity) && TryGetComponentPrototype(frame, entity, prototype) &&
      prototype->DestroyOnDeactivate)
    frame.Destroy(spawn.SpawnedEntity);
  // Cleared in both cases, so an entity that outlives the shooting is no longer tracked and the
  // next Shoot spawns a new one.
  spawn.SpawnedEntity = EntityRef::None;
}

}  // namespace

// While the weapon is in Shoot it keeps one entity out, spawned again whenever it disappears.
void WeaponSpawnEntitySystem::Update(Frame& frame, EntityRef entity, WeaponSpawnEntity* spawn) {
  Weapon weapon{};
  Owner owner{};
  if (!frame.TryGet<Weapon>(entity, weapon) || !frame.TryGet<Owner>(entity, owner)) return;
  if (weapon.WeaponState != WeaponState::Shoot) {
    Release(frame, entity, *spawn);
    return;
  }
  if (frame.Exists(spawn->SpawnedEntity)) return;
  const WeaponSpawnEntityPrototype* prototype = nullptr;
  if (!TryGetComponentPrototype(frame, entity, prototype) || !prototype->SpawnPrototype.IsValid()) return;
  const Transform3D ownerTransform = GetComponentOrDefault<Transform3D>(frame, owner.OwnerEntity);
  const EntityRef target = GetComponentOrDefault<TargetReference>(frame, owner.OwnerEntity).TargetEntity;
  // Velocity and Offset are given in the owner's local space and turned into world space here.
  const EntityRef spawned = EntityEventSystem::SpawnEntity(
      frame, prototype->SpawnPrototype, entity, EntityRef::None, target, std::nullopt, std::nullopt,
      ownerTransform.Rotation * prototype->Velocity, FPVector3::Zero, 0,
      ownerTransform.TransformPoint(prototype->Offset), ownerTransform.Rotation);
  // Fetched again so that the write does not rely on a pointer taken before the spawn.
  frame.GetPointer<WeaponSpawnEntity>(entity)->SpawnedEntity = spawned;
  // Sent once per spawn, not on each frame spent in Shoot.
  frame.Signal(&ISignalWeaponShoot::WeaponShoot, entity);
}

void WeaponSpawnEntitySystem::OnRemoved(Frame& frame, EntityRef entity, WeaponSpawnEntity* component) {
  Release(frame, entity, *component);
}

}  // namespace ZibbleRaiders::Simulation
