#pragma once
// Deterministic rigid-body physics of the simulation kit: bodies and colliders as frame
// components, the step as the first system of the schedule, contact and trigger signals, and
// queries against the map's static world and the entities' colliders.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "physics/Shape3D.h"
#include "physics/StaticWorld3D.h"
#include "simkit/Systems.h"

namespace Simkit::Physics {

// ---------------------------------------------------------------------------------------------
// Components

struct PhysicsBody3D {
  enum Flag : uint32_t {
    Kinematic = 1,
    Disabled = 2,
    NoSleep = 4,
    Sleeping = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
  };
  static constexpr uint32_t FreezeRotationAll = FreezeRotationX | FreezeRotationY | FreezeRotationZ;

  FPVector3 Velocity{};
  FPVector3 AngularVelocity{};  // world space, radians per second
  FPVector3 Force{};            // accumulated until the next step
  FPVector3 Torque{};
  FPVector3 CenterOfMass{};         // entity space
  FPVector3 DefaultCenterOfMass{};  // restored by ResetCenterOfMass
  FPVector3 InverseInertia{};       // diagonal of the inverse inertia tensor, entity space
  FP Mass{};
  FP InverseMass{};
  FP Drag{};
  FP AngularDrag{};
  FP GravityScale{};
  FP InertiaScale{};
  uint32_t Flags;
  int32_t SleepFrames;

  // Inertia from the shape (solid sphere, box or capsule; compounds use their bounding sphere).
  // A mass that is not positive is an ArgumentOutOfRangeError.
  static PhysicsBody3D CreateDynamic(FP mass, const Shape3D& shape);
  static PhysicsBody3D CreateKinematic(FP mass = FP::One);

  bool IsKinematic() const { return (Flags & Kinematic) != 0; }
  bool IsDynamic() const { return !IsKinematic(); }
  void SetKinematic(bool kinematic) { SetFlag(Kinematic, kinematic); }
  bool IsEnabled() const { return (Flags & Disabled) == 0; }
  void SetEnabled(bool enabled) { SetFlag(Disabled, !enabled); }
  bool IsSleeping() const { return (Flags & Sleeping) != 0; }
  void WakeUp() {
    Flags &= ~static_cast<uint32_t>(Sleeping);
    SleepFrames = 0;
  }
  bool IsAllowedToSleep() const { return (Flags & NoSleep) == 0; }
  void SetAllowedToSleep(bool allowed) { SetFlag(NoSleep, !allowed); }
  // FreezeRotationX | Y | Z: world axes about which the body does not turn.
  uint32_t RotationFreeze() const { return Flags & FreezeRotationAll; }
  void SetRotationFreeze(uint32_t axes) { Flags = (Flags & ~FreezeRotationAll) | (axes & FreezeRotationAll); }

  // Keeps the inertia per unit of mass.
  void SetMass(FP mass);

  void AddForce(FPVector3 force);
  void AddForceAtPosition(FPVector3 force, FPVector3 worldPoint, const Transform3D& transform);
  void AddTorque(FPVector3 torque);
  void AddLinearImpulse(FPVector3 impulse);
  void AddLinearImpulseAtPosition(FPVector3 impulse, FPVector3 worldPoint, const Transform3D& transform);
  void AddAngularImpulse(FPVector3 impulse, const Transform3D& transform);
  void ClearForce() { Force = {}; }
  void ClearTorque() { Torque = {}; }

  FPVector3 WorldCenterOfMass(const Transform3D& transform) const {
    return transform.TransformPoint(CenterOfMass);
  }
  FPVector3 GetPointVelocity(FPVector3 worldPoint, const Transform3D& transform) const;

  void SetCenterOfMass(FPVector3 local) { CenterOfMass = local; }
  void ResetCenterOfMass() { CenterOfMass = DefaultCenterOfMass; }
  // The inertia tensor's diagonal (zero where the inverse is zero).
  FPVector3 GetInertia() const;
  // Zero on an axis means that axis never turns.
  void SetInertia(FPVector3 inertia);
  // Multiplies the tensor axis by axis.
  void ScaleInertia(FPVector3 multiplier) { SetInertia(FPVector3::Scale(GetInertia(), multiplier)); }
  // Scales the tensor relative to its unscaled value; scale must be positive.
  void SetInertiaScale(FP scale);

  // Inverse inertia in world space, with frozen axes removed.
  FPMatrix3x3 WorldInverseInertia(const FPQuaternion& rotation) const;

 private:
  void SetFlag(uint32_t flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }
};

struct PhysicsCollider3D {
  enum Flag : uint32_t { Trigger = 1, Disabled = 2 };

  Shape3D Shape;
  PhysicsMaterial Material;
  int32_t Layer;
  uint32_t Flags;
  ListHandle<Shape3D> Children;  // compound shapes
  uint32_t Reserved;

