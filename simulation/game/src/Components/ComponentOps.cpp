/*
 * Implements the behaviour attached to the game's components: grabbing, vehicle impacts and
 * hovering, status effects, scoring, capture order and parent-child transforms. State stays in the
 * frame, so the functions take entity references, fetch the components they need and mostly return
 * early when one is absent. Lists are held as handles and must be resolved before use. Some
 * results are handed on and not applied here: an impact becomes a CollisionDamage record on a new
 * entity, and a component whose list has run empty is removed so that its system can free the
 * list.
 */
#include <ZibbleRaiders/Simulation/Components/Components.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Systems/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

// ---- Character ----

bool Character::OnGround() const { return GroundCollision.GroundLocalPosition != FPVector3::Zero; }

FPVector3 Character::GetGroundWorldPosition(Frame& frame) const {
  Transform3D ground{};
  // Ground with a Transform3D may move, so the contact is stored in its local space and converted
  // at each call. Without a transform the stored point is returned unchanged, which means it has
  // to be in world space already.
  if (frame.TryGet<Transform3D>(GroundCollision.GroundEntity, ground))
    return ground.TransformPoint(GroundCollision.GroundLocalPosition);
  return GroundCollision.GroundLocalPosition;
}

// Gives the speed of the ground at the contact point and not at its centre, so a character near
// the rim of a turning platform is carried along even if the platform stays in place. Ground
// without a body counts as still.
FPVector3 Character::GetGroundVelocity(Frame& frame) const {
  if (!OnGround()) return FPVector3::Zero;
  Transform3D ground{};
  PhysicsBody3D body{};
  if (!frame.TryGet<Transform3D>(GroundCollision.GroundEntity, ground) ||
      !frame.TryGet<PhysicsBody3D>(GroundCollision.GroundEntity, body))
    return FPVector3::Zero;
  return body.GetPointVelocity(GetGroundWorldPosition(frame), ground);
}

// ---- GrabTarget ----

void GrabTarget::StartGrab(Frame& frame, EntityRef grabTargetEntity, EntityRef grabberEntity) {
  // Each StartGrab has to be matched by one EndGrab, which undoes the count, the rotation lock and
  // the collider change.
  GrabTarget& target = frame.Get<GrabTarget>(grabTargetEntity);
  const Simulation::GrabTargetConfig& config = frame.GetAsset(target.GrabTargetConfig);
  // The check comes before the increment: with a maximum of 2, counts 0 and 1 pass and a count of
  // 2 fails.
  SimAssert(target.GrabCharacterCount < config.MaxGrabCharacters, "GrabCharacterCount < grabTargetConfig.MaxGrabCharacters");
  target.GrabCharacterEntity = grabberEntity;
  ++target.GrabCharacterCount;
  PhysicsBody3D* body = nullptr;
  // Just a grabbed character is locked. Freezing X and Z keeps it from tipping over, while
  // rotation about Y stays free.
  if (frame.Has<Character>(grabTargetEntity) && frame.TryGetPointer<PhysicsBody3D>(grabTargetEntity, body))
    body->SetRotationFreeze(PhysicsBody3D::FreezeRotationX | PhysicsBody3D::FreezeRotationZ);
  PhysicsCollider3D* collider = nullptr;
  if (config.DisableColliderOnGrab && frame.TryGetPointer<PhysicsCollider3D>(grabTargetEntity, collider))
    collider->SetEnabled(false);
}

void GrabTarget::EndGrab(Frame& frame, EntityRef grabTargetEntity) {
  GrabTarget& target = frame.Get<GrabTarget>(grabTargetEntity);
  SimAssert(target.GrabCharacterCount > 0, "GrabCharacterCount > 0");
  // Unlike StartGrab, which requires the config, ending a grab copes with a missing one: the count
  // and body are still reset, and the collider is left as it is.
  const Simulation::GrabTargetConfig* config = frame.FindAsset(target.GrabTargetConfig);
  target.GrabCharacterEntity = EntityRef::None;
  --target.GrabCharacterCount;
  PhysicsBody3D* body = nullptr;
  if (frame.Has<Character>(grabTargetEntity) && frame.TryGetPointer<PhysicsBody3D>(grabTargetEntity, body)) {
    // Zero clears every rotation lock on the body, not just the two set by StartGrab. The
    // velocities are zeroed so that motion gained while held does not fling the character on
    // release.
    body->SetRotationFreeze(0);
    body->Velocity = FPVector3::Zero;
    body->AngularVelocity = FPVector3::Zero;
  }
  PhysicsCollider3D* collider = nullptr;
  if (config != nullptr && config->DisableColliderOnGrab && frame.TryGetPointer<PhysicsCollider3D>(grabTargetEntity, collider))
    collider->SetEnabled(true);
}

