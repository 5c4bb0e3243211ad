/*
 * Answers whether a vehicle and its seats are empty, turns collisions into damage records and
 * computes the forces that keep a hovering vehicle off the ground. Vehicles may be nested through
 * Parent and Child, so occupancy is judged from the root vehicle downwards. CollisionDamage does
 * not change health itself: it creates an entity carrying the damage and raises an event with the
 * contact. Hover works for one thruster at a time and adds its force to the vehicle's shared
 * physics body.
 */
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>

#include "Components/ComponentTypes.h"

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

// ---- Vehicle ----

EntityRef Vehicle::FindParentVehicle(Frame& frame, EntityRef entity) {
  // Whether a vehicle was found is not reported, so callers look up Vehicle on the returned
  // entity, as IsCompletelyEmpty does.
  Vehicle* vehicle = nullptr;
  EntityRef root{};
  FindRootComponent<Vehicle>(frame, entity, vehicle, root);
  return root;
}

bool Vehicle::IsCompletelyEmpty(Frame& frame, EntityRef vehicleEntity, EntityRef& parentEntity) {
  // Written before any return, so the caller gets the root even when the answer is false.
  parentEntity = FindParentVehicle(frame, vehicleEntity);
  Vehicle* root = nullptr;
  if (!frame.TryGetPointer<Vehicle>(parentEntity, root) || root->State != VehicleState::Empty) return false;
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  if (!frame.TryGetPointer<Parent>(parentEntity, parent) ||
      !frame.TryResolveList(parent->ChildEntities, children))
    return true;
  // Looks at direct children only. Children without a Vehicle component, such as attached props,
  // do not count as occupied.
  for (const EntityRef child : children) {
    Vehicle* seat = nullptr;
    if (frame.TryGetPointer<Vehicle>(child, seat) && seat->State != VehicleState::Empty) return false;
  }
  return true;
}