  // layer must be 0..31 (ArgumentOutOfRangeError); the shape must not be a compound.
  static PhysicsCollider3D Create(const Shape3D& shape, int32_t layer = 0, PhysicsMaterial material = {},
                                  bool isTrigger = false);
  // A compound of sphere, box and capsule shapes, held in a frame list freed with the collider.
  static PhysicsCollider3D CreateCompound(Frame& frame, std::span<const Shape3D> shapes, int32_t layer = 0,
                                          PhysicsMaterial material = {}, bool isTrigger = false);

  bool IsTrigger() const { return (Flags & Trigger) != 0; }
  void SetTrigger(bool trigger) {
    Flags = trigger ? (Flags | Trigger) : (Flags & ~static_cast<uint32_t>(Trigger));
  }
  bool IsEnabled() const { return (Flags & Disabled) == 0; }
  void SetEnabled(bool enabled) {
    Flags = enabled ? (Flags & ~static_cast<uint32_t>(Disabled)) : (Flags | Disabled);
  }
};

// A pair that touched (or overlapped, for triggers) in the last step.
struct ContactPair3D {
  enum Flag : uint32_t { Static = 1, Ignored = 2 };
  EntityRef Entity;
  EntityRef Other;
  int32_t StaticColliderIndex;
  uint32_t Flags;
};

// Frame state of the physics: switched-off static colliders and the pairs of the last step.
struct PhysicsState3D {
  ListHandle<uint32_t> StaticDisabledBits;
  ListHandle<ContactPair3D> Collisions;
  ListHandle<ContactPair3D> Triggers;
  uint32_t Reserved;
};

// Registers the physics components (and the kit's Transform3D when nobody has yet).
void RegisterComponents();

// ---------------------------------------------------------------------------------------------
// Settings

struct PhysicsSettings3D {
  FPVector3 Gravity{FP::Zero, FP::FromRaw(-642908), FP::Zero};  // -9.81
  int32_t SolverIterations = 8;
  // Bit j of entry i: layers i and j collide.
  std::array<uint32_t, 32> LayerMatrix = FullMatrix();
  std::array<std::string, 32> LayerNames{};
  FP SleepLinearSpeed = FP::FromRaw(3277);   // 0.05
  FP SleepAngularSpeed = FP::FromRaw(3277);  // 0.05
  int32_t SleepFrames = 30;
  FP ContactMargin = FP::FromRaw(3277);        // contacts are made this far before touching
  FP PenetrationSlop = FP::FromRaw(328);       // 0.005
  FP PositionCorrection = FP::FromRaw(26214);  // 0.4 of the overlap per step
  FP BounceThreshold = FP::One;                // slower impacts do not bounce

  // Index of a named layer, or -1.
  int32_t LayerIndex(std::string_view name) const;
  bool LayersCollide(int32_t a, int32_t b) const;
  void SetLayersCollide(int32_t a, int32_t b, bool collide);

 private:
  static std::array<uint32_t, 32> FullMatrix() {
    std::array<uint32_t, 32> m{};
    m.fill(0xFFFFFFFFu);
    return m;
  }
};

// ---------------------------------------------------------------------------------------------
// Signals

constexpr int MaxCollisionContacts = 8;

struct CollisionInfo3D {
  EntityRef Entity;  // the entity this call is about
  EntityRef Other;   // none for a static collider
  int32_t StaticColliderIndex = -1;
  bool IsStatic = false;
  bool IsTrigger = false;
  int32_t ShapeUserTag = 0;  // of Entity's shape in the deepest contact
  int32_t OtherShapeUserTag = 0;
  FPVector3 ContactNormal{};  // unit, pushing Entity away from Other
  int32_t ContactCount = 0;
  FPVector3 ContactPoints[MaxCollisionContacts];
  FP Penetration{};
  // Set by a handler: the pair is not solved while it stays in contact.
  bool IgnoreCollision = false;

