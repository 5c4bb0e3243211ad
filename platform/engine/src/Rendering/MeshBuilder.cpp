/*
 * Assembles a mesh out of simple solids by appending loose triangles to parallel per-vertex
 * arrays. Each shape method works out its corners in a unit-sized space centred on the origin,
 * passes them through the pose, and hands them to AddTriangle directly or by way of Face.
 * AddTriangle is the single place where vertices are written, so positions, normals, colours, uvs
 * and bone weights stay the same length. The current sub-mesh and bone are builder state: set them
 * before adding the shapes they should apply to. Build then copies the arrays into a new Mesh and
 * leaves the builder as it was.
 */
#include "Engine/MeshBuilder.h"

#include <Zr/Exceptions.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace Zr::Engine {

namespace {
glm::vec3 Place(const PrimitivePose& p, const glm::vec3& unit) {
  return p.Position + p.Rotation * (unit * p.Size);
}
}  // namespace

// The list only grows. Jumping from sub-mesh 0 to 3 also creates 1 and 2, which stay empty unless
// they are selected later.
void MeshBuilder::SetSubMesh(int subMesh) {
  if (subMesh < 0) throw Zr::ArgumentOutOfRangeException("Sub-mesh indices start at 0");
  if (static_cast<std::size_t>(subMesh) >= m_subMeshes.size())
    m_subMeshes.resize(static_cast<std::size_t>(subMesh) + 1);
  m_subMesh = subMesh;
}

void MeshBuilder::AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                              const glm::vec4& color, const glm::vec2& ua, const glm::vec2& ub,
                              const glm::vec2& uc) {
  // The winding decides which way the normal points: a, b, c must run counter-clockwise seen from
  // outside.
  glm::vec3 n = glm::cross(b - a, c - a);
  const float l = glm::length(n);
  // A triangle without area has no direction to normalise, so it gets straight up instead of a
  // division by zero.
  n = l > 1e-12f ? n / l : glm::vec3(0.0f, 1.0f, 0.0f);
  // Vertices are not shared between triangles. Three new ones per call let every triangle carry
  // its own flat normal.
  const auto base = static_cast<std::uint32_t>(m_positions.size());
  const glm::vec3 p[3] = {a, b, c};
  const glm::vec2 uv[3] = {ua, ub, uc};
  for (int i = 0; i < 3; ++i) {
    m_positions.push_back(p[i]);
    m_normals.push_back(n);
    m_colors.push_back(color);
    m_uvs.push_back(uv[i]);
    BoneWeight w;
    if (m_bone >= 0) {
      w.Index[0] = static_cast<std::uint16_t>(m_bone);
      w.Weight[0] = 1.0f;
      m_anyBone = true;
    }
    // A weight is pushed even when no bone is set, to keep one entry per vertex for meshes that
    // mix skinned and unskinned shapes.
    m_weights.push_back(w);
  }
  auto& list = m_subMeshes[static_cast<std::size_t>(m_subMesh)];
  list.push_back(base);
  list.push_back(base + 1);
  list.push_back(base + 2);
}

// A convex face given counter-clockwise as seen from outside.
void MeshBuilder::Face(const std::vector<glm::vec3>& c, const glm::vec4& color) {
  // Fans out from the first corner: n corners give n - 2 triangles, and fewer than three give
  // none. The fan only covers the outline properly if it is convex.
  for (std::size_t i = 1; i + 1 < c.size(); ++i)
    AddTriangle(c[0], c[i], c[i + 1], color, glm::vec2(0.0f), glm::vec2(i == 1 ? 1.0f : 1.0f, 0.0f),
                glm::vec2(1.0f));
}

// Scales the four upper corners, with top.x acting on x and top.y on z. With top (0.5, 1) the
// upper x corners sit at ±0.25 and the lower ones at ±0.5; with (0, 0) the box closes to a
// pyramid.
void MeshBuilder::AddTaperedBox(const PrimitivePose& pose, const glm::vec4& color, const glm::vec2& top) {
  const float h = 0.5f;
  auto v = [&](float x, float y, float z) {
    const glm::vec2 s = y > 0.0f ? top : glm::vec2(1.0f);
    return Place(pose, glm::vec3(x * s.x, y, z * s.y));
  };
  glm::vec3 p[8] = {v(-h, -h, -h), v(h, -h, -h), v(h, h, -h), v(-h, h, -h),
                    v(-h, -h, h),  v(h, -h, h),  v(h, h, h),  v(-h, h, h)};
  Face({p[0], p[3], p[2], p[1]}, color);  // -z
  Face({p[4], p[5], p[6], p[7]}, color);  // +z
  Face({p[0], p[4], p[7], p[3]}, color);  // -x
  Face({p[1], p[2], p[6], p[5]}, color);  // +x
  Face({p[3], p[7], p[6], p[2]}, color);  // +y
  Face({p[0], p[1], p[5], p[4]}, color);  // -y
}

void MeshBuilder::AddBox(const PrimitivePose& pose, const glm::vec4& color) {
  AddTaperedBox(pose, color, glm::vec2(1.0f));
}

