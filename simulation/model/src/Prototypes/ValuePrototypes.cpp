/*
 * Copies authored values into the plain structs that components hold. Authored entity numbers go
 * through the materialization context to become references valid in this frame, arrays are cut to
 * the fixed size of their target, and the remaining fields are copied as they are. Nested values
 * are built by calling the Materialize of the inner prototype, as the shoot array does for its
 * shots.
 */
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

#include <algorithm>

namespace ZibbleRaiders::Simulation {

void DamageModifierPrototype::Materialize(Frame&, DamageModifier& value,
                                          const MaterializationContext&) const {
  // Authored data has no entity to name here, so None is passed. Create takes the multiplier
  // before the amount.
  value = DamageModifier::Create(EntityRef::None, Multiplier, Amount);
}

void EnablerControllerActionPrototype::Materialize(Frame&, EnablerControllerAction& value,
                                                   const MaterializationContext&) const {
  value.CapturePointIndex = CapturePointIndex;
  value.CapturePointState = CapturePointState;
  value.Enable = Enable;
}

void ShootDataPrototype::Materialize(Frame&, Simulation::ShootData& value,
                                     const MaterializationContext&) const {
  value.OriginPointLocal = OriginPointLocal;
  value.OriginPointIndex = OriginPointIndex;
  value.ShotDirection = ShotDirection;
}

void ShootArrayDataPrototype::Materialize(Frame& frame, ShootArrayData& value,
                                          const MaterializationContext& context) const {
  // Shots beyond the fixed capacity are dropped, and slots past the last entry are left as they
  // were.
  const auto n = std::min<std::size_t>(ShootData.size(), ShootArrayData::Capacity);
  for (std::size_t i = 0; i < n; ++i) ShootData[i].Materialize(frame, value.Shots[i], context);
  // The count never exceeds the slots filled above: a ShotCount of 5 with 3 entries becomes 3,
  // while 2 with 3 entries stays 2.
  value.ShotCount = std::min(ShotCount, static_cast<std::int32_t>(n));
}

void ScoreDataPrototype::Materialize(Frame&, ScoreData& value, const MaterializationContext&) const {
  // Extra scores are ignored, and kinds without an authored score keep what the value already
  // held.
  const auto n = std::min<std::size_t>(ScoreCounts.size(), ScoreData::KindCount);
  for (std::size_t i = 0; i < n; ++i) value.ScoreCounts[i] = ScoreCounts[i];
}

void DamageInfoPrototype::Materialize(Frame&, DamageInfo& value,
                                      const MaterializationContext& context) const {
  // All three entity numbers are resolved before the struct is built, since it holds references
  // and not map numbers.
  value = DamageInfo::Create(context.ResolveMapEntity(TargetEntity), context.ResolveMapEntity(SourceEntity),
                             context.ResolveMapEntity(SourcePlayer), SourceTeamId, Amount, DamageType,
                             SourceAssetId, IgnoreDamageReduction, SourceDirection);
  // Has to follow Create, which replaces the whole struct and is not given the raw amount.
  value.RawAmount = RawAmount;
}

void DamageZoneEntityInfoPrototype::Materialize(Frame&, DamageZoneEntityInfo& value,
                                                const MaterializationContext& context) const {
  value.Entity = context.ResolveMapEntity(Entity);
  value.StartTime = StartTime;
}

void GroundCollisionPrototype::Materialize(Frame&, GroundCollision& value,
                                           const MaterializationContext& context) const {
  // Only the entity needs resolving; the position, offset and frame number are taken as authored.
  value.GroundEntity = context.ResolveMapEntity(GroundEntity);
  value.GroundLocalPosition = GroundLocalPosition;
  value.GroundCheckOffset = GroundCheckOffset;
  value.LastGroundedFrameNumber = LastGroundedFrameNumber;
}

void HoverThrusterPrototype::Materialize(Frame&, HoverThruster& value, const MaterializationContext&) const {
  value.Position = Position;
  value.Distance = Distance;
  value.ForceMultiplier = ForceMultiplier;
}

void InputPrototype::Materialize(Frame& frame, Input& value, const MaterializationContext&) const {
  // Buttons are fed through Update with the current frame number, not assigned, because their
  // state is tied to the frame in which it changes. The axes and the target id below are plain
  // values.
  value.Jump.Update(frame.Number(), Jump);
  value.Kick.Update(frame.Number(), Kick);
  value.Shoot.Update(frame.Number(), Shoot);
  value.Utility.Update(frame.Number(), Utility);
  value.Cancel.Update(frame.Number(), Cancel);
  value.MoveX = MoveX;
  value.MoveY = MoveY;
  value.RotX = RotX;
  value.AimTargetId = AimTargetId;
}

void ProjectileCollisionPrototype::Materialize(Frame&, ProjectileCollision& value,
                                               const MaterializationContext& context) const {
  value.CollisionType = CollisionType;
  // Resolved like the other entity fields; the static collider is given by index and is copied
  // unchanged.
  value.Entity = context.ResolveMapEntity(Entity);
  value.StaticColliderIndex = StaticColliderIndex;
  value.Position = Position;
  value.TrajectoryPosition = TrajectoryPosition;
  value.NormalVector = NormalVector;
}

void SpawnEntityParamsPrototype::Materialize(Frame&, SpawnEntityParams& value,
                                             const MaterializationContext&) const {
  value.InheritVelocity = InheritVelocity;
  value.VelocityMin = VelocityMin;
  value.VelocityMax = VelocityMax;
  value.OffsetMin = OffsetMin;
  value.OffsetMax = OffsetMax;
}

void StatusEffectInfoPrototype::Materialize(Frame&, StatusEffectInfo& value,
                                            const MaterializationContext& context) const {
  value.Type = Type;
  value.Config = Config;
  // Source entity and source player are resolved separately, as they are two different authored
  // references.
  value.SourceEntity = context.ResolveMapEntity(SourceEntity);
  value.SourcePlayer = context.ResolveMapEntity(SourcePlayer);
  value.SourceTeamId = SourceTeamId;
  value.DurationTimer = DurationTimer;
}

}  // namespace ZibbleRaiders::Simulation
