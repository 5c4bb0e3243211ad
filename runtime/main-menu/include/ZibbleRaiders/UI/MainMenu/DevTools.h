#pragma once
// Small development helpers that only development scenes place: children shown with the
// system-information overlay setting, and objects that hide themselves in this (release) client.
#include <memory>

#include <Engine/GameObject.h>
#include <Engine/Input.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Reflection.h>

#include <glm/glm.hpp>

namespace ZibbleRaiders::TouchControls {

class DevControlsOpacity final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DevControlsOpacity>& c);

 protected:
  void OnEnable() override { Show(); }
  void Update() override { Show(); }

 private:
  void Show();
};

}  // namespace ZibbleRaiders::TouchControls

namespace ZibbleRaiders::Character {

// Turns and zooms a model-inspection camera with the mouse: left drag orbits the camera pivot,
// right drag turns the target, the wheel zooms.
class CharacterModelTestCamera final : public Zr::Engine::Behaviour,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<CharacterModelTestCamera>& c);

 protected:
  void Start() override;
  void Update() override;

 private:
  Zr::Engine::Ref<Zr::Engine::Transform> targetPivot;
  Zr::Engine::Ref<Zr::Engine::Transform> cameraPivot;
  Zr::Engine::Ref<Zr::Engine::Transform> cameraZoom;
  float sensitivity = 0.5f;
  float zoomSensitivity = 0.1f;
  glm::vec3 m_cameraEuler{0.0f};
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
};

}  // namespace ZibbleRaiders::Character

namespace ZibbleRaiders::Utils {

class EnableInDevelopmentBuild final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<EnableInDevelopmentBuild>& c);

 protected:
  void Awake() override { GetGameObject().SetActive(false); }
};

}  // namespace ZibbleRaiders::Utils
