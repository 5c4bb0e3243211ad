#pragma once
// What a player does with a live preview: turn a character by dragging it, and open a case.
#include <functional>
#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include "Engine/Animation.h"
#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/EventSystem.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"

namespace ZibbleRaiders::UI {

// Turns the character of its image's live scene: a drag across turns it about its up axis, a drag
// down tilts it toward the viewer (at most 30 degrees, eased so small tilts stay small). The
// model follows the target smoothly.
class UIRotateRenderScene final : public Zr::Engine::Behaviour, public Zr::Engine::UI::IDragHandler {
 public:
  static constexpr float XAngleLimit = 30.f;
  Zr::Engine::Ref<UIRenderSceneImage> m_renderSceneImage;

  // Pitch (x) and yaw (y) in degrees after a drag of `delta` pixels.
  static glm::vec2 Dragged(glm::vec2 rotationOffset, glm::vec2 delta);
  // The model root's rotation for pitch (x) and yaw (y).
  static glm::quat TargetRotation(glm::vec2 rotationOffset);

  void OnDrag(Zr::Engine::UI::PointerEventData& data) override;
  const glm::vec2& RotationOffset() const noexcept { return m_rotationOffset; }
  static void Reflect(Zr::ClassBuilder<UIRotateRenderScene>& c);

 protected:
  void Update() override;

 private:
  glm::vec2 m_rotationOffset{0.f, 0.f};
  // The image owns its live scene; this only follows it.
  std::weak_ptr<ICharacterPreview> m_character;
  bool m_found = false;
};

// On the drop case's preview template: plays its opening and closing on the case's animator.
class UIRenderScene_Case final : public Zr::Engine::Behaviour {
 public:
  static constexpr const char* OpenTrigger = "LongOpen";
  static constexpr const char* CloseTrigger = "EndLongOpenIdle";
  static constexpr const char* OpeningState = "Case Long Open";
  static constexpr const char* OpenState = "Case Open Idle";
  Zr::Engine::Ref<Zr::Engine::Animator> m_animator;

  // For the caller to run: `onAnimationStarted` once the lid starts to open, `onAnimationFinished`
  // once it stands open (at once, and only that, without an animator).
  Zr::Engine::Routine PlayOpenAnimation(std::function<void()> onAnimationFinished,
                                        std::function<void()> onAnimationStarted);
  void PlayCloseAnimation();
  static void Reflect(Zr::ClassBuilder<UIRenderScene_Case>& c);
};

}  // namespace ZibbleRaiders::UI
