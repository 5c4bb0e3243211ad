#pragma once
// Screen transitions: a panel fading and scaling in (ContentAnimation) or sliding in and out
// (MoveAnimation), driven by the game's screen-transition binder. A transition animates its
// value toward the heading every frame, with the frame time capped at 1/30 s so a long frame
// does not jump the animation.
#include <Engine/Events.h>
#include <Engine/RectTransform.h>
#include <Engine/UI/CanvasGroup.h>

#include <glm/glm.hpp>

namespace ZibbleRaiders::UI::Transitions {

class BaseTransition : public Zr::Engine::Behaviour {
 public:
  bool DirectionIsIn() const noexcept { return Direction > 0.0f; }
  bool DirectionIsOut() const noexcept { return Direction < 0.0f; }
  bool IsAnimating() const noexcept { return Animating; }
  float Timer() const noexcept { return m_timer; }

  virtual void Animate(float t);
  virtual void AnimateIn();
  virtual void AnimateInInstantly();
  // Instant: the out look and the close event at once, and the transition ends there.
  virtual void AnimateOut(bool instant);

  Zr::Engine::EventList<>& OpenEvent() noexcept { return m_openEvent; }
  Zr::Engine::EventList<>& CloseEvent() noexcept { return m_closeEvent; }
  Zr::Engine::EventList<>& AnimatingFinished() noexcept { return m_animatingFinished; }
  Zr::Engine::EventList<>& AnimatingStarted() noexcept { return m_animatingStarted; }

  static constexpr float MaxFrameTime = 0.03333f;
  static void Reflect(Zr::ClassBuilder<BaseTransition>& c);

  float Direction = -1.0f;

 protected:
  BaseTransition() = default;
  void Update() override;

  float m_transitionTime = 0.3f;
  float m_inValue = 1.0f;
  float m_outValue = 0.0f;
  Zr::Engine::EventList<> m_openEvent, m_closeEvent, m_animatingFinished, m_animatingStarted;
  float m_tTo = 0.0f;
  float m_timer = 0.0f;
  bool Animating = false;
};

// Fades (alpha 1 - cos) and scales from m_startScale to 1 (by sin) over a quarter turn; its canvas
// group takes touches only while the panel is in.
class ContentAnimation final : public BaseTransition {
 public:
  void Animate(float t) override;
  void AnimateIn() override;
  void AnimateInInstantly() override;
  void AnimateOut(bool instant) override;
  static void Reflect(Zr::ClassBuilder<ContentAnimation>& c);

 protected:
  void Awake() override;

 private:
  void SetEntered(bool entered);
  float m_startScale = 1.2f;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_canvasGroup;
};

// Slides its rect between two anchored positions with an eased curve.
class MoveAnimation final : public BaseTransition {
 public:
  void Animate(float t) override;
  static void Reflect(Zr::ClassBuilder<MoveAnimation>& c);

 protected:
  void Awake() override;

 private:
  glm::vec2 m_inPosition{0.0f};
  glm::vec2 m_outPosition{0.0f};
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_rectTransform;
};

struct DynamicLerp {
  // u = clamp(t, 0, 1) - 1; 0.4 (1 - u^2) + 0.6 (1 - u^6): 0 at 0, 1 at 1, fast at first.
  static float Ease(float t);
};

}  // namespace ZibbleRaiders::UI::Transitions
