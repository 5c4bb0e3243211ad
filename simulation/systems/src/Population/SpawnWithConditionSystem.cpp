/*
 * Spawns entities in two ways: at a fixed interval, or for as long as a target meets a flag
 * condition. Interval spawners are handled first and draw a random offset and velocity for each
 * spawn. Conditional spawners keep at most one entity, which is destroyed when the condition ends
 * or the component is removed.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/SpawnWithConditionSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

namespace {

// The axes are drawn in separate statements to fix their order. All simulations share the same
// random sequence, and the evaluation order of function arguments is not fixed in C++.
FPVector3 DrawBetween(RNGSession& rng, const FPVector3& min, const FPVector3& max) {
  FPVector3 v{};
  v.X = rng.NextInclusive(min.X, max.X);
  v.Y = rng.NextInclusive(min.Y, max.Y);
  v.Z = rng.NextInclusive(min.Z, max.Z);
  return v;
}

}  // namespace

void SpawnWithConditionSystem::Update(Frame& frame) {
  for (auto [entity, interval] : frame.Filter<SpawnInterval>()) {
    interval->SpawnTimer -= frame.DeltaTime();
    if (interval->SpawnTimer > FP::Zero) continue;
    const auto& prototype = GetComponentPrototype<SpawnIntervalPrototype>(frame, interval->Prototype);
    // Adding the interval keeps the overshoot: a timer of 0.02 less a step of 0.05 is -0.03, and
    // an interval of 1 makes it 0.97. It is written before the spawn, which may move the
    // component.
    interval->SpawnTimer += prototype.Interval;
    const SpawnEntityParams& params = prototype.SpawnParams;
    const FPVector3 offset = DrawBetween(frame.RNG(), params.OffsetMin, params.OffsetMax);
    const FPVector3 velocity = DrawBetween(frame.RNG(), params.VelocityMin, params.VelocityMax);
    EntityEventSystem::SpawnEntity(frame, prototype.SpawnPrototype, entity, EntityRef::None, EntityRef::None,
                                   std::nullopt, offset, velocity, FPVector3::Zero, 0);
  }
  for (auto [entity, spawner, target] : frame.Filter<SpawnWithCondition, TargetReference>())
    UpdateSpawnWithCondition(frame, entity, *spawner, *target);
}

void SpawnWithConditionSystem::UpdateSpawnWithCondition(Frame& frame, EntityRef entity,
                                                        SpawnWithCondition& spawner,
                                                        const TargetReference& target) {
  spawner.SpawnTimer -= frame.DeltaTime();
  // The timer is not refilled in this method, so it acts as a delay before the first check; from
  // then on the condition is tested on each update.
  if (spawner.SpawnTimer > FP::Zero) return;
  const auto& prototype = GetComponentPrototype<SpawnWithConditionPrototype>(frame, spawner.Prototype);
  const AimTarget* aim = frame.Find<AimTarget>(target.TargetEntity);
  // A missing target or one without an AimTarget counts as a failed condition.
  const bool holds = aim != nullptr && EnumUtil::CheckFlags(aim->GetCombinedFlags(), prototype.RequiredFlags,
                                                            prototype.AnyFlags, prototype.SkipFlags);
  if (frame.Exists(spawner.SpawnedEntity)) {
    if (!holds) frame.Destroy(spawner.SpawnedEntity);
    // Returning here also means that a replacement is created in a later update at the earliest,
    // not in the one that destroyed the entity.
    return;
  }
  if (!holds) return;
  const EntityRef spawned = EntityEventSystem::SpawnEntity(frame, prototype.SpawnPrototype, entity,
                                                           EntityRef::None, EntityRef::None, std::nullopt,
                                                           std::nullopt, FPVector3::Zero, FPVector3::Zero, 0);
  // Looked up again because the spawn may have moved or removed the spawner.
  SpawnWithCondition* again = nullptr;
  if (frame.TryGetPointer(entity, again)) again->SpawnedEntity = spawned;
}

void SpawnWithConditionSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, SpawnWithCondition* component) {
  if (frame.Exists(component->SpawnedEntity)) frame.Destroy(component->SpawnedEntity);
}

}  // namespace ZibbleRaiders::Simulation