// ---- SpeedMultiplier ----

FP SpeedMultiplier::GetMultiplier() const {
  // Undefined() marks a value that is not set, which differs from 0 percent. The current value
  // wins, then the previous one, then a neutral 1. For example, 20 gives 1.2 and -50 gives 0.5.
  FP percent = AdditionalSpeedPercent;
  if (percent == Undefined()) percent = PreviousValue;
  if (percent == Undefined()) return FP::One;
  return (percent + FP::FromInt(100)) / FP::FromInt(100);
}

// ---- Vehicle ----

EntityRef Vehicle::FindParentVehicle(Frame& frame, EntityRef entity) {
  Vehicle* vehicle = nullptr;
  EntityRef root{};
  FindRootComponent<Vehicle>(frame, entity, vehicle, root);
  return root;
}

bool Vehicle::IsCompletelyEmpty(Frame& frame, EntityRef vehicleEntity, EntityRef& parentEntity) {
  // Starts from the root, so asking about a seat examines the whole vehicle. parentEntity is
  // written before the checks and is therefore set even when the answer is false.
  parentEntity = FindParentVehicle(frame, vehicleEntity);
  Vehicle* root = nullptr;
  if (!frame.TryGetPointer<Vehicle>(parentEntity, root) || root->State != VehicleState::Empty) return false;
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  // No Parent or no child list means there are no separate seats, and the root's own state has
  // already decided.
  if (!frame.TryGetPointer<Parent>(parentEntity, parent) || !frame.TryResolveList(parent->ChildEntities, children))
    return true;
  for (const EntityRef child : children) {
    Vehicle* seat = nullptr;
    if (frame.TryGetPointer<Vehicle>(child, seat) && seat->State != VehicleState::Empty) return false;
  }
  return true;
}

