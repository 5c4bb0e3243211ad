/*
 * Plays panels in and out on a timer: a base transition owns the clock, direction, target and
 * events, and its subclasses turn a progress from 0 to 1 into alpha and scale or into an anchored
 * position. Starting a transition sets direction, target and timer together and shows the first
 * pose at once. Update then moves the timer, hands the clamped fraction to the virtual Animate and
 * raises the closing events once the fraction is close enough to the target.
 */
#include "ZibbleRaiders/UI/Transitions/Transitions.h"

#include <Engine/World.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZibbleRaiders::UI::Transitions {

// Blends a quadratic and a sixth-power ease-out, 40 to 60. At t = 0.5, u2 is 0.25, so the result
// is 0.4 * 0.75 + 0.6 * 0.984 = 0.89: most of the way is covered early. Input outside 0 to 1 is
// clamped.
float DynamicLerp::Ease(float t) {
  const float u = std::clamp(t, 0.0f, 1.0f) - 1.0f;
  const float u2 = u * u;
  return 0.4f * (1.0f - u2) + 0.6f * (1.0f - u2 * u2 * u2);
}

// --- BaseTransition -----------------------------------------------------------------------------

void BaseTransition::Reflect(Zr::ClassBuilder<BaseTransition>& c) {
  c.Name("ZibbleRaiders.UI.Transitions.BaseTransition")
      .Base<Zr::Engine::Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&BaseTransition::m_transitionTime>("m_transitionTime")
      .Field<&BaseTransition::m_inValue>("m_inValue")
      .Field<&BaseTransition::m_outValue>("m_outValue")
      .Field<&BaseTransition::m_openEvent>("m_openEvent")
      .Field<&BaseTransition::m_closeEvent>("m_closeEvent")
      .Field<&BaseTransition::m_animatingFinished>("m_animatingFinished")
      .Field<&BaseTransition::m_animatingStarted>("m_animatingStarted")
      .Field<&BaseTransition::Direction>("Direction")
      .Method<&BaseTransition::AnimateIn>("AnimateIn")
      .Method<&BaseTransition::AnimateInInstantly>("AnimateInInstantly")
      .Method<&BaseTransition::AnimateOut>("AnimateOut");
}

void BaseTransition::Animate(float) {}

void BaseTransition::Update() {
  if (!Animating) return;
  // The cap on the frame time keeps one long hitch from swallowing the whole animation.
  m_timer += Direction * std::clamp(GetWorld().Time().DeltaTime, 0.0f, MaxFrameTime);
  // With no transition time there is nothing to divide by, so the fraction goes straight to the
  // end that Direction points at.
  float v = m_transitionTime > 0.0f ? std::clamp(m_timer / m_transitionTime, 0.0f, 1.0f)
                                    : (Direction > 0.0f ? 1.0f : 0.0f);
  if (std::abs(v - m_tTo) < 0.01f) {
    // Cleared before the handlers run, so a handler that starts another transition keeps it
    // running.
    Animating = false;
    m_animatingFinished.Invoke();
    if (m_tTo < 0.01f) m_closeEvent.Invoke();  // read again: a finished handler may head elsewhere
    v = m_tTo;
  }
  Animate(v);
}

void BaseTransition::AnimateIn() {
  Animating = true;
  m_tTo = m_inValue;
  Direction = 1.0f;
  m_timer = 0.0f;
  // The first pose is in place before the handlers below see the panel.
  Animate(0.0f);
  m_animatingStarted.Invoke();
  m_openEvent.Invoke();
}

// Shows the in pose without playing it. The started event is not raised here, and the open event
// comes before the pose is set.
void BaseTransition::AnimateInInstantly() {
  Animating = true;
  Direction = 1.0f;
  m_tTo = m_inValue;
  m_timer = m_inValue;
  m_openEvent.Invoke();
  Animate(m_inValue);
}

