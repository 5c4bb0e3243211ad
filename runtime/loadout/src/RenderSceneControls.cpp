/*
 * Turns a previewed model by dragging and plays a case's opening and closing on its animator. A
 * drag only changes a stored pitch and yaw; the frame update then eases the model toward them,
 * once the image has a live scene with a model. Opening is a routine that has to be started and
 * then watches the animator's state frame by frame, while closing only sets a trigger.
 */
#include "ZibbleRaiders/UI/Loadout/RenderSceneControls.h"

#include <algorithm>
#include <cmath>

#include "Engine/Euler.h"
#include "Engine/Time.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

namespace ZibbleRaiders::UI {

// --- UIRotateRenderScene -----------------------------------------------------------------------

glm::vec2 UIRotateRenderScene::Dragged(glm::vec2 rotationOffset, glm::vec2 delta) {
  // With a limit of 30, offset (-20, 5) and delta (-6, -100) give yaw 5 + 3 = 8 and pitch -20 - 50
  // = -70, which the clamp holds at -30.
  rotationOffset.y -= 0.5f * delta.x;
  rotationOffset.x = std::clamp(rotationOffset.x + 0.5f * delta.y, -XAngleLimit, 0.f);
  return rotationOffset;
}

glm::quat UIRotateRenderScene::TargetRotation(glm::vec2 rotationOffset) {
  // Multiplying by the absolute value squares the pitch but keeps its sign: -15 becomes -15 * 15 /
  // 30 = -7.5, while -30 stays -30.
  const float pitch = rotationOffset.x * std::abs(rotationOffset.x) / XAngleLimit;
  return glm::angleAxis(glm::radians(pitch), glm::vec3(1.f, 0.f, 0.f)) *
         glm::angleAxis(glm::radians(rotationOffset.y), glm::vec3(0.f, 1.f, 0.f));
}

void UIRotateRenderScene::OnDrag(Zr::Engine::UI::PointerEventData& data) {
  m_rotationOffset = Dragged(m_rotationOffset, data.Delta);
}

void UIRotateRenderScene::Update() {
  if (!m_found) {
    auto* image = m_renderSceneImage.Get();
    if (!image || !image->DynamicRenderScene() || !image->DynamicRenderScene()->ModelRoot()) return;
    m_character = image->DynamicRenderScene();
    m_found = true;
    // Starting from the model's own yaw avoids a jump, and replaces whatever was dragged before
    // the scene existed.
    m_rotationOffset = {
        0.f, Zr::Engine::ToEulerDegrees(image->DynamicRenderScene()->ModelRoot()->LocalRotation()).y};
  }
  const auto character = m_character.lock();
  auto* root = character ? character->ModelRoot() : nullptr;
  if (!root) return;
  // At 60 frames a second t is 1/6, so a 50 degree gap closes by about 8.3 at first. The clamp
  // keeps frames over 0.1 s from overshooting.
  const float t = std::clamp(10.f * GetWorld().Time().DeltaTime, 0.f, 1.f);
  root->SetLocalRotation(glm::slerp(root->LocalRotation(), TargetRotation(m_rotationOffset), t));
}

void UIRotateRenderScene::Reflect(Zr::ClassBuilder<UIRotateRenderScene>& c) {
  c.Name("ZibbleRaiders.UI.UIRotateRenderScene")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&UIRotateRenderScene::m_renderSceneImage>("m_renderSceneImage");
}

// --- UIRenderScene_Case ------------------------------------------------------------------------

namespace {

// The arguments are taken by value because the routine still needs them after it has been
// suspended.
Zr::Engine::Routine OpenCase(Zr::Engine::Ref<Zr::Engine::Animator> animatorRef,
                             std::function<void()> onAnimationFinished,
                             std::function<void()> onAnimationStarted) {
  auto finish = [&] {
    if (onAnimationFinished) onAnimationFinished();
  };
  auto* animator = animatorRef.Get();
  if (!animator || !animator->Controller()) {
    finish();
    co_return;
  }
  animator->SetTrigger(UIRenderScene_Case::OpenTrigger);
  bool started = false;
  for (;;) {
    co_await Zr::Engine::NextFrame{};
    // Looked up again after each wait, since the animator may be gone by then.
    animator = animatorRef.Get();
    // The case went away with its screen: nothing left to wait for.
    if (!animator) break;
    const auto state = animator->GetCurrentAnimatorStateInfo(0);
    if (!started && state.IsName(UIRenderScene_Case::OpeningState)) {
      started = true;
      if (onAnimationStarted) onAnimationStarted();
    }
    if (state.IsName(UIRenderScene_Case::OpenState)) break;
  }
  // Also reached when the animator vanished, so a caller waiting on the callback is still told.
  finish();
}

}  // namespace

Zr::Engine::Routine UIRenderScene_Case::PlayOpenAnimation(std::function<void()> onAnimationFinished,
                                                          std::function<void()> onAnimationStarted) {
  return OpenCase(m_animator, std::move(onAnimationFinished), std::move(onAnimationStarted));
}

void UIRenderScene_Case::PlayCloseAnimation() {
  if (auto* animator = m_animator.Get()) animator->SetTrigger(CloseTrigger);
}

void UIRenderScene_Case::Reflect(Zr::ClassBuilder<UIRenderScene_Case>& c) {
  c.Name("ZibbleRaiders.UI.UIRenderScene_Case")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&UIRenderScene_Case::m_animator>("m_animator");
}

}  // namespace ZibbleRaiders::UI