// Turns one contact into at most one damage record. Exempt targets are dropped first, then the
// closing speed and the vehicle's own share in it scale the configured maximum. Health is not
// touched here.
void Vehicle::CollisionDamage(Frame& frame, EntityRef vehicleEntity, const CollisionInfo3D& collision,
                              const HoverVehicleConfig& hoverConfig) {
  // The entity with health may differ from the one that was hit. Damage goes to target, but the
  // velocities below come from collision.Other.
  const EntityRef target = FindEntityWithHealth(frame, collision.Other);
  if (!target.IsValid()) return;
  Character* character = nullptr;
  const bool isCharacter = frame.TryGetPointer<Character>(target, character);
  if (isCharacter && (character->State == CharacterState::Downed || character->State == CharacterState::InVehicle)) return;
  const std::int32_t vehicleTeam = GetTeamId(frame, vehicleEntity);
  const std::int32_t targetTeam = GetTeamId(frame, target);
  // Team 0 is no team: 2 against 2 is spared, 0 against 0 is not.
  if (targetTeam != 0 && targetTeam == vehicleTeam) return;

  Transform3D vehicleTransform{};
  PhysicsBody3D vehicleBody{};
  if (!frame.TryGet<Transform3D>(vehicleEntity, vehicleTransform) || !frame.TryGet<PhysicsBody3D>(vehicleEntity, vehicleBody))
    return;
  const FPVector3 point = collision.AverageContactPoint();
  const FPVector3 v1 = vehicleBody.GetPointVelocity(point, vehicleTransform);
  FPVector3 v2 = FPVector3::Zero;
  FPVector3 normal = collision.ContactNormal;
  Transform3D otherTransform{};
  PhysicsBody3D otherBody{};
  // For a dynamic body its own motion counts, and the normal becomes the direction from its centre
  // to the vehicle's. Anything else counts as still and keeps the contact normal.
  if (frame.TryGet<PhysicsBody3D>(collision.Other, otherBody) && otherBody.IsDynamic() &&
      frame.TryGet<Transform3D>(collision.Other, otherTransform)) {
    v2 = otherBody.GetPointVelocity(point, otherTransform);
    normal = (vehicleTransform.Position - otherTransform.Position).Normalized();
  }
  if (v1 == FPVector3::Zero && v2 == FPVector3::Zero) return;

  // The normal points towards the vehicle, so approach gives a negative dot product and the minus
  // makes it positive. With speeds 10 and 4 in the same direction, the vehicle behind, the closing
  // speed is 6. Bodies moving apart give 0.
  const FP closing = FPMath::Max(FP::Zero, -FPVector3::Dot(v1 - v2, normal));
  const FP stationary = isCharacter ? FP::Zero : hoverConfig.CollisionDamageStationaryMultiplier;
  const FP threshold = hoverConfig.CollisionDamageSpeedThreshold;
  // Measures how far the vehicle itself drives into the target. Someone running into a parked
  // vehicle gives 0, which leaves the stationary multiplier; for a character that is 0, so no
  // damage.
  const FP t = threshold == FP::Zero ? FP::Zero : FPVector3::Dot(-normal, vehicleBody.Velocity) / threshold;
  const FP factor = FPMath::Lerp(stationary, FP::One, FPMath::Clamp01(t));
  // Clamped to [0, 1]; a threshold equal to the top speed is a step instead of a division by zero.
  const FP maxSpeed = hoverConfig.ForwardMaxSpeed;
  const FP speedFactor = threshold == maxSpeed ? (closing > threshold ? FP::One : FP::Zero)
                                               : FPMath::InverseLerp(threshold, maxSpeed, closing);
  // With a threshold of 10, a top speed of 30 and a closing speed of 20, speedFactor is 0.5. A
  // factor of 1 and a maximum of 80 then give 40.
  const std::int32_t damage = FPMath::RoundToInt(speedFactor * factor * hoverConfig.CollisionDamageMaxAmount);
  if (damage <= 0) return;

  const Vehicle& vehicle = frame.Get<Vehicle>(vehicleEntity);
  const EntityRef sourcePlayer = GetOwningPlayer(frame, vehicle.DriverEntity);
  // The record gets an entity of its own, so several impacts in one tick do not overwrite each
  // other.
  const EntityRef hit = frame.Create();
  Simulation::CollisionDamage record{};
  record.DamageInfo = DamageInfo::Create(frame, target, vehicleEntity, sourcePlayer, vehicleTeam, damage,
                                         DamageType::VehicleCollision, 0, false);
  frame.Add<Simulation::CollisionDamage>(hit, record);
  frame.Events().Raise<EventCollisionDamage>(point, normal);
}

// ---- HoverThruster ----

void HoverThruster::Hover(Frame& frame, EntityRef vehicle, const HoverVehicleStateComponent& hoverState,
                          const HoverVehicleConfig& config, const FPVector3& accelerationForce) const {
  Transform3D transform{};
  PhysicsBody3D* body = nullptr;
  if (!frame.TryGet<Transform3D>(vehicle, transform) || !frame.TryGetPointer<PhysicsBody3D>(vehicle, body)) return;
  const FPVector3 origin = transform.TransformPoint(Position);
  const FPVector3 down = -transform.Up();
  const FPVector3 end = origin + down * Distance;
  Simkit::Physics::Hit3D hit{};
  // With no ground within Distance the thruster adds nothing, not even the acceleration force.
  if (!Simkit::Physics::Linecast(frame, origin, end, config.HoverLayerMask, Simkit::Physics::QueryOptions::HitAll, hit))
    return;
  const FP mass = body->Mass;
  // The spring grows with how far the ground reaches into the ray. With Distance 2, ground at 1.5,
  // mass 100 and HoverForce 8 it pushes up with 0.5 * 800 = 400. The mass factor keeps the
  // acceleration the same for light and heavy vehicles.
  const FPVector3 spring = (end - hit.Point) * (-mass * config.HoverForce);
  const FP c = config.CalculateHoverDampingCoefficient(mass);
  // Damps just the motion along the thruster's axis, so sideways travel is not slowed.
  const FPVector3 damping = -FPVector3::Project(body->GetPointVelocity(origin, transform), down) * c;
  // ForceMultiplier scales spring and damping but not the acceleration force. HoverPower scales
  // the whole sum, so 0 switches the thruster off.
  const FPVector3 force = (accelerationForce + (spring + damping) * ForceMultiplier) * hoverState.HoverPower;
  // Pushing at the thruster and not at the centre creates torque: the side closer to the ground is
  // pushed harder, which levels the vehicle.
  body->AddForceAtPosition(force, origin, transform);
}

