#pragma once
// The match camera: the map behaviour (an authored intro flight, then random viewpoints while the
// local player has no character) and the third-person behaviour that follows the local
// character, steered by the look input, pulled in front of obstacles and blended when the
// character enters or leaves a vehicle. The gameplay manager moves it once per view update.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/AnimationCurve.h>
#include <Engine/Camera.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <Zr/Reflection.h>
#include <simkit/EntityRef.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Zr::Engine {
class World;
}  // namespace Zr::Engine
namespace ZibbleRaiders::Events {
class EventLocalCharacterCreated;
class EventLocalCharacterDestroyed;
}  // namespace ZibbleRaiders::Events
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}

namespace ZibbleRaiders::Camera {

// Speed factors of the vertical look over its range, for a positive and a negative delta; a
// curve without keys means factor 1.
struct RotationFrictionCurves {
  Zr::Engine::AnimationCurve Positive;
  Zr::Engine::AnimationCurve Negative;
  static void Reflect(Zr::ClassBuilder<RotationFrictionCurves>& c);
};

// The gameplay input context as the camera reads and steers it (the look rotation, its last
// input and its friction). The input context sits above the presentation, so the composition
// root hands it in through this port.
class ICameraInput {
 public:
  virtual ~ICameraInput() = default;
  // Yaw in degrees (x) and vertical look (y); the camera writes through it.
  virtual glm::vec2& InputRotation() = 0;
  virtual float TimeSinceRotationInput() const = 0;
  // The vertical look in 0..1.
  virtual float GetNormalizedYRotation() const = 0;
  virtual void SetRotationYFriction(const RotationFrictionCurves& curves) = 0;
  static void Reflect(Zr::ClassBuilder<ICameraInput>& c) {
    c.Name("ZibbleRaiders.Camera.ICameraInput").Interface();
  }
};

class ICameraBehaviour {
 public:
  virtual ~ICameraBehaviour() = default;
  virtual void OnStart() = 0;
  virtual void OnEnd() = 0;
  virtual void OnUpdate() = 0;
};

// What both behaviours are initialised with.
struct CameraContext {
  Managers::IGameplayManager* GameplayManager = nullptr;
  ICameraInput* Input = nullptr;
  Zr::Engine::Camera* Camera = nullptr;
  Zr::Engine::Transform* CameraTransform = nullptr;
};

// A viewpoint of the map camera, placed in the map scene.
class MapCameraView final : public Zr::Engine::Behaviour {
 public:
  float FieldOfView = 45.0f;
  static void Reflect(Zr::ClassBuilder<MapCameraView>& c);
};

// The intro flight of a map scene: an animator that flies this object along its clip.
class MapCameraAnimation final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Animator* Animation() const;
  static void Reflect(Zr::ClassBuilder<MapCameraAnimation>& c);

 private:
  Zr::Engine::Ref<Zr::Engine::Animator> m_animation;
};

enum class ViewMode : int32_t { IntroCamera = 0, MapView = 1 };

class MapCameraBehaviour final : public ICameraBehaviour {
 public:
  float RandomInterval = 3.0f;

  void Init(const CameraContext& context);
  void OnStart() override;
  void OnEnd() override;
  void OnUpdate() override;
  ViewMode Mode() const { return m_mode; }
  static void Reflect(Zr::ClassBuilder<MapCameraBehaviour>& c);

 private:
  void SelectRandomView();

  CameraContext m_context;
  std::vector<Zr::Engine::Ref<MapCameraView>> m_views;
  Zr::Engine::Ref<MapCameraAnimation> m_animation;
  float m_timer = 0.0f;
  ViewMode m_mode = ViewMode::MapView;
  uint32_t m_random = 0x9e3779b9u;
};

