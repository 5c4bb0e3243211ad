#pragma once
// Static level pieces: an asset listing collider components, and the colliders that the map
// writes into the physics' static world when it loads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/FPTransform.h"
#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

// A collider that the map registers with the physics' static world.
class IMapStaticCollider {
 public:
  virtual ~IMapStaticCollider() = default;
  // Mesh triangles the collider contributes.
  virtual int32_t TriangleCount() const = 0;
  // Fills the static collider record (its place is colliderIndex) and writes TriangleCount()
  // triangles from triangles on.
  virtual void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                        Simkit::Physics::StaticCollider3D& record,
                        Simkit::Physics::StaticTriangle3D* triangles) const = 0;
};

// Axis-aligned box of a template mesh.
struct FPBounds3 {
  FPVector3 Center{};
  FPVector3 Extents{};
  constexpr FPVector3 Min() const { return Center - Extents; }
  constexpr FPVector3 Max() const { return Center + Extents; }
};

class SimTemplate : public AssetObject {
 public:
  class Component {
   public:
    virtual ~Component() = default;
    // The component's type name.
    virtual const char* GetDisplayName() const = 0;
  };

  std::string SourceTemplate;  // the engine model; presentation only
  std::vector<std::unique_ptr<Component>> Components;

  // The components of type T, in list order.
  template <class T>
  std::vector<const T*> GetComponentsOfType() const {
    std::vector<const T*> out;
    for (const auto& c : Components)
      if (const T* t = dynamic_cast<const T*>(c.get())) out.push_back(t);
    return out;
  }
};

// Base of the template's collider components: the physics layer (0..31).
class StaticCollider3D : public SimTemplate::Component {
 public:
  int32_t Layer = 0;
};

class StaticSphereCollider3D : public StaticCollider3D, public IMapStaticCollider {
 public:
  FPVector3 Position{};
  FP Radius{};

  const char* GetDisplayName() const override { return "StaticSphereCollider3D"; }
  int32_t TriangleCount() const override { return 0; }
  void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                Simkit::Physics::StaticCollider3D& record,
                Simkit::Physics::StaticTriangle3D* triangles) const override;
};

class StaticBoxCollider3D : public StaticCollider3D, public IMapStaticCollider {
 public:
  FPVector3 Position{};
  FPVector3 Rotation{};  // Euler angles in degrees
  FPVector3 Size{};

  const char* GetDisplayName() const override { return "StaticBoxCollider3D"; }
  int32_t TriangleCount() const override { return 0; }
  void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                Simkit::Physics::StaticCollider3D& record,
                Simkit::Physics::StaticTriangle3D* triangles) const override;
};

class StaticMeshCollider3D : public StaticCollider3D, public IMapStaticCollider {
 public:
  std::vector<int32_t> Triangles;  // three vertex indices per triangle
  std::vector<FPVector3> Vertices;
  FPBounds3 Bounds;

  const char* GetDisplayName() const override { return "StaticMeshCollider3D"; }
  int32_t TriangleCount() const override { return static_cast<int32_t>(Triangles.size() / 3); }
  void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                Simkit::Physics::StaticCollider3D& record,
                Simkit::Physics::StaticTriangle3D* triangles) const override;
};

}  // namespace ZibbleRaiders::Simulation