// ---- DamageInfo ----

DamageInfo DamageInfo::Create(Frame& frame, EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                              std::int32_t sourceTeamId, std::int32_t amount, Simulation::DamageType damageType,
                              std::uint64_t sourceAssetId, bool ignoreDamageReduction) {
  FPVector3 direction = FPVector3::Zero;
  Transform3D targetTransform{};
  Transform3D sourceTransform{};
  // The direction runs from the target to the source. It stays zero for self-inflicted damage or
  // when either side has no transform.
  if (target != sourceEntity && frame.TryGet<Transform3D>(target, targetTransform) &&
      frame.TryGet<Transform3D>(sourceEntity, sourceTransform))
    direction = (sourceTransform.Position - targetTransform.Position).Normalized();
  return Create(target, sourceEntity, sourcePlayer, sourceTeamId, amount, damageType, sourceAssetId,
                ignoreDamageReduction, direction);
}

DamageInfo DamageInfo::Create(EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer, std::int32_t sourceTeamId,
                              std::int32_t amount, Simulation::DamageType damageType, std::uint64_t sourceAssetId,
                              bool ignoreDamageReduction, const FPVector3& sourceDirection) {
  DamageInfo info{};
  info.DamageType = damageType;
  info.Amount = amount;
  info.RawAmount = amount;
  info.SourceTeamId = sourceTeamId;
  info.IgnoreDamageReduction = ignoreDamageReduction;
  info.SourceAssetId = sourceAssetId;
  info.SourceEntity = sourceEntity;
  info.SourcePlayer = sourcePlayer;
  info.TargetEntity = target;
  info.SourceDirection = sourceDirection;
  return info;
}

// ---- StatusEffect ----

void StatusEffect::AddOrStack(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo, IStatusEffectBehaviour& behaviour) {
  // The component is added before its pointer is fetched, since GetPointer needs it to exist.
  if (!frame.Has<StatusEffect>(target)) frame.Add<StatusEffect>(target);
  StatusEffect* effect = frame.GetPointer<StatusEffect>(target);
  if (!effect->Infos.IsValid()) effect->Infos = frame.AllocateList<StatusEffectInfo>();
  FrameList<StatusEffectInfo> infos = frame.ResolveList(effect->Infos);
  // Keeps one entry per config. A repeated effect is merged by Stack, and no added event is raised
  // for it.
  for (StatusEffectInfo& existing : infos)
    if (existing.Config == newInfo.Config) {
      behaviour.Stack(frame, target, existing, newInfo);
      return;
    }
  StatusEffectInfo added = newInfo;
  // The behaviour works on a copy and may adjust it before it is stored. Returning false rejects
  // the effect: no entry and no event.
  if (!behaviour.Add(frame, target, added)) return;
  infos.Add(added);
  frame.Events().Raise<EventStatusEffectAdded>(target, added.Config);
}

void StatusEffect::Remove(Frame& frame, EntityRef target, AssetRef<StatusEffectConfig> config, IStatusEffectBehaviour& behaviour) {
  StatusEffect* effect = nullptr;
  FrameList<StatusEffectInfo> infos;
  if (!frame.TryGetPointer<StatusEffect>(target, effect) || !frame.TryResolveList(effect->Infos, infos)) return;
  for (std::int32_t i = 0; i < infos.Count(); ++i) {
    if (!(infos[i].Config == config)) continue;
    // The behaviour can refuse, and then the entry and the component both stay.
    if (!behaviour.Remove(frame, target, infos[i])) return;
    infos.RemoveAt(i);
    frame.Events().Raise<EventStatusEffectRemoved>(target, config);
    break;
  }
  // Removing the component lets StatusEffectSystem free the list. This is also reached when no
  // entry matched, so a list that was already empty is cleaned up too.
  if (infos.Count() == 0) frame.Remove<StatusEffect>(target);
}

// ---- ShootArrayData ----

void ShootArrayData::Add(std::int32_t originPointIndex, const FPVector3& origin, const FPVector3& direction) {
  // Checked before the count moves, so a failed call leaves the array unchanged. The last shot
  // fits at ShotCount = Capacity - 1.
  if (ShotCount < 0 || ShotCount >= Capacity) throw Simkit::InvalidOperationError("Arithmetic operation resulted in an overflow.");
  Simulation::ShootData& shot = Shots[ShotCount++];
  shot.OriginPointIndex = originPointIndex;
  shot.OriginPointLocal = origin;
  shot.ShotDirection = direction;
}