void MeshBuilder::AddCylinder(const PrimitivePose& pose, const glm::vec4& color, int sides) {
  if (sides < 3) throw Zr::ArgumentOutOfRangeException("A cylinder needs at least 3 sides");
  std::vector<glm::vec3> bottom, top;
  for (int i = 0; i < sides; ++i) {
    const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
    bottom.push_back(Place(pose, {0.5f * std::cos(a), -0.5f, 0.5f * std::sin(a)}));
    top.push_back(Place(pose, {0.5f * std::cos(a), 0.5f, 0.5f * std::sin(a)}));
  }
  for (int i = 0; i < sides; ++i) {
    // The modulo joins the last side to the first: with 6 sides, side 5 runs to corner 0.
    const int j = (i + 1) % sides;
    Face({bottom[static_cast<std::size_t>(i)], top[static_cast<std::size_t>(i)],
          top[static_cast<std::size_t>(j)], bottom[static_cast<std::size_t>(j)]},
         color);
  }
  // Corners go round from +x towards +z, which is counter-clockwise seen from below. That suits
  // the bottom cap, while the top one has to be reversed to face up.
  std::vector<glm::vec3> cap(top.rbegin(), top.rend());
  Face(cap, color);
  Face(bottom, color);
}

void MeshBuilder::AddSphere(const PrimitivePose& pose, const glm::vec4& color, int bands) {
  if (bands < 2) throw Zr::ArgumentOutOfRangeException("A sphere needs at least 2 bands");
  const int around = bands * 2;
  // lat runs from the top pole (0) to the bottom pole (bands), lon once round the y axis.
  auto at = [&](int lat, int lon) {
    const float t = glm::pi<float>() * static_cast<float>(lat) / static_cast<float>(bands);
    const float p = glm::two_pi<float>() * static_cast<float>(lon) / static_cast<float>(around);
    return Place(pose, glm::vec3(0.5f * std::sin(t) * std::cos(p), 0.5f * std::cos(t),
                                 0.5f * std::sin(t) * std::sin(p)));
  };
  for (int lat = 0; lat < bands; ++lat)
    for (int lon = 0; lon < around; ++lon) {
      glm::vec3 a = at(lat, lon), b = at(lat + 1, lon), c = at(lat + 1, lon + 1), d = at(lat, lon + 1);
      // At a pole two corners of the cell coincide, so one of its two triangles would have no area
      // and is left out. With 2 bands there are 4 cells round and 8 triangles in all, an
      // octahedron.
      if (lat > 0) AddTriangle(a, d, c, color);
      if (lat < bands - 1) AddTriangle(a, c, b, color);
    }
}

// A ramp: full height along the -z edge, falling to nothing at +z.
void MeshBuilder::AddWedge(const PrimitivePose& pose, const glm::vec4& color) {
  const float h = 0.5f;
  auto v = [&](float x, float y, float z) { return Place(pose, {x, y, z}); };
  glm::vec3 b0 = v(-h, -h, -h), b1 = v(h, -h, -h), b2 = v(h, -h, h), b3 = v(-h, -h, h);
  glm::vec3 t0 = v(-h, h, -h), t1 = v(h, h, -h);
  Face({b0, t0, t1, b1}, color);  // back (-z), full height
  Face({b0, b1, b2, b3}, color);  // bottom
  Face({t0, b3, b2, t1}, color);  // slope
  Face({b0, b3, t0}, color);      // -x side
  Face({b1, t1, b2}, color);      // +x side
}

// A one-sided square in the xz plane facing +y; Size.y has no effect because every corner has y 0.
// It bypasses Face to give one continuous mapping over both triangles, u following x and v
// following z.
void MeshBuilder::AddQuad(const PrimitivePose& pose, const glm::vec4& color) {
  glm::vec3 a = Place(pose, {-0.5f, 0.0f, -0.5f}), b = Place(pose, {-0.5f, 0.0f, 0.5f}),
            c = Place(pose, {0.5f, 0.0f, 0.5f}), d = Place(pose, {0.5f, 0.0f, -0.5f});
  AddTriangle(a, b, c, color, {0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f});
  AddTriangle(a, c, d, color, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f});
}

std::shared_ptr<Mesh> MeshBuilder::Build(const std::string& name, std::vector<glm::mat4> bindposes,
                                         std::vector<std::string> boneNames) const {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetName(name);
  mesh->SetVertices(m_positions);
  mesh->SetNormals(m_normals);
  mesh->SetColors(m_colors);
  mesh->SetUVs(m_uvs);
  // Skin data is attached when some vertex was bound to a bone or the caller supplied bindposes.
  // Otherwise the weights and any bone names are dropped.
  if (m_anyBone || !bindposes.empty()) {
    mesh->SetBoneWeights(m_weights);
    mesh->SetBindposes(std::move(bindposes));
    mesh->SetBoneNames(std::move(boneNames));
  }
  // The count comes before the index lists because SetTriangles addresses sub-meshes by number.
  // Bounds and validation come last, once all the data is in place.
  mesh->SetSubMeshCount(static_cast<int>(m_subMeshes.size()));
  for (std::size_t s = 0; s < m_subMeshes.size(); ++s)
    mesh->SetTriangles(m_subMeshes[s], static_cast<int>(s), false);
  mesh->RecalculateBounds();
  mesh->Validate();
  return mesh;
}

}  // namespace Zr::Engine
