#pragma once
// Reveals a list of elements one after another with a scale-and-fade pop. A tap during the
// reveal speeds up everything that follows (when allowed) or cuts short the wait or pop running
// when it arrives (when skipping is allowed). Times are scaled game seconds.
#include "ZibbleRaiders/UI/Animation/Reveal.h"
#include "ZibbleRaiders/UI/UIAudio.h"

#include <Engine/AnimationCurve.h>
#include <Engine/GameObject.h>
#include <Engine/Routine.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include <memory>
#include <vector>

namespace ZibbleRaiders::UI::Animation {

struct SequenceItem {
  Zr::Engine::Ref<Zr::Engine::GameObject> targetObject;
  std::string appearSound;
  float startDelay = 0.2f;  // 0 to 10
  float endDelay = 0.1f;    // 0 to 10
  float duration = 0.3f;    // 0.1 to 3
  float scaleFrom = 0.5f;   // 0 to 3
  float alphaFrom = 0.0f;   // 0 to 1
  bool forceCanvasGroupMode = false;
  bool alwaysAnimate = false;  // authored only
  Zr::Engine::AnimationCurve scaleCurve = Zr::Engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  Zr::Engine::AnimationCurve alphaCurve = Zr::Engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  static void Reflect(Zr::ClassBuilder<SequenceItem>& c);
};

class UISequenceAnimator final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void PlaySequence();
  void PlayReverseSequence();
  // Stops the running sequence where it stands.
  void StopSequence();
  // Every target hidden, at its remembered scale, colours and full group alpha.
  void ResetSequence();
  void ResetAndDisable();
  void SetSpeedUp(bool speedUp) noexcept { m_isSpeedUp = speedUp; }
  // Clears speed-up and skip.
  void ResetSpeedUp() { m_isSpeedUp = m_skipRequested = false; }
  bool IsPlaying() const;
  bool IsSpeedUp() const noexcept { return m_isSpeedUp; }

  std::vector<SequenceItem>& Items() noexcept { return m_sequenceItems; }

  std::shared_ptr<IUIAudio> m_uiAudio;
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
  static void Reflect(Zr::ClassBuilder<UISequenceAnimator>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  struct Remembered : RememberedLook {
    Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> Group;
  };
  Remembered* Find(const Zr::Engine::GameObject* target);
  void StartSequence(bool reverse);
  Zr::Engine::Routine Sequence(bool reverse);
  Zr::Engine::Routine Wait(float seconds) {
    return PacedWait(GetWorld(), m_isSpeedUp, m_skipRequested, m_speedUpMultiplier, seconds);
  }
  Zr::Engine::Routine ItemAnimation(SequenceItem item, bool reverse);
  float Step() const { return PacedStep(GetWorld(), m_isSpeedUp, m_speedUpMultiplier); }

  std::vector<SequenceItem> m_sequenceItems;
  bool m_playOnStart = false;
  bool m_playOnEnable = true;
  bool m_reverseOnDisable = false;
  bool m_allowSpeedUpOnClick = true;
  bool m_allowSkipOnClick = false;
  float m_speedUpMultiplier = 2.0f;
  float m_globalDelay = 0.0f;
  float m_additionalStartDelay = 0.0f;
  float m_additionalEndDelay = 0.0f;

  TapAction m_tapAction;
  Zr::Engine::RoutineHandle m_activeSequence;
  bool m_isSpeedUp = false;
  bool m_skipRequested = false;
  std::vector<Remembered> m_remembered;
};

}  // namespace ZibbleRaiders::UI::Animation