// ---- Game mode and scoring ----

void GameModeComponent::UpdateTimeRemaining(Frame& frame) {
  // Takes off one whole tick per call, so call it once per tick. The result stops at zero.
  TimeRemaining = FPMath::Max(FP::Zero, TimeRemaining - frame.DeltaTime());
}

bool AttackAndDefend::IsLastCapturePoint(Frame& frame, EntityRef capturePoint) const {
  FrameList<EntityRef> points;
  // An empty list has to be excluded here, or the index below would be -1.
  if (!frame.TryResolveList(CapturePointEntities, points) || points.Count() == 0) return false;
  return points[points.Count() - 1] == capturePoint;
}

std::int32_t AttackAndDefend::GetCapturePointIndex(Frame& frame, EntityRef capturePoint) const {
  FrameList<EntityRef> points;
  if (!frame.TryResolveList(CapturePointEntities, points)) return -1;
  for (std::int32_t i = 0; i < points.Count(); ++i)
    if (points[i] == capturePoint) return i;
  return -1;
}

EntityRef AttackAndDefend::FindNextCapturePoint(Frame& frame) const {
  FrameList<EntityRef> points;
  const std::int32_t i = GetCapturePointIndex(frame, CurrentCapturePoint);
  // Testing i < 0 matters: a current point that is not in the list gives -1, and i + 1 would then
  // wrongly pick the first point. With three points, index 1 leads to 2, and index 2 leads to
  // None.
  if (i < 0 || !frame.TryResolveList(CapturePointEntities, points) || i + 1 >= points.Count()) return EntityRef::None;
  return points[i + 1];
}

std::int32_t ScoreData::GetCount(ScoreType scoreType) const {
  const auto i = static_cast<std::int32_t>(scoreType);
  if (i < 0 || i >= KindCount) Simkit::ThrowArgumentOutOfRange("scoreType", "Score type out of range");
  return ScoreCounts[i];
}

std::int32_t ScoreData::CalculateTotalPoints(const ScoreData& data, const ScoreConfig* scoreConfig) {
  if (scoreConfig == nullptr) return 0;
  // Wraps on overflow (unsigned arithmetic) instead of undefined behaviour.
  std::uint32_t total = 0;
  // Sums count times points over the score types: 3 at 100 and 2 at 50 give 400. Negative points
  // also work, because the wrapped sum converts back to a negative number.
  for (std::int32_t i = 0; i < KindCount; ++i)
    total += static_cast<std::uint32_t>(data.ScoreCounts[i]) *
             static_cast<std::uint32_t>(scoreConfig->GetScorePoints(static_cast<ScoreType>(i)));
  return static_cast<std::int32_t>(total);
}

std::int32_t ScoreData::CalculateTotalPoints(Frame& frame, AssetRef<ScoreConfig> scoreConfig) const {
  return CalculateTotalPoints(*this, frame.FindAsset(scoreConfig));
}

// ---- Structure ----

bool Despawner::IsInRange(const FPVector3& entityPosition, const FPVector3& spawnpointPosition) const {
  // Comparing squares avoids a square root. The limit is exclusive: at range 10, a distance of
  // exactly 10 is outside.
  return FPVector3::DistanceSquared(entityPosition, spawnpointPosition) < DespawnRange * DespawnRange;
}

void Child::ApplyParentTransform(Frame& frame, const Transform3D& parentTransform, Transform3D& childTransform) {
  LastUpdatedFrame = frame.Number();
  // The world pose is rebuilt from LocalTransform each time, so errors do not add up. The parent
  // rotation has to stand on the left, because quaternion products depend on order.
  childTransform.Position = parentTransform.TransformPoint(LocalTransform.Position);
  childTransform.Rotation = parentTransform.Rotation * LocalTransform.Rotation;
}

