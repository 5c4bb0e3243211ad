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

#include <memory>
#include <string>

#include <Engine/Camera.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/TargetSelection/PlayerTargetSystem.h>

namespace ZibbleRaiders::Managers {
class IGameplayManager;
}

namespace ZibbleRaiders::UI::HUD {

enum class AimTrajectoryHitType : int { HitTarget = 0, TargetBlocked = 1, HitEnvironment = 2, NoHit = 3 };

// The look of the hit marker for one kind of hit.
struct AimTrajectoryIndicatorConfig {
  glm::vec4 Color{1.0f};
  std::string Sprite;
  bool AnimateRotation = false;
  bool AnimateScale = false;
  static void Reflect(Zr::ClassBuilder<AimTrajectoryIndicatorConfig>& c);
};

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
  void UpdateHitImage(const AimTrajectoryIndicatorConfig& config, const glm::vec2& anchor, float time);
  void HideHitImage();

  static void Reflect(Zr::ClassBuilder<AimTrajectoryIndicator>& c);
};

// A frame fitted around the aim target on screen, tinted by the team relation; small (distant)
// targets pulse relatively more.
class AimTargetIndicator final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_targetSprite;
  float m_sizeScale = 1.0f;
  float m_scaleAnim = 1.0f;
  float m_scaleAnimSpeed = 8.0f;

  // Fits the frame around `centre` (world) for a target of `size`, seen by `camera`, at game
  // time `time`.
  void UpdateTransform(const glm::vec3& centre, float size, const Zr::Engine::Camera& camera,
                       const glm::vec4& color, float time);
  void SetShown(bool shown);

  static void Reflect(Zr::ClassBuilder<AimTargetIndicator>& c);
};

// The crosshair where the aim points, and one predicted path per muzzle of the aimed item with a
// marker where the shot lands, from the target selection's aim and the predicted frame.
class AimingHUD final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<AimTargetIndicator> m_aimTargetIndicator;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_crosshair;
  std::string m_crosshairSpriteTarget, m_crosshairSpriteNoTarget, m_crosshairSpriteOutOfScreen;
  std::vector<Zr::Engine::Ref<AimTrajectoryIndicator>> m_trajectoryIndicators;
  // The marker looks of HitTarget, TargetBlocked and HitEnvironment, in that order.
  std::vector<AimTrajectoryIndicatorConfig> m_hitLooks;
  float m_maxAnchorY = 0.85f;
  glm::vec4 m_enemyColor{1.0f, 0.3f, 0.25f, 1.0f};
  glm::vec4 m_friendlyColor{0.3f, 0.85f, 0.4f, 1.0f};
  glm::vec4 m_neutralColor{1.0f, 0.9f, 0.4f, 1.0f};

  // The camera's screen point of `world` as fractions of the screen, y at most `highestY`, and
  // the depth.
  static glm::vec3 WorldToAnchor(const glm::vec3& world, const Zr::Engine::Camera& camera, float highestY);

  static void Reflect(Zr::ClassBuilder<AimingHUD>& c);

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  void UpdateTargetFrame(Simkit::Frame& frame, const Zr::Engine::Camera& camera, bool targetExists,
                         const glm::vec4& relation);
  int DrawTrajectories(Simkit::Frame& frame, const Zr::Engine::Camera& camera, bool crosshairShown,
                       const glm::vec2& crosshairAnchor, bool& blocked);

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Zr::Engine::Ref<PlayerTargetSystem> m_targetSystem;
  Simulation::ProjectileTrajectory m_trajectory;
};

}  // namespace ZibbleRaiders::UI::HUD
