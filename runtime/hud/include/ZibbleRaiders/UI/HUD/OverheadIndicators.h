#pragma once
// Screen-space markers over the match's characters: the name of a teammate in its team colour,
// the class icon, and the countdown of a downed character. Which are on screen comes from a batch
// of bounding spheres tested against the camera at the end of each frame, read one frame late;
// an indicator is made the first frame its character is seen and kept for reuse.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include <Engine/Camera.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <simkit/EntityRef.h>

namespace Simkit {
class Frame;
}
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Items::Settings {
class ITeamColors;
}

namespace ZibbleRaiders::UI::HUD {

struct UIDistanceScalingSettings {
  float FocusDistance = 14.0f;
  float Exponent = 1.0f;
  float Scale = 1.0f;
  float CalculateScale(float distance) const;
  static void Reflect(Zr::ClassBuilder<UIDistanceScalingSettings>& c);
};

// Spheres tested against a camera's view volume and distance, answers kept until the next test.
class SphereVisibility {
 public:
  static constexpr int MaxSpheres = 256;
  void SetSphere(int index, const glm::vec3& centre, float radius);
  void SetCount(int count) { m_count = std::min(count, MaxSpheres); }
  // Tests the first Count spheres; the answers stand until the next call.
  void Evaluate(const Zr::Engine::Camera& camera, float cullDistance);
  bool IsVisible(int index) const;

 private:
  struct Sphere {
    glm::vec3 Centre{0.0f};
    float Radius = 0.0f;
  };
  Sphere m_spheres[MaxSpheres];
  bool m_visible[MaxSpheres] = {};
  int m_count = 0;
};

class OverheadIndicator : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  float m_heightOffset = 2.2f;
  // Further indicators on the same object tree that share its entity.
  std::vector<Zr::Engine::Ref<OverheadIndicator>> m_children;

  void Init(Simkit::Frame& frame, Simkit::EntityRef entity);
  void Refresh(Simkit::Frame& frame);
  void SetActive(bool active);
  bool IsActive() const noexcept { return m_isActive; }
  void UpdatePositionAndScale(const Zr::Engine::Camera& camera, const UIDistanceScalingSettings& scaling,
                              const glm::vec3& position);
  Simkit::EntityRef Entity() const noexcept { return m_entity; }
  int InitCount() const noexcept { return m_initCount; }

  bool IsTeammate(Simkit::Frame& frame) const;
  bool IsEnemy(Simkit::Frame& frame) const;
  glm::vec4 GetTeamColor(Simkit::Frame& frame) const;
  std::string GetUsername(Simkit::Frame& frame) const;

  static void Reflect(Zr::ClassBuilder<OverheadIndicator>& c);

 protected:
  virtual void OnIndicatorInit(Simkit::Frame&) {}
  virtual void OnIndicatorRefresh(Simkit::Frame&) {}
  Managers::IGameplayManager* GameplayManager() const { return m_gameplayManager.get(); }

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  Simkit::EntityRef m_entity{};
  bool m_isActive = true;
  int m_initCount = 0;
};

// A small health meter that shows for a while, then fades out.
class HealthMeter final : public Zr::Engine::Behaviour {
 public:
  float m_showTime = 3.0f;
  float m_fadeTime = 0.6f;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_fillImage;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_canvasGroup;

  void ShowAndFadeOut();
  void SetColor(const glm::vec4& color);
  void SetFillAmount(float fill);
  // One frame at game time `now`.
  void Step(double now);
  static void Reflect(Zr::ClassBuilder<HealthMeter>& c);

 protected:
  void Update() override;

 private:
  double m_fadeStartTime = -1000.0;
};

// The health of the local player's own-team characters as seen by a medic.
class HealthIndicator final : public OverheadIndicator {
 public:
  Zr::Engine::Ref<HealthMeter> m_healthMeter;
  static void Reflect(Zr::ClassBuilder<HealthIndicator>& c);

 protected:
  void OnDestroy() override;
  void OnIndicatorInit(Simkit::Frame& frame) override;
  void OnIndicatorRefresh(Simkit::Frame& frame) override;
};

class CharacterIndicator final : public OverheadIndicator {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_downedImage;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_aliveRoot;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_downedCountdown;

  static void Reflect(Zr::ClassBuilder<CharacterIndicator>& c);

 protected:
  void OnIndicatorInit(Simkit::Frame& frame) override;
  void OnIndicatorRefresh(Simkit::Frame& frame) override;
};

class OverheadIndicators final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  struct Marker {
    Simkit::EntityRef Entity{};
    glm::vec3 Position{0.0f};
  };

  UIDistanceScalingSettings m_scalingSettings;
  float m_cullDistance = 70.0f;
  // The indicator of a character; the entity views will name one per view template.
  Zr::Engine::Ref<OverheadIndicator> m_characterIndicatorTemplate;

  // One rendered frame over the markers in order: this frame's spheres are placed, last frame's
  // answers decide what shows; `frame` refreshes the shown indicators when given.
  void Step(const std::vector<Marker>& markers, const Zr::Engine::Camera* camera, Simkit::Frame* frame);
  OverheadIndicator* IndicatorOf(Simkit::EntityRef entity) const;

  static void Reflect(Zr::ClassBuilder<OverheadIndicators>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  struct Slot {
    int SphereIndex = -1;
    Zr::Engine::Ref<OverheadIndicator> Indicator;
  };
  struct Less {
    bool operator()(const Simkit::EntityRef& a, const Simkit::EntityRef& b) const { return a < b; }
  };
  OverheadIndicator* Create(Simkit::Frame* frame, Simkit::EntityRef entity);
  void Release(Slot& slot);
  const Zr::Engine::Camera* FindCamera() const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  SphereVisibility m_visibility;
  std::map<Simkit::EntityRef, Slot, Less> m_markers;
  std::vector<Zr::Engine::Ref<OverheadIndicator>> m_pool;
};

}  // namespace ZibbleRaiders::UI::HUD
