/*
 * Writes collider templates into static physics records, placed by a map transform. Sphere and box
 * are described fully by the record, while a mesh also fills the caller's triangle array, which
 * needs room for TriangleCount() entries. The record is reset first, so nothing from an earlier
 * use survives.
 */
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::Shape3DType;

void StaticSphereCollider3D::AddToMap(const FPTransform& transform, int32_t colliderIndex,
                                      Simkit::Physics::StaticCollider3D& record,
                                      Simkit::Physics::StaticTriangle3D* /*triangles*/) const {
  record = Simkit::Physics::StaticCollider3D{};
  record.ShapeType = Shape3DType::Sphere;
  record.Position = transform.TransformPoint(Position);
  record.Rotation = FPQuaternion::Identity;
  // A sphere can't stretch unevenly, so the largest axis wins: radius 2 with scale (1, 3, 2) gives
  // 6.
  record.Radius = Radius * FPMath::Max(transform.Scale.X, FPMath::Max(transform.Scale.Y, transform.Scale.Z));
  record.Layer = Layer;
  record.ColliderIndex = colliderIndex;
}

void StaticBoxCollider3D::AddToMap(const FPTransform& transform, int32_t colliderIndex,
                                   Simkit::Physics::StaticCollider3D& record,
                                   Simkit::Physics::StaticTriangle3D* /*triangles*/) const {
  record = Simkit::Physics::StaticCollider3D{};
  record.ShapeType = Shape3DType::Box;
  record.Position = transform.TransformPoint(Position);
  // The local rotation applies first, then that of the transform.
  record.Rotation = transform.Rotation * FPQuaternion::Euler(Rotation);
  // Extents are half sizes: size 4 with scale 3 gives 6.
  record.Extents = FPVector3::Scale(transform.Scale, FPVector3{Size.X / 2, Size.Y / 2, Size.Z / 2});
  record.Layer = Layer;
  record.ColliderIndex = colliderIndex;
}

void StaticMeshCollider3D::AddToMap(const FPTransform& transform, int32_t colliderIndex,
                                    Simkit::Physics::StaticCollider3D& record,
                                    Simkit::Physics::StaticTriangle3D* triangles) const {
  record = Simkit::Physics::StaticCollider3D{};
  record.ShapeType = Shape3DType::Mesh;
  record.Layer = Layer;
  record.ColliderIndex = colliderIndex;
  // Corners are transformed one by one, so the record keeps its default position and rotation.
  // Indices come in threes: triangle 2 uses Triangles entries 6, 7 and 8.
  const int32_t count = TriangleCount();
  for (int32_t k = 0; k < count; ++k) {
    Simkit::Physics::StaticTriangle3D& tri = triangles[k];
    tri = Simkit::Physics::StaticTriangle3D{};
    tri.V0 = transform.TransformPoint(Vertices[static_cast<size_t>(Triangles[static_cast<size_t>(3 * k)])]);
    tri.V1 =
        transform.TransformPoint(Vertices[static_cast<size_t>(Triangles[static_cast<size_t>(3 * k + 1)])]);
    tri.V2 =
        transform.TransformPoint(Vertices[static_cast<size_t>(Triangles[static_cast<size_t>(3 * k + 2)])]);
    tri.ColliderIndex = colliderIndex;
    tri.TriangleIndex = k;
    tri.ComputeMetadata();
  }
}

}  // namespace ZibbleRaiders::Simulation
