/*
 * Runs small helpers for development scenes. DevControlsOpacity copies the overlay setting to the
 * active state of its children, and the test camera turns mouse input into rotation and zoom. The
 * camera carries its orbit from frame to frame as Euler angles in degrees, which Start reads from
 * the pivot and Update then adds to.
 */
#include "ZibbleRaiders/UI/MainMenu/DevTools.h"

#include <cmath>

#include <Engine/Transform.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>

#include <glm/gtc/quaternion.hpp>

namespace ZibbleRaiders::TouchControls {

void DevControlsOpacity::Show() {
  const bool on = Settings::GraphicsSettings::SystemInfoOverlay().Value();
  auto& transform = GetGameObject().GetTransform();
  for (std::size_t i = 0; i < transform.ChildCount(); ++i) {
    auto& child = transform.GetChild(i).GetGameObject();
    // Show runs every frame, so a child is touched only when its own flag differs from the
    // setting.
    if (child.ActiveSelf() != on) child.SetActive(on);
  }
}

void DevControlsOpacity::Reflect(Zr::ClassBuilder<DevControlsOpacity>& c) {
  c.Name("ZibbleRaiders.TouchControls.DevControlsOpacity").Base<Zr::Engine::Behaviour>();
}

}  // namespace ZibbleRaiders::TouchControls

namespace ZibbleRaiders::Character {

void CharacterModelTestCamera::Start() {
  Settings::EnginePlatform::Rendering().SetTargetFrameRate(120);
  // Starting from the scene's rotation lets the first drag continue from there instead of jumping
  // to zero. The conversion is needed because glm::eulerAngles returns radians.
  if (cameraPivot.Alive()) m_cameraEuler = glm::degrees(glm::eulerAngles(cameraPivot->LocalRotation()));
}

void CharacterModelTestCamera::Update() {
  if (!m_input) return;
  const glm::vec2 delta = m_input->ControlValue("<Mouse>/delta");
  if (m_input->ControlValue("<Mouse>/leftButton").x >= 0.5f) {
    // Vertical movement turns about x and horizontal about y; at sensitivity 0.5, a delta of 10 is
    // 5 degrees.
    m_cameraEuler.x -= delta.y * sensitivity;
    m_cameraEuler.y += delta.x * sensitivity;
    // Rebuilt from the stored angles and not read back from the pivot, since one rotation can have
    // several sets of Euler angles.
    if (cameraPivot.Alive()) cameraPivot->SetLocalRotation(glm::quat(glm::radians(m_cameraEuler)));
  } else if (m_input->ControlValue("<Mouse>/rightButton").x >= 0.5f && targetPivot.Alive()) {
    // Multiplying the new turn on the left applies it about the parent's y axis, so a tilted
    // target still turns about that axis.
    targetPivot->SetLocalRotation(glm::angleAxis(glm::radians(-delta.x * sensitivity), glm::vec3(0, 1, 0)) *
                                  targetPivot->LocalRotation());
  }
  // Halves to even, then only the direction counts.
  const float wheel = std::nearbyint(m_input->ControlValue("<Mouse>/scroll").y);
  const float step = wheel > 0 ? 1.0f : (wheel < 0 ? -1.0f : 0.0f);
  // Scaling z makes each step proportional to the distance: at 0.1, a z of -5 becomes -5.5 for a
  // positive wheel and -4.5 for a negative one. A z of 0 stays at 0.
  if (cameraZoom.Alive())
    cameraZoom->SetLocalPosition(
        {0.0f, 0.0f, cameraZoom->LocalPosition().z * (1.0f + zoomSensitivity * step)});
}

void CharacterModelTestCamera::Reflect(Zr::ClassBuilder<CharacterModelTestCamera>& c) {
  c.Name("ZibbleRaiders.Character.CharacterModelTestCamera")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&CharacterModelTestCamera::targetPivot>("targetPivot")
      .Field<&CharacterModelTestCamera::cameraPivot>("cameraPivot")
      .Field<&CharacterModelTestCamera::cameraZoom>("cameraZoom")
      .Field<&CharacterModelTestCamera::sensitivity>("sensitivity")
      .Field<&CharacterModelTestCamera::zoomSensitivity>("zoomSensitivity")
      .Inject<&CharacterModelTestCamera::m_input>("m_input");
}

}  // namespace ZibbleRaiders::Character

namespace ZibbleRaiders::Utils {

void EnableInDevelopmentBuild::Reflect(Zr::ClassBuilder<EnableInDevelopmentBuild>& c) {
  c.Name("ZibbleRaiders.Utils.EnableInDevelopmentBuild").Base<Zr::Engine::Behaviour>();
}

}  // namespace ZibbleRaiders::Utils
