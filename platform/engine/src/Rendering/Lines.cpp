/*
 * Draws lines and trails as flat ribbons turned towards the camera. Both renderers gather
 * world-space points with a width and colour for each, pass them to BuildStrip to refill their
 * mesh, and submit it with an identity matrix. A line's points are set by the caller; a trail
 * collects its own in PrepareFrame and lets them expire by age. Since the ribbon depends on the
 * camera position, the mesh is rebuilt on each CollectDraw.
 */
#include "Engine/Lines.h"

#include "Engine/RenderBackend.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "ListCodec.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <algorithm>

namespace Zr::Engine {

// Gives each point two vertices, half a width to either side, and joins neighbours with two
// triangles: 3 points make 6 vertices and 12 indices. Widths and colours must be at least as long
// as points. With fewer than 2 points the mesh is emptied, which callers detect by its vertex
// count.
void BuildStrip(Mesh& mesh, const std::vector<glm::vec3>& points, const std::vector<float>& widths,
                const std::vector<glm::vec4>& colors, const glm::vec3& camera) {
  std::vector<glm::vec3> pos;
  std::vector<glm::vec4> col;
  std::vector<glm::vec2> uv;
  std::vector<std::uint32_t> idx;
  const std::size_t n = points.size();
  if (n >= 2) {
    for (std::size_t i = 0; i < n; ++i) {
      // The direction at an inner point runs between its two neighbours, which smooths corners; an
      // end point stands in for its missing neighbour.
      const glm::vec3 prev = points[i == 0 ? 0 : i - 1], next = points[i + 1 < n ? i + 1 : n - 1];
      glm::vec3 dir = next - prev;
      // Coinciding neighbours have no direction, and normalising a zero vector would give NaN.
      if (glm::dot(dir, dir) < 1e-12f) dir = glm::vec3(1.0f, 0.0f, 0.0f);
      // Perpendicular to both the line and the view ray, so the ribbon shows its face. For a line
      // along +X at the origin and a camera at z = -5, the cross product is (0, -5, 0) and side
      // becomes (0, -1, 0).
      glm::vec3 side = glm::cross(glm::normalize(dir), points[i] - camera);
      const float l = glm::length(side);
      // Looking straight along the line leaves no sideways direction, so a fixed one is used.
      side = l > 1e-8f ? side / l : glm::vec3(0.0f, 1.0f, 0.0f);
      side *= widths[i] * 0.5f;
      pos.push_back(points[i] - side);
      pos.push_back(points[i] + side);
      col.push_back(colors[i]);
      col.push_back(colors[i]);
      const float t = static_cast<float>(i) / static_cast<float>(n - 1);
      uv.emplace_back(t, 0.0f);
      uv.emplace_back(t, 1.0f);
      if (i + 1 < n) {
        const auto b = static_cast<std::uint32_t>(i * 2);
        // Point i owns vertices 2i and 2i + 1. For i = 1 the triangles are 2, 3, 5 and 2, 5, 4.
        idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
      }
    }
  }
  // Vertices and the sub-mesh must be in place before SetTriangles, which checks the indices
  // against both. Bounds are not calculated because the renderers derive their own in WorldBounds.
  mesh.SetVertices(std::move(pos));
  mesh.SetColors(std::move(col));
  mesh.SetUVs(std::move(uv));
  if (mesh.SubMeshCount() != 1) mesh.SetSubMeshCount(1);
  mesh.SetTriangles(std::move(idx), 0, false);
}

// --- lines -------------------------------------------------------------------------------------------

void LineRenderer::Reflect(Zr::ClassBuilder<LineRenderer>& c) {
  c.Name("Engine.LineRenderer")
      .Base<Renderer>()
      .Field<&LineRenderer::m_positions>("m_positions")
      .Field<&LineRenderer::m_useWorldSpace>("m_useWorldSpace")
      .Field<&LineRenderer::m_loop>("m_loop")
      .Field<&LineRenderer::m_startWidth>("m_startWidth")
      .Field<&LineRenderer::m_endWidth>("m_endWidth")
      .Field<&LineRenderer::m_startColor>("m_startColor")
      .Field<&LineRenderer::m_endColor>("m_endColor");
}

void LineRenderer::SetPositionCount(int count) {
  if (count < 0) throw Zr::ArgumentOutOfRangeException("A line cannot have fewer than 0 positions");
  // Growing adds points at the origin and keeps the existing ones; shrinking drops the last ones.
  m_positions.resize(static_cast<std::size_t>(count), glm::vec3(0.0f));
}

glm::vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount())
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Position {0} of a line of {1}", index, PositionCount()));
  return m_positions[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
  if (index < 0 || index >= PositionCount())
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Position {0} of a line of {1}", index, PositionCount()));
  m_positions[static_cast<std::size_t>(index)] = position;
}

// Returns a copy in world space, whichever space the positions are stored in.
std::vector<glm::vec3> LineRenderer::WorldPoints() const {
  std::vector<glm::vec3> points = m_positions;
  if (!m_useWorldSpace) {
    const glm::mat4 m = GetTransform().LocalToWorldMatrix();
    for (auto& p : points) p = glm::vec3(m * glm::vec4(p, 1.0f));
  }
  // Closes the loop by repeating the first point, so 4 corners become 5 points and the end width
  // and colour land back on the first corner. Two points are left open, since closing them would
  // only retrace the segment.
  if (m_loop && points.size() > 2) points.push_back(points.front());
  return points;
}

