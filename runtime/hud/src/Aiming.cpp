#include "ZibbleRaiders/UI/HUD/Aiming.h"

#include <algorithm>
#include <cmath>

#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>

namespace ZibbleRaiders::UI::HUD {

glm::vec3 AimTrajectoryIndicator::CatmullRom(float t, const glm::vec3& p0, const glm::vec3& p1,
                                             const glm::vec3& p2, const glm::vec3& p3) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

glm::vec3 AimTrajectoryIndicator::CatmullRom(const glm::vec3* points, int count, float f) {
  const float g = static_cast<float>(count - 1) * f;
  // The small bias keeps the last point inside the last segment.
  const int k = std::clamp(static_cast<int>(g - 0.0001f), 0, count - 2);
  const glm::vec3& p1 = points[k];
  const glm::vec3& p2 = points[k + 1];
  const glm::vec3 p0 = k < 1 ? 2.0f * p1 - p2 : points[k - 1];
  const glm::vec3 p3 = k + 1 < count - 1 ? points[k + 2] : 2.0f * p2 - p1;
  return CatmullRom(g - static_cast<float>(k), p0, p1, p2, p3);
}

std::vector<glm::vec3> AimTrajectoryIndicator::LinePoints(const std::vector<glm::vec3>& path,
                                                          const glm::vec3& visualOffset) {
  const int n = static_cast<int>(path.size());
  if (n < 2) return {};
  const float length = glm::distance(path.front(), path.back());
  if (length <= 2.0f) return {};
  std::vector<glm::vec3> points(static_cast<std::size_t>(n) + 2);
  points.front() = path.front() + visualOffset;
  points.back() = path.back();
  for (int i = 0; i < n; ++i) {
    const float along = std::clamp(static_cast<float>(i) / static_cast<float>(n - 1), 0.0f, 1.0f);
    const float t = 1.0f / length + (1.0f - 2.0f / length) * along;
    points[static_cast<std::size_t>(i) + 1] = CatmullRom(path.data(), n, t) + visualOffset * (1.0f - t);
  }
  return points;
}

void AimTrajectoryIndicator::ShowTrajectory(const std::vector<glm::vec3>& path,
                                            const glm::vec3& visualOffset) {
  Zr::Engine::LineRenderer* line = m_line.Get();
  if (line == nullptr) return;
  std::vector<glm::vec3> points = LinePoints(path, visualOffset);
  if (points.empty()) {
    HideTrajectory();
    return;
  }
  line->SetPositions(std::move(points));
  line->GetGameObject().SetActive(true);
}

void AimTrajectoryIndicator::ShowTrajectory(const Simulation::ProjectileTrajectory& trajectory,
                                            const glm::vec3& visualOffset) {
  std::vector<glm::vec3> path;
  path.reserve(trajectory.Positions().size());
  for (const auto& p : trajectory.Positions())
    path.emplace_back(ToFloat(p.X.RawValue), ToFloat(p.Y.RawValue), ToFloat(p.Z.RawValue));
  ShowTrajectory(path, visualOffset);
}

void AimTrajectoryIndicator::HideTrajectory() {
  if (auto* line = m_line.Get()) line->GetGameObject().SetActive(false);
}

void AimTrajectoryIndicator::HideHitImage() {
  if (auto* image = m_hitPointImage.Get()) image->GetGameObject().SetActive(false);
}

void AimTrajectoryIndicator::Reflect(Zr::ClassBuilder<AimTrajectoryIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.AimTrajectoryIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&AimTrajectoryIndicator::m_hitPointImage>("m_hitPointImage")
      .Field<&AimTrajectoryIndicator::m_line>("m_line");
}

}  // namespace ZibbleRaiders::UI::HUD