// The inverse of ApplyParentTransform: recomputes the local pose so that the next update leaves
// the child where it is. With an unrotated parent at x = 10 and the child at x = 12, the local x
// becomes 2.
void Child::StayInWorldPosition(Frame& frame, EntityRef childEntity, EntityRef parentEntity) {
  Child* child = nullptr;
  Transform3D childTransform{};
  Transform3D parentTransform{};
  if (!frame.TryGetPointer<Child>(childEntity, child) || !frame.TryGet<Transform3D>(childEntity, childTransform) ||
      !frame.TryGet<Transform3D>(parentEntity, parentTransform))
    return;
  child->LocalTransform.Position = parentTransform.InverseTransformPoint(childTransform.Position);
  child->LocalTransform.Rotation =
      FPQuaternion::LookRotation(parentTransform.InverseTransformDirection(childTransform.Forward()),
                                 parentTransform.InverseTransformDirection(childTransform.Up()));
}

namespace {
// Deeper than any authored hierarchy; a parenting cycle must not overflow the stack.
constexpr std::int32_t kMaxParentDepth = 64;

void ApplyToChildren(Frame& frame, Parent& parent, const Transform3D& parentTransform, std::int32_t depthLeft) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(parent.ChildEntities, children)) return;
  for (std::int32_t i = 0; i < children.Count(); ++i) {
    const EntityRef childEntity = children[i];
    Child* child = nullptr;
    Transform3D* childTransform = nullptr;
    if (!frame.TryGetPointer<Child>(childEntity, child) || !frame.TryGetPointer<Transform3D>(childEntity, childTransform))
      continue;
    // The child is updated before descending, so grandchildren follow its new pose and not the one
    // from the last update.
    child->ApplyParentTransform(frame, parentTransform, *childTransform);
    Parent* nested = nullptr;
    // A depth of 0 handles direct children alone. The pointer test stops an entity that is its own
    // parent, and longer cycles end when the depth runs out.
    if (depthLeft > 0 && frame.TryGetPointer<Parent>(childEntity, nested) && nested != &parent)
      ApplyToChildren(frame, *nested, *childTransform, depthLeft - 1);
  }
}
}  // namespace

void Parent::ApplyTransformToChildren(Frame& frame, const Transform3D& parentTransform, bool recursive) {
  ApplyToChildren(frame, *this, parentTransform, recursive ? kMaxParentDepth : 0);
}

void Parent::DestroyAllChildren(Frame& frame) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(ChildEntities, children)) return;
  for (const EntityRef childEntity : children) {
    Child* child = nullptr;
    // The link is cleared first, so code reacting to the child's removal finds no parent and has
    // no reason to edit the list being walked.
    if (frame.TryGetPointer<Child>(childEntity, child)) child->ParentEntity = EntityRef::None;
    frame.Destroy(childEntity);
  }
}

void Parent::RemoveAllChildren(Frame& frame) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(ChildEntities, children)) return;
  // Copy first: removing a Child may edit this list through the parenting system.
  std::vector<EntityRef> copy(children.begin(), children.end());
  for (const EntityRef childEntity : copy) {
    Child* child = nullptr;
    if (!frame.TryGetPointer<Child>(childEntity, child)) continue;
    // Cleared before the removal for the same reason as in DestroyAllChildren, but here the
    // entities themselves live on.
    child->ParentEntity = EntityRef::None;
    frame.Remove<Child>(childEntity);
  }
}

void Parent::RemoveChildReference(Frame& frame, EntityRef childEntity, EntityRef parentEntity) {
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  if (!frame.TryGetPointer<Parent>(parentEntity, parent) || !frame.TryResolveList(parent->ChildEntities, children)) return;
  for (std::int32_t i = 0; i < children.Count(); ++i)
    if (children[i] == childEntity) {
      children.RemoveAt(i);
      break;
    }
  // With the last child gone the Parent is removed too, and EntityParentingSystem frees its list.
  // Pointers to that Parent must not be used after this call.
  if (children.Count() == 0) frame.Remove<Parent>(parentEntity);
}

void StaticColliderReference::SetEnabled(Frame& frame, bool enabled) const {
  const auto* physics = Simkit::Physics::PhysicsSystem3D::Find(frame);
  if (physics == nullptr || physics->StaticWorld() == nullptr) return;
  // Rejects an index that does not fit the current static world: with 5 colliders, 0 to 4 are
  // accepted and the rest do nothing.
  if (StaticColliderIndex < 0 || StaticColliderIndex >= physics->StaticWorld()->ColliderCount()) return;
  Simkit::Physics::SetStaticColliderEnabled(frame, StaticColliderIndex, enabled);
}

}  // namespace ZibbleRaiders::Simulation