class ThirdPerson final : public ICameraBehaviour {
 public:
  RotationFrictionCurves m_rotationYFriction;
  float m_yRotLerpSpeed = 2.0f;
  float m_yRotResetTimeSeconds = 2.0f;
  Zr::Engine::AnimationCurve m_yRotDecayCurve;
  glm::vec2 m_targetAnchorRange{0.5f, 0.5f};
  glm::vec2 m_topAngleRange{10.0f, 40.0f};
  float m_topAngleHeightFactor = 0.0f;
  glm::vec2 m_distanceRange{5.0f, 8.0f};
  glm::vec2 m_scaleDistanceByAspectRange{0.0f, 0.0f};
  float m_vehicleEnterInterpolationTime = 0.6f;
  float m_vehicleExitInterpolationTime = 0.3f;
  float m_fieldOfView = 90.0f;
  float m_verticalOrHorizontal = 90.0f;
  float m_cameraCollisionRadius = 0.2f;
  uint32_t m_cameraCollisionLayerMask = 0;
  uint16_t m_cameraCollisionQueryOptions = 3;

  void Init(const CameraContext& context);
  void SetTarget(Simkit::EntityRef entity, Zr::Engine::Transform* transform);
  void OnStart() override;
  void OnEnd() override {}
  void OnUpdate() override;
  static float GetRangeValue(const glm::vec2& range, float t);
  // The blend towards the target still to run, in seconds (0 when none runs).
  float BlendTimeLeft() const { return m_interpolationTimer > 0.0f ? m_interpolationTimer : 0.0f; }
  static void Reflect(Zr::ClassBuilder<ThirdPerson>& c);

 private:
  void ResetYRotation(float lerpSpeed);

  CameraContext m_context;
  Zr::Engine::Ref<Zr::Engine::Transform> m_target;
  Simkit::EntityRef m_targetEntity{};
  Simkit::EntityRef m_prevVehicle{};
  glm::vec3 m_prevTargetPosition{0.0f};
  glm::quat m_prevTargetRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat m_rotationLerp{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_positionLerp{0.0f};
  float m_interpolationTimer = 0.0f;
  float m_currentInterpolationTime = 0.0f;
  float m_yRot = 0.0f;
  float m_currentYRotLerpSpeed = 0.0f;
  bool m_resetYRot = false;
};

class GameplayCamera final : public Zr::Engine::Behaviour,
                             public Kelvora::DependencyInjection::IInject,
                             public Managers::IGameplayCamera {
 public:
  Zr::Engine::Camera* Camera() const { return m_camera.Get(); }
  void InitScene() override;
  void SetCameraBehaviour(ICameraBehaviour* behaviour);
  void UpdateCamera() override;
  Managers::WorldPoint PointAhead(double distance) const override;

  ThirdPerson& ThirdPersonSettings() { return m_thirdPersonSettings; }
  MapCameraBehaviour& MapCamera() { return m_mapCamera; }
  ICameraBehaviour* CurrentBehaviour() const { return m_currentBehaviour; }
  // Without a container (tests, tools).
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplayManager,
                   std::shared_ptr<ICameraInput> input);

  static void Reflect(Zr::ClassBuilder<GameplayCamera>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e);
  void OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& e);

  ThirdPerson m_thirdPersonSettings;
  MapCameraBehaviour m_mapCamera;
  Zr::Engine::Ref<Zr::Engine::Camera> m_camera;
  ICameraBehaviour* m_currentBehaviour = nullptr;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<ICameraInput> m_input;
  bool m_registered = false;
};

// Per-layer draw distances of the camera on the same object.
class CameraLayerCullDistances final : public Zr::Engine::Behaviour {
 public:
  struct LayerCullDistance {
    std::string LayerName;
    float CullDistance = 0.0f;
    static void Reflect(Zr::ClassBuilder<LayerCullDistance>& c);
  };
  static void Reflect(Zr::ClassBuilder<CameraLayerCullDistances>& c);

 protected:
  void Awake() override;

 private:
  std::vector<LayerCullDistance> m_cullDistances;
};

// "ZibbleRaiders.Camera".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Camera
