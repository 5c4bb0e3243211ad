/*
 * Stores mesh geometry, skinning data and sub-mesh indices, derives bounds and normals from them,
 * and converts the whole to and from JSON. The vertex setters do not compare array lengths, so
 * arrays can be replaced one at a time; Validate checks that they agree. Edits to geometry go
 * through Changed, which raises the version and drops the cached bone boxes. FromText builds a
 * mesh, validates it and then calculates its bounds, which ToText leaves out.
 */
#include "Engine/Mesh.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <glm/gtc/type_ptr.hpp>

#include <limits>

namespace Zr::Engine {

using json = nlohmann::json;

namespace {
[[noreturn]] void Bad(const std::string& address, const std::string& what) {
  throw Zr::FormatException(fmt::format("Mesh '{0}': {1}", address, what));
}

// Reads a flat array whose length must be a multiple of stride: 7 numbers fail for a stride of 3.
// A missing key returns an empty vector, which is how optional data is left out.
std::vector<float> Floats(const json& j, const char* key, std::size_t stride, const std::string& address) {
  std::vector<float> out;
  auto it = j.find(key);
  if (it == j.end()) return out;
  if (!it->is_array() || it->size() % stride != 0)
    Bad(address, fmt::format("\"{0}\" must be an array of {1}-number groups", key, stride));
  out.reserve(it->size());
  for (auto& v : *it) {
    if (!v.is_number()) Bad(address, fmt::format("\"{0}\" must hold numbers", key));
    out.push_back(v.get<float>());
  }
  return out;
}

// Boxes the indexed points, or all points when indices is null. With no points it returns default
// bounds.
Bounds BoundsOf(const std::vector<glm::vec3>& p, const std::vector<std::uint32_t>* indices) {
  // Lets the first point set both corners, so the box is not stretched to the origin.
  bool any = false;
  glm::vec3 lo(0.0f), hi(0.0f);
  auto add = [&](const glm::vec3& v) {
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
  };
  if (indices) {
    // Replacing the vertices with fewer leaves old indices in the sub-meshes; those past the end
    // are skipped.
    for (auto i : *indices)
      if (i < p.size()) add(p[i]);
  } else {
    for (auto& v : p) add(v);
  }
  return any ? Bounds::FromMinMax(lo, hi) : Bounds{};
}
}  // namespace

// The base starts afresh, and neither the version counter nor the cached bone boxes are taken
// over; BoneBounds can rebuild the boxes from the copied data.
Mesh::Mesh(const Mesh& other)
    : Asset(),
      m_name(other.m_name),
      m_positions(other.m_positions),
      m_normals(other.m_normals),
      m_colors(other.m_colors),
      m_uvs(other.m_uvs),
      m_boneWeights(other.m_boneWeights),
      m_bindposes(other.m_bindposes),
      m_boneNames(other.m_boneNames),
      m_subMeshes(other.m_subMeshes),
      m_bounds(other.m_bounds) {}

// Must follow each edit that affects what is drawn or the bone boxes, or BoneBounds would keep
// returning stale ones.
void Mesh::Changed() noexcept {
  ++m_version;
  m_boneBoundsValid = false;
}

void Mesh::Clear() {
  m_positions.clear();
  m_normals.clear();
  m_colors.clear();
  m_uvs.clear();
  m_boneWeights.clear();
  m_bindposes.clear();
  m_boneNames.clear();
  m_subMeshes.clear();
  m_bounds = {};
  Changed();
}

void Mesh::SetVertices(std::vector<glm::vec3> v) {
  m_positions = std::move(v);
  Changed();
}
void Mesh::SetNormals(std::vector<glm::vec3> v) {
  m_normals = std::move(v);
  Changed();
}
void Mesh::SetColors(std::vector<glm::vec4> v) {
  m_colors = std::move(v);
  Changed();
}
void Mesh::SetUVs(std::vector<glm::vec2> v) {
  m_uvs = std::move(v);
  Changed();
}
void Mesh::SetBoneWeights(std::vector<BoneWeight> v) {
  m_boneWeights = std::move(v);
  Changed();
}
void Mesh::SetBindposes(std::vector<glm::mat4> v) {
  m_bindposes = std::move(v);
  Changed();
}
// Names affect neither the geometry nor the bone boxes, so the version is left alone.
void Mesh::SetBoneNames(std::vector<std::string> v) { m_boneNames = std::move(v); }

void Mesh::SetSubMeshCount(int count) {
  if (count < 0) throw Zr::ArgumentOutOfRangeException("The sub-mesh count must not be negative");
  // New sub-meshes start without indices; when the count shrinks, the last ones are lost.
  m_subMeshes.resize(static_cast<std::size_t>(count));
  Changed();
}

// Replaces the indices of one existing sub-mesh, so the vertices and the sub-mesh count must be
// set first. The checks all come before the assignment, and a refused call leaves the mesh as it
// was.
void Mesh::SetTriangles(std::vector<std::uint32_t> indices, int subMesh, bool calculateBounds) {
  if (subMesh < 0 || subMesh >= SubMeshCount())
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Sub-mesh {0} does not exist ({1} sub-meshes)", subMesh, SubMeshCount()));
  if (indices.size() % 3 != 0) throw Zr::ArgumentException("The index count must be a multiple of 3");
  for (auto i : indices)
    if (i >= m_positions.size())
      throw Zr::ArgumentOutOfRangeException(
          fmt::format("Index {0} is past the {1} vertices", i, m_positions.size()));
  auto& s = m_subMeshes[static_cast<std::size_t>(subMesh)];
  s.Indices = std::move(indices);
  // Refreshes the box of this sub-mesh and of the whole mesh. When skipped, both keep their
  // previous values until RecalculateBounds.
  if (calculateBounds) {
    s.Bounds = BoundsOf(m_positions, &s.Indices);
    m_bounds = BoundsOf(m_positions, nullptr);
  }
  Changed();
}

const std::vector<std::uint32_t>& Mesh::GetTriangles(int subMesh) const {
  if (subMesh < 0 || subMesh >= SubMeshCount())
    throw Zr::ArgumentOutOfRangeException(fmt::format("Sub-mesh {0} does not exist", subMesh));
  return m_subMeshes[static_cast<std::size_t>(subMesh)].Indices;
}

std::size_t Mesh::IndexCount() const noexcept {
  std::size_t n = 0;
  for (auto& s : m_subMeshes) n += s.Indices.size();
  return n;
}

const Bounds& Mesh::GetSubMeshBounds(int subMesh) const {
  if (subMesh < 0 || subMesh >= SubMeshCount())
    throw Zr::ArgumentOutOfRangeException(fmt::format("Sub-mesh {0} does not exist", subMesh));
  return m_subMeshes[static_cast<std::size_t>(subMesh)].Bounds;
}

void Mesh::RecalculateBounds() {
  for (auto& s : m_subMeshes) s.Bounds = BoundsOf(m_positions, &s.Indices);
  m_bounds = BoundsOf(m_positions, nullptr);
  Changed();
}

// Sums the face normals at each vertex and normalises the result. Vertices shared between
// triangles, even across sub-meshes, come out smooth; a hard edge needs duplicated vertices.
// Indices must fit the current positions.
void Mesh::RecalculateNormals() {
  std::vector<glm::vec3> n(m_positions.size(), glm::vec3(0.0f));
  for (auto& s : m_subMeshes)
    for (std::size_t i = 0; i + 2 < s.Indices.size(); i += 3) {
      auto a = s.Indices[i], b = s.Indices[i + 1], c = s.Indices[i + 2];
      // Left unnormalised on purpose of weighting: its length is twice the triangle's area. Right
      // triangles with legs of 1 and 2 give lengths 1 and 4, so the larger one pulls four times as
      // hard.
      glm::vec3 f = glm::cross(m_positions[b] - m_positions[a], m_positions[c] - m_positions[a]);
      n[a] += f;
      n[b] += f;
      n[c] += f;
    }
  for (auto& v : n) {
    float l = glm::length(v);
    // A vertex without triangles, or whose faces cancel out, gets an upward normal instead of NaN.
    v = l > 1e-12f ? v / l : glm::vec3(0.0f, 1.0f, 0.0f);
  }
  m_normals = std::move(n);
  Changed();
}

// Returns one box per bind pose around the vertices that bone influences, in the mesh's own space.
// It is computed on the first call after a change and cached; the reference points at that cache,
// whose contents the next rebuild replaces.
const std::vector<Bounds>& Mesh::BoneBounds() const {
  if (m_boneBoundsValid) return m_boneBounds;
  std::size_t bones = m_bindposes.size();
  m_boneBounds.assign(bones, Bounds{});
  std::vector<bool> seen(bones, false);
  // Stops at the shorter array, as the setters allow weights and positions to differ in length.
  for (std::size_t v = 0; v < m_boneWeights.size() && v < m_positions.size(); ++v)
    for (int k = 0; k < 4; ++k) {
      auto& w = m_boneWeights[v];
      std::size_t b = w.Index[static_cast<std::size_t>(k)];
      // Slots without weight are unused, and an index without a bind pose has no box to grow.
      if (w.Weight[static_cast<std::size_t>(k)] <= 0.0f || b >= bones) continue;
      // The first vertex starts the box at its own position; growing the default box would draw in
      // the origin. Bones without vertices keep the default.
      if (!seen[b]) {
        m_boneBounds[b] = Bounds{m_positions[v], glm::vec3(0.0f)};
        seen[b] = true;
      } else {
        m_boneBounds[b].Encapsulate(m_positions[v]);
      }
    }
  m_boneBoundsValid = true;
  return m_boneBounds;
}

// Throws on the first inconsistency: a per-vertex array that is neither empty nor as long as the
// positions, a weighted bone without a bind pose, or a triangle index past the vertices.
void Mesh::Validate() const {
  const std::size_t n = m_positions.size();
  auto check = [&](std::size_t size, const char* what) {
    // Empty means the data is absent, which is allowed.
    if (size != 0 && size != n)
      throw Zr::InvalidOperationException(
          fmt::format("Mesh '{0}': {1} {2} for {3} vertices", m_name, size, what, n));
  };
  check(m_normals.size(), "normals");
  check(m_colors.size(), "colours");
  check(m_uvs.size(), "UVs");
  check(m_boneWeights.size(), "bone weights");
  for (auto& w : m_boneWeights)
    for (int k = 0; k < 4; ++k)
      if (w.Weight[static_cast<std::size_t>(k)] > 0.0f &&
          w.Index[static_cast<std::size_t>(k)] >= m_bindposes.size())
        throw Zr::InvalidOperationException(fmt::format("Mesh '{0}': bone index {1} without a bind pose",
                                                        m_name, w.Index[static_cast<std::size_t>(k)]));
  for (auto& s : m_subMeshes)
    for (auto i : s.Indices)
      if (i >= n)
        throw Zr::InvalidOperationException(
            fmt::format("Mesh '{0}': index {1} past the vertices", m_name, i));
}

// Reads the format that ToText writes. Errors in the checked structure are thrown as a
// FormatException naming the address, and the mesh is returned only after passing Validate.
std::shared_ptr<Mesh> Mesh::FromText(const std::string& text, const std::string& address) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) Bad(address, "malformed JSON");
  auto mesh = std::make_shared<Mesh>();
  mesh->m_name = j.value("name", address);
  auto pos = Floats(j, "positions", 3, address);
  auto nor = Floats(j, "normals", 3, address);
  auto col = Floats(j, "colors", 4, address);
  auto uv = Floats(j, "uvs", 2, address);
  auto bw = Floats(j, "boneWeights", 4, address);
  for (std::size_t i = 0; i < pos.size(); i += 3)
    mesh->m_positions.emplace_back(pos[i], pos[i + 1], pos[i + 2]);
  for (std::size_t i = 0; i < nor.size(); i += 3)
    mesh->m_normals.emplace_back(nor[i], nor[i + 1], nor[i + 2]);
  for (std::size_t i = 0; i < col.size(); i += 4)
    mesh->m_colors.emplace_back(col[i], col[i + 1], col[i + 2], col[i + 3]);
  for (std::size_t i = 0; i < uv.size(); i += 2) mesh->m_uvs.emplace_back(uv[i], uv[i + 1]);
  if (auto bi = j.find("boneIndices"); bi != j.end()) {
    // Floats has already made the weight count a multiple of 4, so equal lengths let the loop read
    // four of each per vertex.
    if (!bi->is_array() || bi->size() != bw.size())
      Bad(address, "\"boneIndices\" and \"boneWeights\" must be as long");
    for (std::size_t i = 0; i < bw.size(); i += 4) {
      BoneWeight w;
      for (std::size_t k = 0; k < 4; ++k) {
        auto& v = (*bi)[i + k];
        // Checked at 64 bits before narrowing: 65535 fits, while 65536 would wrap to bone 0.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max())
          Bad(address, "bone indices must be small whole numbers");
        w.Index[k] = static_cast<std::uint16_t>(v.get<std::uint64_t>());
        w.Weight[k] = bw[i + k];
      }
      mesh->m_boneWeights.push_back(w);
    }
  } else if (!bw.empty()) {
    Bad(address, "\"boneWeights\" needs \"boneIndices\"");
  }
  if (auto bp = j.find("bindposes"); bp != j.end()) {
    if (!bp->is_array()) Bad(address, "\"bindposes\" must be an array of matrices");
    for (auto& m : *bp) {
      if (!m.is_array() || m.size() != 16) Bad(address, "a bind pose has 16 numbers");
      glm::mat4 out;
      // The 16 numbers fill the matrix in glm's column order, so the first four are the first
      // column. ToText writes them the same way.
      float* f = glm::value_ptr(out);
      for (std::size_t k = 0; k < 16; ++k) {
        if (!m[k].is_number()) Bad(address, "a bind pose has 16 numbers");
        f[k] = m[k].get<float>();
      }
      mesh->m_bindposes.push_back(out);
    }
  }
  if (auto bn = j.find("boneNames"); bn != j.end()) {
    if (!bn->is_array()) Bad(address, "\"boneNames\" must be an array of texts");
    for (auto& n : *bn) {
      if (!n.is_string()) Bad(address, "\"boneNames\" must be an array of texts");
      mesh->m_boneNames.push_back(n.get<std::string>());
    }
  }
  auto sm = j.find("submeshes");
  // Unlike the other arrays this one is required, though it may be empty.
  if (sm == j.end() || !sm->is_array()) Bad(address, "needs \"submeshes\", an array of index arrays");
  mesh->m_subMeshes.resize(sm->size());
  for (std::size_t s = 0; s < sm->size(); ++s) {
    auto& list = (*sm)[s];
    if (!list.is_array() || list.size() % 3 != 0) Bad(address, "a sub-mesh is an array of triangle indices");
    auto& out = mesh->m_subMeshes[s].Indices;
    out.reserve(list.size());
    for (auto& i : list) {
      if (!i.is_number_unsigned()) Bad(address, "indices must be whole numbers");
      auto v = i.get<std::uint64_t>();
      // Compared at full width, so a huge index cannot wrap into range when cast to 32 bits.
      if (v >= mesh->m_positions.size()) Bad(address, fmt::format("index {0} is past the vertices", v));
      out.push_back(static_cast<std::uint32_t>(v));
    }
  }
  // Validate needs the weights, bind poses and sub-meshes filled in. Its exception is rethrown as
  // a format error that carries the address.
  try {
    mesh->Validate();
  } catch (const Zr::Exception& e) {
    Bad(address, e.Message());
  }
  // Bounds are not part of the text, so they are derived here from the positions and indices.
  mesh->RecalculateBounds();
  return mesh;
}