Bounds LineRenderer::WorldBounds() const {
  auto points = WorldPoints();
  if (points.empty()) return Bounds{GetTransform().Position(), glm::vec3(0.0f)};
  // Starting from the first point keeps the world origin out of the box.
  Bounds b{points[0], glm::vec3(0.0f)};
  for (auto& p : points) b.Encapsulate(p);
  // The ribbon can turn any way with the camera, so half the larger width is added on all axes.
  b.Extents += glm::vec3(std::max(m_startWidth, m_endWidth) * 0.5f);
  return b;
}

void LineRenderer::CollectDraws(RenderCollector& out, const CameraView& view) {
  if (auto m = SharedMaterial()) CollectDraw(out, view, 0, *m);
}

void LineRenderer::CollectDraw(RenderCollector& out, const CameraView& view, int, const Material& material) {
  auto points = WorldPoints();
  std::vector<float> widths(points.size());
  std::vector<glm::vec4> colors(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A single point takes the start values, avoiding a division by zero.
    const float t = points.size() > 1 ? static_cast<float>(i) / static_cast<float>(points.size() - 1) : 0.0f;
    widths[i] = glm::mix(m_startWidth, m_endWidth, t);
    colors[i] = glm::mix(m_startColor, m_endColor, t);
  }
  BuildStrip(*m_mesh, points, widths, colors, view.Position);
  if (m_mesh->VertexCount() == 0) return;
  // The points are already in world space, so the matrix is the identity. An empty property block
  // is passed as null.
  out.Add(*m_mesh, 0, material, glm::mat4(1.0f), m_block.IsEmpty() ? nullptr : &m_block.Sheet(), true);
}

// --- trails ------------------------------------------------------------------------------------------

void TrailRenderer::Reflect(Zr::ClassBuilder<TrailRenderer>& c) {
  // The collected points are not among the reflected fields, only the settings that shape them.
  c.Name("Engine.TrailRenderer")
      .Base<Renderer>()
      .Field<&TrailRenderer::m_time>("m_time")
      .Field<&TrailRenderer::m_minVertexDistance>("m_minVertexDistance")
      .Field<&TrailRenderer::m_emitting>("m_emitting")
      .Field<&TrailRenderer::m_startWidth>("m_startWidth")
      .Field<&TrailRenderer::m_endWidth>("m_endWidth")
      .Field<&TrailRenderer::m_startColor>("m_startColor")
      .Field<&TrailRenderer::m_endColor>("m_endColor");
}

float TrailRenderer::Now() const { return IsAttached() ? GetWorld().Time().Time : 0.0f; }

glm::vec3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount())
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Position {0} of a trail of {1}", index, PositionCount()));
  return m_points[static_cast<std::size_t>(index)].Position;
}

// Adds a point regardless of the emitting flag and the minimum distance.
void TrailRenderer::AddPosition(const glm::vec3& position) { m_points.push_back({position, Now()}); }

void TrailRenderer::PrepareFrame() {
  const float now = Now();
  // Expiry runs before the emitting test, so a trail that has stopped emitting still fades out.
  // With a time of 5, a point born at 2 survives at 7 and goes after that.
  std::erase_if(m_points, [&](const Point& p) { return now - p.Born > m_time; });
  if (!m_emitting) return;
  const glm::vec3 here = GetTransform().Position();
  // New points go at the back, which keeps the list oldest first. Once all points have expired,
  // one is added even if the object has not moved.
  if (m_points.empty() || glm::distance(m_points.back().Position, here) >= m_minVertexDistance)
    m_points.push_back({here, now});
}

Bounds TrailRenderer::WorldBounds() const {
  if (m_points.empty()) return Bounds{GetTransform().Position(), glm::vec3(0.0f)};
  Bounds b{m_points[0].Position, glm::vec3(0.0f)};
  for (auto& p : m_points) b.Encapsulate(p.Position);
  b.Extents += glm::vec3(std::max(m_startWidth, m_endWidth) * 0.5f);
  return b;
}

void TrailRenderer::CollectDraws(RenderCollector& out, const CameraView& view) {
  if (auto m = SharedMaterial()) CollectDraw(out, view, 0, *m);
}

void TrailRenderer::CollectDraw(RenderCollector& out, const CameraView& view, int, const Material& material) {
  // Newest first, so the width and colour run from the object backwards.
  std::vector<glm::vec3> points;
  std::vector<float> widths;
  std::vector<glm::vec4> colors;
  const float now = Now();
  for (auto it = m_points.rbegin(); it != m_points.rend(); ++it) {
    // Age as a share of the lifetime: with a time of 2, a point born at 9 is at 0.5 when the clock
    // reads 10. A zero lifetime gives the end values instead of dividing by zero.
    const float t = m_time > 0.0f ? std::clamp((now - it->Born) / m_time, 0.0f, 1.0f) : 1.0f;
    points.push_back(it->Position);
    widths.push_back(glm::mix(m_startWidth, m_endWidth, t));
    colors.push_back(glm::mix(m_startColor, m_endColor, t));
  }
  BuildStrip(*m_mesh, points, widths, colors, view.Position);
  if (m_mesh->VertexCount() == 0) return;
  out.Add(*m_mesh, 0, material, glm::mat4(1.0f), m_block.IsEmpty() ? nullptr : &m_block.Sheet(), true);
}

namespace Detail {
void RegisterLineTypes(Zr::ModuleBuilder& m) {
  m.Class<LineRenderer>().Class<TrailRenderer>();
  // LineRenderer's positions are a reflected vector of glm::vec3, which needs this codec to be
  // read from and written to JSON.
  RegisterListCodec<glm::vec3>();
}
}  // namespace Detail

}  // namespace Zr::Engine