  FPVector3 AverageContactPoint() const;
};

struct TriggerInfo3D {
  EntityRef Entity;  // the entity that entered or left
  EntityRef Other;   // the trigger's entity, none for a static trigger
  int32_t StaticColliderIndex = -1;
  bool IsStatic = false;
  int32_t ShapeUserTag = 0;  // of the trigger
};

class ISignalOnCollisionEnter3D {
 public:
  virtual ~ISignalOnCollisionEnter3D() = default;
  virtual void OnCollisionEnter3D(Frame& frame, CollisionInfo3D& info) = 0;
};
class ISignalOnTriggerEnter3D {
 public:
  virtual ~ISignalOnTriggerEnter3D() = default;
  virtual void OnTriggerEnter3D(Frame& frame, const TriggerInfo3D& info) = 0;
};
class ISignalOnTriggerExit3D {
 public:
  virtual ~ISignalOnTriggerExit3D() = default;
  virtual void OnTriggerExit3D(Frame& frame, const TriggerInfo3D& info) = 0;
};

// ---------------------------------------------------------------------------------------------
// Queries

struct Hit3D {
  EntityRef Entity;  // none for static geometry
  int32_t StaticColliderIndex = -1;
  FPVector3 Point{};
  FPVector3 Normal{};
  FP CastDistanceNormalized{};  // 0 at the start of the cast, 1 at its end
  int32_t ShapeUserTag = 0;
  bool IsStatic = false;
  bool IsDynamic = false;  // kinematic when neither
  bool IsTrigger = false;
};

// ---------------------------------------------------------------------------------------------
// The step

class PhysicsSystem3D : public SystemPerFrame, public ISignalOnComponentRemoved<PhysicsCollider3D> {
 public:
  explicit PhysicsSystem3D(const StaticWorld3D* world = nullptr, PhysicsSettings3D settings = {});
  ~PhysicsSystem3D() override;

  void SetStaticWorld(const StaticWorld3D* world) { m_world = world; }
  const StaticWorld3D* StaticWorld() const { return m_world; }
  const PhysicsSettings3D& Settings() const { return m_settings; }
  PhysicsSettings3D& Settings() { return m_settings; }

  void OnInit(Frame& frame) override;
  void Update(Frame& frame) override;
  void OnRemoved(Frame& frame, EntityRef entity, PhysicsCollider3D* collider) override;

  // The physics system of the frame's schedule, or nullptr.
  static PhysicsSystem3D* Find(Frame& frame);

  struct Scratch;

 private:
  const StaticWorld3D* m_world;
  PhysicsSettings3D m_settings;
  Scratch* m_scratch;
};

// Switched-off static colliders are ignored by the step and by queries. Index out of range of
// the static world: ArgumentOutOfRangeError.
void SetStaticColliderEnabled(Frame& frame, int32_t staticColliderIndex, bool enabled);
bool IsStaticColliderEnabled(Frame& frame, int32_t staticColliderIndex);

// Casts: the nearest hit, or every hit sorted by distance (ties keep statics first, then entity
// order). A negative distance is an ArgumentOutOfRangeError; a zero-length cast hits nothing.
bool Raycast(Frame& frame, FPVector3 origin, FPVector3 direction, FP distance, LayerMask mask,
             QueryOptions options, Hit3D& hit);
void RaycastAll(Frame& frame, FPVector3 origin, FPVector3 direction, FP distance, LayerMask mask,
                QueryOptions options, std::vector<Hit3D>& hits);
bool Linecast(Frame& frame, FPVector3 start, FPVector3 end, LayerMask mask, QueryOptions options, Hit3D& hit);
void LinecastAll(Frame& frame, FPVector3 start, FPVector3 end, LayerMask mask, QueryOptions options,
                 std::vector<Hit3D>& hits);
// A sphere moved along translation; hits sorted by distance. A sphere that starts overlapping
// hits at distance 0.
bool SphereCast(Frame& frame, FPVector3 origin, FP radius, FPVector3 translation, LayerMask mask,
                QueryOptions options, Hit3D& hit);
void SphereCastAll(Frame& frame, FPVector3 origin, FP radius, FPVector3 translation, LayerMask mask,
                   QueryOptions options, std::vector<Hit3D>& hits);
// LinecastAll from lineStart to lineEnd and SphereCastAll of the same travel from sphereOrigin, in
// one walk over the entity colliders: the same hits as the two calls.
void LineAndSphereCastAll(Frame& frame, FPVector3 lineStart, FPVector3 lineEnd, QueryOptions lineOptions,
                          FPVector3 sphereOrigin, FP radius, QueryOptions sphereOptions, LayerMask mask,
                          std::vector<Hit3D>& lineHits, std::vector<Hit3D>& sphereHits);
// Everything a sphere, box or capsule placed at position and rotation overlaps, in query order
// (statics first, then entities by index). Other shape types are an ArgumentOutOfRangeError.
void OverlapShape(Frame& frame, FPVector3 position, FPQuaternion rotation, const Shape3D& shape,
                  LayerMask mask, QueryOptions options, std::vector<Hit3D>& hits);

namespace Testing {
// While on (on this thread), every query also walks all of the frame's entity colliders as a
// query did without the collider list and checks that both give the same colliders in the same
// order (InvalidOperationError when not). ColliderListChecks counts the queries checked.
void SetColliderListCheck(bool on);
uint64_t ColliderListChecks();
}  // namespace Testing

// Two-sided ray-triangle test over origin + ray * t for t in [0, 1] (ray is direction times
// length); a ray lying in the triangle's plane misses.
bool RayTriangle(FPVector3 origin, FPVector3 ray, FPVector3 a, FPVector3 b, FPVector3 c, FPVector3& hitPoint);

}  // namespace Simkit::Physics
