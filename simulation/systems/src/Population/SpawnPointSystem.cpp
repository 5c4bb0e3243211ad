/*
 * Keeps a spawn point supplied with one living entity at a time. While that entity exists the
 * point waits; once it is gone the timer runs down and SpawnEntity creates the next one. When a
 * point is disabled, EnabledStateChanged can hand its entity to another point, and ResetMap clears
 * them.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/SpawnPointSystem.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void SpawnPointSystem::Update(Frame& frame, EntityRef entity, Transform3D* transform, Spawnpoint* component) {
  if (frame.Exists(component->SpawnedEntity)) return;
  if (component->SpawnTimer > FP::Zero) {
    component->SpawnTimer -= frame.DeltaTime();
    return;
  }
  // Tested after the timer, so the delay also runs down while the point is disabled.
  if (!IsEnabled(frame, entity)) return;
  const Transform3D pose = *transform;
  const EntityRef spawned = SpawnEntity(frame, entity, pose, *component);
  // A failed spawn leaves the timer expired, so the next update tries again.
  if (!spawned.IsValid()) return;
  // The spawn may have added components to other entities: the point is read again.
  Spawnpoint& point = frame.Get<Spawnpoint>(entity);
  point.SpawnedEntity = spawned;
  // Uses the count before it is raised: a delay of 5 with an increase of 2 gives 5, 7, then 9.
  point.SpawnTimer = point.SpawnDelay + point.SpawnDelayIncreasePerSpawn * point.TotalSpawnedCount;
  point.TotalSpawnedCount += 1;
  if (point.YieldOnDisable || point.DespawnDelay > FP::Zero || point.DespawnRange > FP::Zero)
    frame.Set<Despawner>(spawned, Despawner{entity, point.DespawnDelay, point.DespawnRange, FP::Zero});
}

EntityRef SpawnPointSystem::SpawnEntity(Frame& frame, EntityRef spawnpointEntity,
                                        const Transform3D& transform, Spawnpoint& spawnpoint) {
  if (frame.FindAsset(spawnpoint.Prototype) == nullptr) return EntityRef::None;
  const EntityRef entity = CreateWithSourcePrototype(frame, spawnpoint.Prototype);
  SetSpawnTimestamp(frame, entity);
  Transform3D* placed = nullptr;
  if (frame.TryGetPointer(entity, placed)) {
    placed->Position = transform.Position;
    placed->Rotation = transform.Rotation;
    Parent* parent = nullptr;
    if (frame.TryGetPointer(entity, parent)) parent->ApplyTransformToChildren(frame, *placed, true);
  }
  Team pointTeam{};
  // The receiver of this signal throws for an entity without a Team, hence the check on the
  // spawned entity as well.
  if (frame.TryGet<Team>(spawnpointEntity, pointTeam) && frame.Has<Team>(entity))
    frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, entity, pointTeam.TeamId);
  Tag tag{};
  // A tag that came with the prototype wins over the tag of the point.
  if (frame.TryGet<Tag>(spawnpointEntity, tag) && !frame.Has<Tag>(entity)) frame.Add<Tag>(entity, tag);
  return entity;
}

void SpawnPointSystem::EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) {
  Spawnpoint* point = nullptr;
  if (isEnabled || !frame.TryGetPointer(entity, point) || !point->YieldOnDisable ||
      !frame.Exists(point->SpawnedEntity))
    return;
  const EntityRef spawned = point->SpawnedEntity;
  Despawner* despawner = nullptr;
  // The despawner's origin moves along with the entity, so both it and the target point refer to
  // the new home. The old reference is cleared last, because otherwise two points would track the
  // same entity.
  if (frame.TryGetPointer(spawned, despawner)) despawner->Origin = point->YieldTargetEntity;
  Spawnpoint* target = nullptr;
  if (frame.TryGetPointer(point->YieldTargetEntity, target)) target->SpawnedEntity = spawned;
  point->SpawnedEntity = EntityRef::None;
}

// Timers and spawn counts keep their values here, so a delay that has grown carries on.
void SpawnPointSystem::ResetMap(Frame& frame) {
  for (auto [entity, point] : frame.Filter<Spawnpoint>()) {
    if (frame.Exists(point->SpawnedEntity)) frame.Destroy(point->SpawnedEntity);
    point->SpawnedEntity = EntityRef::None;
  }
}

}  // namespace ZibbleRaiders::Simulation
