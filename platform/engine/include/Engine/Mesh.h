#pragma once
// Triangle meshes: positions, normals, vertex colours, one UV channel, bone weights and bind
// poses for skinning, and sub-meshes (one index list each, drawn with one material each).
//
// Text form (generated content, see tools/content): a JSON object
//   {"name": "Crate", "positions": [x, y, z, ...], "normals": [...], "colors": [r, g, b, a, ...],
//    "uvs": [u, v, ...], "boneIndices": [i0, i1, i2, i3, ...], "boneWeights": [w0, w1, w2, w3, ...],
//    "bindposes": [[16 numbers, column major], ...], "boneNames": ["Hips", ...],
//    "submeshes": [[i, j, k, ...], ...]}
// where every array but "positions" and "submeshes" may be left out.
#include "Engine/Assets.h"
#include "Engine/Bounds.h"
#include "Engine/GpuResource.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

struct BoneWeight {
  std::array<std::uint16_t, 4> Index{0, 0, 0, 0};
  std::array<float, 4> Weight{0.0f, 0.0f, 0.0f, 0.0f};
};

class Mesh final : public Asset {
 public:
  Mesh() = default;
  // A copy with the same data and a version of its own (the per-holder copies of bent meshes).
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh&) = delete;

  static std::shared_ptr<Mesh> FromText(const std::string& text, const std::string& address);
  std::string ToText() const;

  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  // Removes everything (vertices, sub-meshes, skinning).
  void Clear();

  std::size_t VertexCount() const noexcept { return m_positions.size(); }
  const std::vector<glm::vec3>& Vertices() const noexcept { return m_positions; }
  const std::vector<glm::vec3>& Normals() const noexcept { return m_normals; }
  const std::vector<glm::vec4>& Colors() const noexcept { return m_colors; }
  const std::vector<glm::vec2>& UVs() const noexcept { return m_uvs; }
  const std::vector<BoneWeight>& BoneWeights() const noexcept { return m_boneWeights; }
  const std::vector<glm::mat4>& Bindposes() const noexcept { return m_bindposes; }
  const std::vector<std::string>& BoneNames() const noexcept { return m_boneNames; }

  // Per-vertex arrays other than positions must be empty or as long as the positions; a mesh
  // whose arrays disagree is refused when drawn (Zr::InvalidOperationException from Validate).
  void SetVertices(std::vector<glm::vec3> v);
  void SetNormals(std::vector<glm::vec3> v);
  void SetColors(std::vector<glm::vec4> v);
  void SetUVs(std::vector<glm::vec2> v);
  void SetBoneWeights(std::vector<BoneWeight> v);
  void SetBindposes(std::vector<glm::mat4> v);
  void SetBoneNames(std::vector<std::string> v);

  int SubMeshCount() const noexcept { return static_cast<int>(m_subMeshes.size()); }
  // Fewer sub-meshes drop the last ones; more add empty ones.
  void SetSubMeshCount(int count);
  // Throws Zr::ArgumentOutOfRangeException for an index past a vertex or a sub-mesh that does
  // not exist, Zr::ArgumentException when the count is not a multiple of 3.
  void SetTriangles(std::vector<std::uint32_t> indices, int subMesh, bool calculateBounds = true);
  const std::vector<std::uint32_t>& GetTriangles(int subMesh) const;
  std::size_t IndexCount() const noexcept;
  // Bounds of one sub-mesh's vertices (in mesh space) and of the whole mesh.
  const Zr::Engine::Bounds& GetSubMeshBounds(int subMesh) const;
  const Zr::Engine::Bounds& GetBounds() const noexcept { return m_bounds; }
  void RecalculateBounds();
  // Flat-per-vertex normals from the triangles (area weighted).
  void RecalculateNormals();
  // For each bone, the bounds (bind space, i.e. the mesh's own space) of the vertices that
  // bone moves; empty boxes for bones that move nothing.
  const std::vector<Zr::Engine::Bounds>& BoneBounds() const;

  // Throws Zr::InvalidOperationException when per-vertex arrays or bone indices disagree.
  void Validate() const;

  // Grows with every change, so a backend knows when to upload again.
  std::uint64_t Version() const noexcept { return m_version; }
  // The backend's buffers for this mesh (set by the render backend only).
  std::shared_ptr<GpuResource>& Gpu() const noexcept { return m_gpu; }

 private:
  void Changed() noexcept;

  struct SubMesh {
    std::vector<std::uint32_t> Indices;
    Zr::Engine::Bounds Bounds;
  };
  std::string m_name;
  std::vector<glm::vec3> m_positions;
  std::vector<glm::vec3> m_normals;
  std::vector<glm::vec4> m_colors;
  std::vector<glm::vec2> m_uvs;
  std::vector<BoneWeight> m_boneWeights;
  std::vector<glm::mat4> m_bindposes;
  std::vector<std::string> m_boneNames;
  std::vector<SubMesh> m_subMeshes;
  Zr::Engine::Bounds m_bounds;
  mutable std::vector<Zr::Engine::Bounds> m_boneBounds;
  mutable bool m_boneBoundsValid = false;
  std::uint64_t m_version = 1;
  mutable std::shared_ptr<GpuResource> m_gpu;
};

}  // namespace Zr::Engine
