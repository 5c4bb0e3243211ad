#pragma once
// The models along the borders between ground types: one clone of an edge piece per edge
// segment, its meshes bent along the segment's strip, kept in a cache by the segment's hash so
// that a rebuild makes only the new segments and removes only the vanished ones.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

#include "Engine/GameObject.h"
#include "Engine/Mesh.h"
#include "ZibbleRaiders/Simulation/Map/TerrainEdges.h"

namespace Zr::Engine {
class Transform;
}

namespace ZibbleRaiders::LevelEditor {

class TerrainEdgeMeshes {
 public:
  struct EdgeMeshObject {
    Zr::Engine::GameObject* go = nullptr;
    std::vector<Zr::Engine::Mesh*> meshes;  // empty when the model has no mesh
  };

  // Makes the "TerrainEdges" root under parent.
  explicit TerrainEdgeMeshes(Zr::Engine::Transform& parent);
  TerrainEdgeMeshes(const TerrainEdgeMeshes&) = delete;
  TerrainEdgeMeshes& operator=(const TerrainEdgeMeshes&) = delete;

  // Prototypes are looked up in db.
  void UpdateEdges(const Simkit::AssetDB& db, const Simulation::TerrainPalette& palette,
                   const Simulation::TerrainEdgeContainer& terrainEdges);
  void CreateMesh(const Simkit::AssetDB& db, Simkit::AssetRef<Simulation::SimTemplate> prototype,
                  Simkit::FPQuaternion rotation, int32_t hash, const Simulation::MeshSegment& strip);
  // Bends one mesh's vertices and normals in place; vertices end relative to origin.
  static void TransformVertices(const glm::vec3& origin, std::vector<glm::vec3>& vertices,
                                std::vector<glm::vec3>& normals, Simkit::FPQuaternion rotation,
                                const Simulation::FPBounds3& bounds, const Simulation::MeshSegment& strip);
  static Simkit::FPVector3 GetNormalizedPos(const Simulation::FPBounds3& bounds, Simkit::FPVector3 position);
  void Destroy();

  Zr::Engine::GameObject* Root() const noexcept { return m_root; }
  const std::unordered_map<int32_t, EdgeMeshObject>& Cache() const noexcept { return m_meshCache; }

 private:
  void DestroyEntry(EdgeMeshObject& entry);

  Zr::Engine::GameObject* m_root = nullptr;
  std::unordered_map<int32_t, EdgeMeshObject> m_meshCache;
  std::unordered_set<int32_t> m_obsolete;
};

}  // namespace ZibbleRaiders::LevelEditor