// Leaves out empty arrays, which FromText reads back as empty, but writes the sub-meshes even when
// there are none, because FromText insists on them.
std::string Mesh::ToText() const {
  json j;
  j["name"] = m_name;
  // Views a vector of glm values as one run of floats, which relies on their components being
  // packed without gaps: 2 positions are written as 6 numbers. The null pointer for an empty
  // vector goes with a count of 0 and is not read.
  auto put = [&](const char* key, const float* data, std::size_t count) {
    if (count == 0) return;
    json a = json::array();
    for (std::size_t i = 0; i < count; ++i) a.push_back(data[i]);
    j[key] = std::move(a);
  };
  put("positions", m_positions.empty() ? nullptr : &m_positions[0].x, m_positions.size() * 3);
  put("normals", m_normals.empty() ? nullptr : &m_normals[0].x, m_normals.size() * 3);
  put("colors", m_colors.empty() ? nullptr : &m_colors[0].x, m_colors.size() * 4);
  put("uvs", m_uvs.empty() ? nullptr : &m_uvs[0].x, m_uvs.size() * 2);
  if (!m_boneWeights.empty()) {
    // Indices and weights are written in step, four per vertex, giving the equal lengths that
    // FromText checks.
    json bi = json::array(), bw = json::array();
    for (auto& w : m_boneWeights)
      for (std::size_t k = 0; k < 4; ++k) {
        bi.push_back(w.Index[k]);
        bw.push_back(w.Weight[k]);
      }
    j["boneIndices"] = std::move(bi);
    j["boneWeights"] = std::move(bw);
  }
  if (!m_bindposes.empty()) {
    json bp = json::array();
    for (auto& m : m_bindposes) {
      json a = json::array();
      const float* f = glm::value_ptr(m);
      for (int k = 0; k < 16; ++k) a.push_back(f[k]);
      bp.push_back(std::move(a));
    }
    j["bindposes"] = std::move(bp);
  }
  if (!m_boneNames.empty()) j["boneNames"] = m_boneNames;
  json sm = json::array();
  for (auto& s : m_subMeshes) sm.push_back(s.Indices);
  j["submeshes"] = std::move(sm);
  return j.dump();
}

}  // namespace Zr::Engine
