#pragma once
// Screen-space markers over the match's characters, vehicles and buildables: the name of a
// teammate in its team colour, the class icon, the countdown of a downed character, the repair and
// build progress an engineer sees, and an arrow over what the local player owns. Which are on screen comes
// from a batch of bounding spheres tested against the camera at the end of each frame, read one frame late;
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
  Items::Settings::ITeamColors* TeamColors() const { return m_teamColors.get(); }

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

// A progress icon (repair, build, revive): shown while its fill is below 1, in the complete colour
// when full, fading out once nothing sets it.
class RevitalMeter final : public Zr::Engine::Behaviour {
 public:
  glm::vec4 m_inProgressColor{1.0f};
  glm::vec4 m_completeColor{0.0f, 1.0f, 0.0f, 1.0f};
  float m_fadeTime = 0.5f;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_iconCanvasGroup;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_iconFillImage;

  void SetFillAmount(float fill);
  void Hide();
  // One frame of `deltaTime` seconds.
  void Step(float deltaTime);
  static void Reflect(Zr::ClassBuilder<RevitalMeter>& c);

 protected:
  void Update() override;

 private:
  float m_fadeTimer = 0.0f;
};

// The repair progress of a vehicle as an engineer sees it, except on the vehicle it pilots.
class VehicleIndicator final : public OverheadIndicator {
 public:
  Zr::Engine::Ref<RevitalMeter> m_revitalMeter;
  static void Reflect(Zr::ClassBuilder<VehicleIndicator>& c);

 protected:
  void OnIndicatorRefresh(Simkit::Frame& frame) override;
};

// A buildable's progress: the build for a teammate engineer, the damage for whoever hits it.
class BuildableIndicator final : public OverheadIndicator {
 public:
  Zr::Engine::Ref<RevitalMeter> m_revitalMeter;
  Zr::Engine::Ref<HealthMeter> m_healthMeter;
  static void Reflect(Zr::ClassBuilder<BuildableIndicator>& c);

 protected:
  void OnDestroy() override;
  void OnIndicatorInit(Simkit::Frame& frame) override;
  void OnIndicatorRefresh(Simkit::Frame& frame) override;
};

// An arrow over what the local player owns, in the local team's colour.
class OwnerIndicator final : public OverheadIndicator {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_arrow;
  static void Reflect(Zr::ClassBuilder<OwnerIndicator>& c);

 protected:
  void OnIndicatorInit(Simkit::Frame& frame) override;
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
  enum class Kind : int { Character = 0, Vehicle = 1, Buildable = 2 };
  struct Marker {
    Simkit::EntityRef Entity{};
    glm::vec3 Position{0.0f};
    Kind Type = Kind::Character;
  };

  UIDistanceScalingSettings m_scalingSettings;
  float m_cullDistance = 70.0f;
  // The indicator of a character; the entity views will name one per view template.
  Zr::Engine::Ref<OverheadIndicator> m_characterIndicatorTemplate;
  Zr::Engine::Ref<OverheadIndicator> m_vehicleIndicatorTemplate;
  Zr::Engine::Ref<OverheadIndicator> m_buildableIndicatorTemplate;

  // The markers of a frame: its characters, vehicles and buildables, each kind only when it has a
  // template.
  std::vector<Marker> MarkersOf(Simkit::Frame& frame) const;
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
    Kind Type = Kind::Character;
    Zr::Engine::Ref<OverheadIndicator> Indicator;
  };
  struct Less {
    bool operator()(const Simkit::EntityRef& a, const Simkit::EntityRef& b) const { return a < b; }
  };
  OverheadIndicator* Create(Simkit::Frame* frame, const Marker& marker);
  const Zr::Engine::Ref<OverheadIndicator>& TemplateOf(Kind kind) const;
  void Release(Slot& slot);
  const Zr::Engine::Camera* FindCamera() const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  SphereVisibility m_visibility;
  std::map<Simkit::EntityRef, Slot, Less> m_markers;
  // Released indicators by kind, for reuse.
  std::vector<Zr::Engine::Ref<OverheadIndicator>> m_pool[3];
};

}  // namespace ZibbleRaiders::UI::HUD
