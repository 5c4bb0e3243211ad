#pragma once
// Lines and trails drawn as strips that face the camera.
#include "Engine/Renderer.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace Zr::Engine {

// A polyline through its positions (world space, or the object's space without UseWorldSpace),
// its width and colour running from the start values to the end values.
class LineRenderer final : public Renderer {
 public:
  int PositionCount() const noexcept { return static_cast<int>(m_positions.size()); }
  // More positions are added at the origin; fewer drop the last ones.
  void SetPositionCount(int count);
  // Throws Zr::ArgumentOutOfRangeException for an index past the positions.
  glm::vec3 GetPosition(int index) const;
  void SetPosition(int index, const glm::vec3& position);
  void SetPositions(std::vector<glm::vec3> positions) { m_positions = std::move(positions); }
  const std::vector<glm::vec3>& Positions() const noexcept { return m_positions; }
  bool UseWorldSpace() const noexcept { return m_useWorldSpace; }
  void SetUseWorldSpace(bool world) noexcept { m_useWorldSpace = world; }
  bool Loop() const noexcept { return m_loop; }
  void SetLoop(bool loop) noexcept { m_loop = loop; }
  float StartWidth() const noexcept { return m_startWidth; }
  float EndWidth() const noexcept { return m_endWidth; }
  void SetWidth(float start, float end) noexcept {
    m_startWidth = start;
    m_endWidth = end;
  }
  const glm::vec4& StartColor() const noexcept { return m_startColor; }
  const glm::vec4& EndColor() const noexcept { return m_endColor; }
  void SetColors(const glm::vec4& start, const glm::vec4& end) noexcept {
    m_startColor = start;
    m_endColor = end;
  }

  Zr::Engine::Bounds WorldBounds() const override;
  void CollectDraws(RenderCollector& out, const CameraView& view) override;
  void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                   const Material& material) override;
  int SubMeshCount() const override { return 1; }
  static void Reflect(Zr::ClassBuilder<LineRenderer>& c);

 private:
  std::vector<glm::vec3> WorldPoints() const;
  std::vector<glm::vec3> m_positions;
  bool m_useWorldSpace = true;
  bool m_loop = false;
  float m_startWidth = 0.1f, m_endWidth = 0.1f;
  glm::vec4 m_startColor{1.0f}, m_endColor{1.0f};
  std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>();
};

// A trail left behind its object: a point is added when the object has moved at least
// MinVertexDistance since the last one (sampled once per rendered frame, after LateUpdate);
// points older than Time seconds go.
class TrailRenderer final : public Renderer {
 public:
  float Time() const noexcept { return m_time; }
  void SetTime(float seconds) noexcept { m_time = seconds; }
  float MinVertexDistance() const noexcept { return m_minVertexDistance; }
  void SetMinVertexDistance(float d) noexcept { m_minVertexDistance = d; }
  bool Emitting() const noexcept { return m_emitting; }
  void SetEmitting(bool on) noexcept { m_emitting = on; }
  void SetWidth(float start, float end) noexcept {
    m_startWidth = start;
    m_endWidth = end;
  }
  void SetColors(const glm::vec4& start, const glm::vec4& end) noexcept {
    m_startColor = start;
    m_endColor = end;
  }
  const glm::vec4& StartColor() const noexcept { return m_startColor; }
  const glm::vec4& EndColor() const noexcept { return m_endColor; }
  float StartWidth() const noexcept { return m_startWidth; }
  float EndWidth() const noexcept { return m_endWidth; }
  int PositionCount() const noexcept { return static_cast<int>(m_points.size()); }
  glm::vec3 GetPosition(int index) const;
  // Adds a point now (at the current time).
  void AddPosition(const glm::vec3& position);
  void Clear() noexcept { m_points.clear(); }

  void PrepareFrame() override;
  Zr::Engine::Bounds WorldBounds() const override;
  void CollectDraws(RenderCollector& out, const CameraView& view) override;
  void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                   const Material& material) override;
  int SubMeshCount() const override { return 1; }
  static void Reflect(Zr::ClassBuilder<TrailRenderer>& c);

 private:
  struct Point {
    glm::vec3 Position;
    float Born;
  };
  float Now() const;
  std::vector<Point> m_points;
  float m_time = 0.5f;
  float m_minVertexDistance = 0.1f;
  bool m_emitting = true;
  float m_startWidth = 0.2f, m_endWidth = 0.0f;
  glm::vec4 m_startColor{1.0f}, m_endColor{1.0f, 1.0f, 1.0f, 0.0f};
  std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>();
};

// The camera-facing strip through `points` (shared by lines and trails).
void BuildStrip(Mesh& mesh, const std::vector<glm::vec3>& points, const std::vector<float>& widths,
                const std::vector<glm::vec4>& colors, const glm::vec3& cameraPosition);

}  // namespace Zr::Engine
