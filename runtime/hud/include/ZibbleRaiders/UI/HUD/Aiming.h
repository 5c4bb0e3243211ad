#pragma once
// The aiming display's predicted projectile path: a line through the simulated path points as a
// uniform Catmull-Rom curve that starts at the weapon model's muzzle and ends exactly at the
// simulated end point, and the marker where the shot lands.
#include <vector>

#include <glm/glm.hpp>

#include <Engine/GameObject.h>
#include <Engine/Lines.h>
#include <Engine/Ref.h>
#include <Engine/UI/Graphic.h>

namespace ZibbleRaiders::Simulation {
class ProjectileTrajectory;
}

namespace ZibbleRaiders::UI::HUD {

class AimTrajectoryIndicator final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_hitPointImage;
  Zr::Engine::Ref<Zr::Engine::LineRenderer> m_line;

  // The uniform Catmull-Rom point at `f` (0..1) along `count` (at least 2) points.
  static glm::vec3 CatmullRom(const glm::vec3* points, int count, float f);
  static glm::vec3 CatmullRom(float t, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                              const glm::vec3& p3);
  // The line's points for a path: the muzzle, the curve with the visual offset fading out, and
  // the simulated end. Empty when the path is 2 units long or shorter.
  static std::vector<glm::vec3> LinePoints(const std::vector<glm::vec3>& path, const glm::vec3& visualOffset);

  void ShowTrajectory(const std::vector<glm::vec3>& path, const glm::vec3& visualOffset);
  void ShowTrajectory(const Simulation::ProjectileTrajectory& trajectory, const glm::vec3& visualOffset);
  void HideTrajectory();
  void HideHitImage();

  static void Reflect(Zr::ClassBuilder<AimTrajectoryIndicator>& c);
};

}  // namespace ZibbleRaiders::UI::HUD
