#pragma once
// Builds low-poly meshes from primitives (boxes, cylinders, spheres, wedges, quads), each with
// one colour and optionally bound to one bone, into one sub-mesh. Faces are flat (every face
// has its own vertices and normal), as the game's blocky look wants.
#include "Engine/Mesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

struct PrimitivePose {
  glm::vec3 Position{0.0f};
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 Size{1.0f};  // full extents (a box's edge lengths, a cylinder's diameter x height x diameter)
};

class MeshBuilder {
 public:
  // Later primitives go into this sub-mesh (created as needed).
  void SetSubMesh(int subMesh);
  // Later primitives move with this bone (weight 1); -1 for none.
  void SetBone(int bone) noexcept { m_bone = bone; }

  void AddBox(const PrimitivePose& pose, const glm::vec4& color);
  // A box whose top face is scaled by `topScale` (a tapered block: heads, barrels, hulls).
  void AddTaperedBox(const PrimitivePose& pose, const glm::vec4& color, const glm::vec2& topScale);
  // An n-sided prism standing along y (n at least 3).
  void AddCylinder(const PrimitivePose& pose, const glm::vec4& color, int sides = 8);
  // A low sphere (latitude x longitude bands).
  void AddSphere(const PrimitivePose& pose, const glm::vec4& color, int bands = 6);
  // A ramp: full height at -z, zero at +z.
  void AddWedge(const PrimitivePose& pose, const glm::vec4& color);
  // A square in the x/z plane facing +y, uv from 0 to 1.
  void AddQuad(const PrimitivePose& pose, const glm::vec4& color);
  // A triangle with its own normal.
  void AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& color,
                   const glm::vec2& ua = glm::vec2(0.0f), const glm::vec2& ub = glm::vec2(0.0f),
                   const glm::vec2& uc = glm::vec2(0.0f));

  std::size_t VertexCount() const noexcept { return m_positions.size(); }
  // The mesh with bounds; with bones used, `bindposes` gives each bone's bind pose (its count is
  // the mesh's bone count).
  std::shared_ptr<Mesh> Build(const std::string& name, std::vector<glm::mat4> bindposes = {},
                              std::vector<std::string> boneNames = {}) const;

 private:
  void Face(const std::vector<glm::vec3>& corners, const glm::vec4& color);
  std::vector<glm::vec3> m_positions;
  std::vector<glm::vec3> m_normals;
  std::vector<glm::vec4> m_colors;
  std::vector<glm::vec2> m_uvs;
  std::vector<BoneWeight> m_weights;
  std::vector<std::vector<std::uint32_t>> m_subMeshes{1};
  int m_subMesh = 0;
  int m_bone = -1;
  bool m_anyBone = false;
};

}  // namespace Zr::Engine