void BaseTransition::AnimateOut(bool instant) {
  Direction = -1.0f;
  m_tTo = m_outValue;
  if (instant) {
    // Ends here: running on would play the out animation again and close a second time.
    Animating = false;
    m_timer = 0.0f;
    Animate(0.0f);
    m_closeEvent.Invoke();
    return;
  }
  Animating = true;
  // Counts down from the full time, so the fraction runs from 1 to 0 and Update raises the close
  // event on arrival.
  m_timer = m_transitionTime;
  Animate(1.0f);
}

// --- ContentAnimation ---------------------------------------------------------------------------

void ContentAnimation::Reflect(Zr::ClassBuilder<ContentAnimation>& c) {
  c.Name("ZibbleRaiders.UI.Transitions.ContentAnimation")
      .Base<BaseTransition>()
      .Field<&ContentAnimation::m_startScale>("m_startScale")
      .Field<&ContentAnimation::m_canvasGroup>("m_canvasGroup");
}

void ContentAnimation::Awake() {
  if (!m_canvasGroup) m_canvasGroup = GetComponent<Zr::Engine::UI::CanvasGroup>();
}

// Called before the base class starts moving, so a panel on its way out takes no input while it is
// still visible.
void ContentAnimation::SetEntered(bool entered) {
  if (Zr::Engine::UI::CanvasGroup* group = m_canvasGroup.Get()) {
    group->SetInteractable(entered);
    group->SetBlocksRaycasts(entered);
  }
}

void ContentAnimation::AnimateIn() {
  SetEntered(true);
  BaseTransition::AnimateIn();
}

void ContentAnimation::AnimateInInstantly() {
  SetEntered(true);
  BaseTransition::AnimateInInstantly();
}

void ContentAnimation::AnimateOut(bool instant) {
  SetEntered(false);
  BaseTransition::AnimateOut(instant);
}

void ContentAnimation::Animate(float t) {
  // Progress becomes a quarter turn. Halfway, alpha is 1 - cos 45° = 0.29, while a start scale of
  // 0.8 has already grown to 0.8 + 0.2 * 0.71 = 0.94.
  const float angle = t * std::numbers::pi_v<float> / 2.0f;
  if (Zr::Engine::UI::CanvasGroup* group = m_canvasGroup.Get())
    group->SetAlpha(std::clamp(1.0f - std::cos(angle), 0.0f, 1.0f));
  const float scale = m_startScale + (1.0f - m_startScale) * std::clamp(std::sin(angle), 0.0f, 1.0f);
  GetTransform().SetLocalScale(glm::vec3(scale));
}

// --- MoveAnimation ------------------------------------------------------------------------------

void MoveAnimation::Reflect(Zr::ClassBuilder<MoveAnimation>& c) {
  c.Name("ZibbleRaiders.UI.Transitions.MoveAnimation")
      .Base<BaseTransition>()
      .Field<&MoveAnimation::m_inPosition>("m_inPosition")
      .Field<&MoveAnimation::m_outPosition>("m_outPosition")
      .Field<&MoveAnimation::m_rectTransform>("m_rectTransform");
}

void MoveAnimation::Awake() {
  if (!m_rectTransform) m_rectTransform = dynamic_cast<Zr::Engine::RectTransform*>(&GetTransform());
}

void MoveAnimation::Animate(float t) {
  Zr::Engine::RectTransform* rect = m_rectTransform.Get();
  if (!rect) return;
  // On the way out t falls from 1 to 0, so the curve is mirrored to start fast as well: at t = 0.5
  // the factor is 0.89 going in and 0.11 going out.
  const float f =
      std::clamp(Direction < 0.0f ? 1.0f - DynamicLerp::Ease(1.0f - t) : DynamicLerp::Ease(t), 0.0f, 1.0f);
  rect->SetAnchoredPosition(m_outPosition + (m_inPosition - m_outPosition) * f);
}

}  // namespace ZibbleRaiders::UI::Transitions
