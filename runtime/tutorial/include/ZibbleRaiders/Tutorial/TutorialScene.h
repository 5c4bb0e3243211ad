#pragma once
// The authored pieces of the tutorial scene and HUD that the steps stand on: a step's set-up
// (objects to switch, waypoints, floating screens, delays, a completion sound), the waypoint
// areas, the televisions, the highlight of an input action and the HUD pieces the steps switch.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Engine/AssetRef.h>
#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Engine/Material.h>
#include <Engine/Ref.h>
#include <Engine/Renderer.h>
#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/Engine/Input/Abstractions/IAction.h>
#include <glm/vec3.hpp>

#include "ZibbleRaiders/Tutorial/TutorialEvents.h"

namespace ZibbleRaiders::Tutorial {

// An area of the tutorial scene: a box in the waypoint's own space. Unnamed waypoints count as
// completed, so walking into them passes them; named ones wait until a step marks them.
class TutorialWaypoint final : public Zr::Engine::Behaviour {
 public:
  std::string m_name;
  bool m_showArrowMarker = true;
  bool m_overrideMarkerPosition = false;
  glm::vec3 m_markerPosition{0.0f};
  bool m_isCompleted = false;
  // The box: its centre and full size in the waypoint's local space; a zero size is no box.
  glm::vec3 m_boxCenter{0.0f};
  glm::vec3 m_boxSize{0.0f};

  const std::string& Name() const noexcept { return m_name; }
  bool ShowArrowMarker() const noexcept { return m_showArrowMarker; }
  bool IsCompleted() const noexcept { return m_name.empty() || m_isCompleted; }
  void SetCompleted(bool completed) noexcept { m_isCompleted = completed; }
  bool HasBox() const noexcept { return m_boxSize.x > 0 && m_boxSize.y > 0 && m_boxSize.z > 0; }
  // The world position, in the box's local space, lies inside the box.
  bool IsWithinBounds(const glm::vec3& position) const;
  // Without a box the waypoint's own position; else the bottom centre of the box's world bounds,
  // moved by the authored offset when it overrides the marker position.
  glm::vec3 GetMarkerLocation() const;
  static void Reflect(Zr::ClassBuilder<TutorialWaypoint>& c);
};

// A floating screen that comes down to show a step's instructions and goes up again.
class TutorialTelevision final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::AssetRef<Zr::Engine::Material> m_material;
  Zr::Engine::Ref<Zr::Engine::Renderer> m_panelMeshRenderer;
  float m_bounceHeight = 1.0f;
  float m_bounceSpeed = 2.0f;
  float m_travelDuration = 2.0f;
  float m_targetHeight = 2.0f;

  void Land();
  void Leave();
  bool HasLanded() const noexcept { return m_hasLanded; }
  static void Reflect(Zr::ClassBuilder<TutorialTelevision>& c);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Prepare();
  Zr::Engine::Routine LandRoutine();
  Zr::Engine::Routine LeaveRoutine();
  bool m_prepared = false;
  std::shared_ptr<Zr::Engine::Material> m_originalMaterial;
  glm::vec3 m_initialLocalPos{0.0f};
  glm::vec3 m_landedLocalPos{0.0f};
  glm::vec3 m_destinationLocalPos{0.0f};
  float m_travelTime = 0.0f;
  float m_bounceTime = 0.0f;
  bool m_hasLanded = false;
};

// A step's authored set-up, on the scene object the step names.
class TutorialStateData final : public Zr::Engine::Behaviour {
 public:
  // Switched off when the scene starts; toggled on step entry and back on step exit.
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> ActivateObjects;
  // In order; the last one is the step's target area.
  std::vector<Zr::Engine::Ref<TutorialWaypoint>> Waypoints;
  std::vector<Zr::Engine::Ref<TutorialTelevision>> Televisions;
  Zr::Engine::AssetRef<Zr::Engine::Template> WaypointMarkerTemplate;
  Zr::Engine::AssetRef<Zr::Engine::Template> PathLineTemplate;
  // An interface sound address played when the step exits; empty for none.
  std::string StateCompletionAudio;
  float DelayEnter = 0.0f;
  float DelayExit = 1.0f;

  // The first waypoint of that name; "No waypoint found with <name>" when there is none.
  TutorialWaypoint& GetWaypointByName(const std::string& name) const;
  // The last waypoint, or null without waypoints.
  TutorialWaypoint* TargetArea() const;
  static void Reflect(Zr::ClassBuilder<TutorialStateData>& c);

 protected:
  void Awake() override;
};

// Shows its highlight object while its input action is highlighted.
class InputActionHighlighter final : public Zr::Engine::Behaviour,
                                     public Kelvora::DependencyInjection::IInject {
 public:
  enum class InputActionType : int32_t {
    None = 0,
    Look = 1,
    Move = 2,
    Shoot = 3,
    Jump = 4,
    Kick = 5,
    Interact = 6,
    Utility = 7,
    UtilityCancel = 8,
  };
  InputActionType m_inputActionType = InputActionType::None;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_highlight;
  static void Reflect(Zr::ClassBuilder<InputActionHighlighter>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnHighlightChanged(bool highlighted);
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> m_serviceProvider;
  std::shared_ptr<Kelvora::Engine::Input::Abstractions::IAction> m_inputAction;
};

// Switches its object on and off for the tutorial's indicator events of its type.
class HudActivator final : public Zr::Engine::Behaviour {
 public:
  Tutorial::IndicatorType m_indicatorType = Tutorial::IndicatorType::None;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_target;
  static void Reflect(Zr::ClassBuilder<HudActivator>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnActivateIndicator(EventActivateIndicator& e);
  bool m_registered = false;
};

}  // namespace ZibbleRaiders::Tutorial