void Vehicle::CollisionDamage(Frame& frame, EntityRef vehicleEntity, const CollisionInfo3D& collision,
                              const HoverVehicleConfig& hoverConfig) {
  // The collider that was hit may belong to a part, so the entity with the health can differ from
  // collision.Other. Damage goes to target, while the velocity below is read from collision.Other.
  const EntityRef target = FindEntityWithHealth(frame, collision.Other);
  if (!target.IsValid()) return;
  Character* character = nullptr;
  const bool isCharacter = frame.TryGetPointer<Character>(target, character);
  if (isCharacter &&
      (character->State == CharacterState::Downed || character->State == CharacterState::InVehicle))
    return;
  const std::int32_t vehicleTeam = GetTeamId(frame, vehicleEntity);
  const std::int32_t targetTeam = GetTeamId(frame, target);
  // Team 0 gives no protection: two entities that both have team 0 can still damage each other.
  if (targetTeam != 0 && targetTeam == vehicleTeam) return;

  Transform3D vehicleTransform{};
  PhysicsBody3D vehicleBody{};
  if (!frame.TryGet<Transform3D>(vehicleEntity, vehicleTransform) ||
      !frame.TryGet<PhysicsBody3D>(vehicleEntity, vehicleBody))
    return;
  const FPVector3 point = collision.AverageContactPoint();
  // Velocity at the contact point includes the vehicle's spin, so a swinging tail hits harder than
  // its centre.
  const FPVector3 v1 = vehicleBody.GetPointVelocity(point, vehicleTransform);
  FPVector3 v2 = FPVector3::Zero;
  FPVector3 normal = collision.ContactNormal;
  Transform3D otherTransform{};
  PhysicsBody3D otherBody{};
  if (frame.TryGet<PhysicsBody3D>(collision.Other, otherBody) && otherBody.IsDynamic() &&
      frame.TryGet<Transform3D>(collision.Other, otherTransform)) {
    v2 = otherBody.GetPointVelocity(point, otherTransform);
    normal = (vehicleTransform.Position - otherTransform.Position).Normalized();
  }
  if (v1 == FPVector3::Zero && v2 == FPVector3::Zero) return;

  // The normal points from the other object to the vehicle, so approaching gives a negative dot
  // product. Negating it yields the closing speed, and objects moving apart get 0.
  const FP closing = FPMath::Max(FP::Zero, -FPVector3::Dot(v1 - v2, normal));
  const FP stationary = isCharacter ? FP::Zero : hoverConfig.CollisionDamageStationaryMultiplier;
  const FP threshold = hoverConfig.CollisionDamageSpeedThreshold;
  const FP t = threshold == FP::Zero ? FP::Zero : FPVector3::Dot(-normal, vehicleBody.Velocity) / threshold;
  // Scales damage by how much the vehicle itself drives into the target. A character running into
  // a standing vehicle gets factor 0 and takes nothing; other targets keep the stationary
  // multiplier.
  const FP factor = FPMath::Lerp(stationary, FP::One, FPMath::Clamp01(t));
  // Clamped to [0, 1]; a threshold equal to the top speed is a step instead of a division by zero.
  const FP maxSpeed = hoverConfig.ForwardMaxSpeed;
  const FP speedFactor = threshold == maxSpeed ? (closing > threshold ? FP::One : FP::Zero)
                                               : FPMath::InverseLerp(threshold, maxSpeed, closing);
  // With a threshold of 10, a top speed of 30 and a closing speed of 20, speedFactor is 0.5. If
  // the vehicle contributes 5 of that, t is 0.5, and a stationary multiplier of 0.2 gives factor
  // 0.6. A maximum of 50 then yields 0.5 * 0.6 * 50 = 15.
  const std::int32_t damage = FPMath::RoundToInt(speedFactor * factor * hoverConfig.CollisionDamageMaxAmount);
  if (damage <= 0) return;

  const Vehicle& vehicle = frame.Get<Vehicle>(vehicleEntity);
  const EntityRef sourcePlayer = GetOwningPlayer(frame, vehicle.DriverEntity);
  const EntityRef hit = frame.Create();
  // Qualified because inside this method the plain name means the method, not the component.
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
  // Unpowered it pushes nothing, and applying a zero force would keep the body from sleeping.
  if (hoverState.HoverPower == FP::Zero || !frame.TryGet<Transform3D>(vehicle, transform) ||
      !frame.TryGetPointer<PhysicsBody3D>(vehicle, body))
    return;
  const FPVector3 origin = transform.TransformPoint(Position);
  const FPVector3 down = -transform.Up();
  const FPVector3 end = origin + down * Distance;
  Simkit::Physics::Hit3D hit{};
  // The ground only: the vehicle's own collider and whatever it carries must not hold it up.
  if (!Simkit::Physics::Linecast(frame, origin, end, config.HoverLayerMask,
                                 Simkit::Physics::QueryOptions::HitStatics, hit))
    return;
  const FP mass = body->Mass;
  // The spring grows with the part of the ray below the ground. With Distance 2, ground at 1.5,
  // mass 100 and HoverForce 40, it is 0.5 * 100 * 40 = 2000 upwards.
  const FPVector3 spring = (end - hit.Point) * (-mass * config.HoverForce);
  const FP c = config.CalculateHoverDampingCoefficient(mass);
  // Only movement along the thruster's axis is damped, so sideways gliding is not slowed here.
  const FPVector3 damping = -FPVector3::Project(body->GetPointVelocity(origin, transform), down) * c;
  // ForceMultiplier scales spring and damping but not the acceleration, while HoverPower scales
  // everything. Without ground in reach this line is not run, so there is no acceleration either.
  const FPVector3 force = (accelerationForce + (spring + damping) * ForceMultiplier) * hoverState.HoverPower;
  body->AddForceAtPosition(force, origin, transform);
}

std::span<const ComponentType> VehicleComponentTypes() {
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(HoverVehicleStateComponent),
      ZR_COMPONENT_TYPE(Vehicle),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
