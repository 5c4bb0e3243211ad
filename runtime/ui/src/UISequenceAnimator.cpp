/*
 * Reveals a list of UI objects one after another by scale and alpha, or hides them in reverse
 * order. Awake records how each target looks at rest and hides it, and playing starts one routine
 * that walks a copy of the items and awaits an animation for each. The recorded looks are shared
 * by all plays: they supply the pose to end on and the state to reset to. Taps set flags that the
 * running routine reads, and a new play stops the one before it.
 */
#include "ZibbleRaiders/UI/Animation/UISequenceAnimator.h"

#include <Engine/Transform.h>
#include <Engine/World.h>

#include <algorithm>

namespace ZibbleRaiders::UI::Animation {

void SequenceItem::Reflect(Zr::ClassBuilder<SequenceItem>& c) {
  c.Name("ZibbleRaiders.UI.Animation.SequenceItem")
      .Field<&SequenceItem::targetObject>("targetObject")
      .Field<&SequenceItem::appearSound>("appearSound")
      .Field<&SequenceItem::startDelay>("startDelay")
      .Field<&SequenceItem::endDelay>("endDelay")
      .Field<&SequenceItem::duration>("duration")
      .Field<&SequenceItem::scaleFrom>("scaleFrom")
      .Field<&SequenceItem::alphaFrom>("alphaFrom")
      .Field<&SequenceItem::forceCanvasGroupMode>("forceCanvasGroupMode")
      .Field<&SequenceItem::alwaysAnimate>("alwaysAnimate")
      .Field<&SequenceItem::scaleCurve>("scaleCurve")
      .Field<&SequenceItem::alphaCurve>("alphaCurve");
}

void UISequenceAnimator::Reflect(Zr::ClassBuilder<UISequenceAnimator>& c) {
  c.Name("ZibbleRaiders.UI.Animation.UISequenceAnimator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&UISequenceAnimator::m_sequenceItems>("m_sequenceItems")
      .Field<&UISequenceAnimator::m_playOnStart>("m_playOnStart")
      .Field<&UISequenceAnimator::m_playOnEnable>("m_playOnEnable")
      .Field<&UISequenceAnimator::m_reverseOnDisable>("m_reverseOnDisable")
      .Field<&UISequenceAnimator::m_allowSpeedUpOnClick>("m_allowSpeedUpOnClick")
      .Field<&UISequenceAnimator::m_allowSkipOnClick>("m_allowSkipOnClick")
      .Field<&UISequenceAnimator::m_speedUpMultiplier>("m_speedUpMultiplier")
      .Field<&UISequenceAnimator::m_globalDelay>("m_globalDelay")
      .Field<&UISequenceAnimator::m_additionalStartDelay>("m_additionalStartDelay")
      .Field<&UISequenceAnimator::m_additionalEndDelay>("m_additionalEndDelay")
      .Inject<&UISequenceAnimator::m_uiAudio>("m_uiAudio")
      .Inject<&UISequenceAnimator::m_input>("m_input")
      .Method<&UISequenceAnimator::PlaySequence>("PlaySequence")
      .Method<&UISequenceAnimator::PlayReverseSequence>("PlayReverseSequence")
      .Method<&UISequenceAnimator::StopSequence>("StopSequence")
      .Method<&UISequenceAnimator::ResetSequence>("ResetSequence")
      .Method<&UISequenceAnimator::ResetAndDisable>("ResetAndDisable")
      .Method<&UISequenceAnimator::ResetSpeedUp>("ResetSpeedUp");
}

// The result points into m_remembered, so it holds only as long as that vector is not changed.
UISequenceAnimator::Remembered* UISequenceAnimator::Find(const Zr::Engine::GameObject* target) {
  for (Remembered& r : m_remembered)
    if (r.Target.Get() == target) return &r;
  return nullptr;
}

void UISequenceAnimator::Awake() {
  m_tapAction.Create(m_input.get(), [this] {
    // Taps outside a running sequence are dropped, so they cannot speed up or skip a later one.
    if (!IsPlaying()) return;
    if (m_allowSpeedUpOnClick) m_isSpeedUp = true;
    if (m_allowSkipOnClick) m_skipRequested = true;
  });
  for (const SequenceItem& item : m_sequenceItems) {
    Zr::Engine::GameObject* target = item.targetObject.Get();
    // Two items may share a target. It is remembered once, before it is hidden, so the second item
    // cannot record a look that is already changed.
    if (!target || Find(target)) continue;
    Zr::Engine::UI::CanvasGroup* group = target->GetComponent<Zr::Engine::UI::CanvasGroup>();
    if (item.forceCanvasGroupMode && !group) group = &target->AddComponent<Zr::Engine::UI::CanvasGroup>();
    // A group already on the target is kept even when the item does not force one, and
    // ItemAnimation then fades through it.
    Remembered r{RememberedLook::Of(*target, !(item.forceCanvasGroupMode && group)), group};
    target->SetActive(false);
    m_remembered.push_back(std::move(r));
  }
}

void UISequenceAnimator::OnEnable() {
  m_tapAction.Enable();
  if (m_playOnEnable) PlaySequence();
}

void UISequenceAnimator::Start() {
  // With both flags set OnEnable has already started the sequence, and playing here would begin it
  // again.
  if (m_playOnStart && !m_playOnEnable) PlaySequence();
}

void UISequenceAnimator::OnDisable() {
  // A disabled behaviour runs no routines, so a reverse on disable cannot play out: the
  // sequence simply stops where it stands.
  m_tapAction.Disable();
  ResetSpeedUp();
  StopSequence();
}

bool UISequenceAnimator::IsPlaying() const {
  return m_activeSequence.IsValid() && GetWorld().Routines().IsRunning(m_activeSequence);
}

void UISequenceAnimator::ResetSequence() {
  for (Remembered& r : m_remembered) {
    Zr::Engine::GameObject* target = r.Target.Get();
    if (!target) continue;
    // Hidden first, then put back to its resting look, ready for the next play.
    target->SetActive(false);
    r.Restore();
    if (Zr::Engine::UI::CanvasGroup* group = r.Group.Get()) group->SetAlpha(1.0f);
  }
}

void UISequenceAnimator::ResetAndDisable() {
  ResetSequence();
  for (Remembered& r : m_remembered)
    if (Zr::Engine::GameObject* target = r.Target.Get()) target->SetActive(false);
}

void UISequenceAnimator::StopSequence() {
  if (m_activeSequence.IsValid()) StopRoutine(m_activeSequence);
  m_activeSequence = {};
}

void UISequenceAnimator::StartSequence(bool reverse) {
  // Two routines at once would write scale and alpha of the same targets.
  StopSequence();
  if (!IsActiveAndEnabled()) return;  // plays when enabled again, if it plays on enable
  m_activeSequence = StartRoutine(Sequence(reverse));
}

void UISequenceAnimator::PlaySequence() {
  // Targets still visible from an earlier play are hidden here; otherwise they would stay on
  // screen until their turn came.
  ResetSequence();
  ResetSpeedUp();
  StartSequence(false);
}

// Does not reset first: the objects now on screen are the ones to be played out.
void UISequenceAnimator::PlayReverseSequence() { StartSequence(true); }

Zr::Engine::Routine UISequenceAnimator::Sequence(bool reverse) {
  ResetSpeedUp();
  if (m_globalDelay > 0.0f) co_await Wait(m_globalDelay);
  // Reversing a copy leaves the authored order alone, and the references taken below stay valid
  // across the waits.
  std::vector<SequenceItem> items = m_sequenceItems;
  if (reverse) std::reverse(items.begin(), items.end());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SequenceItem& item = items[i];
    if (!item.targetObject.Alive()) continue;
    m_skipRequested = false;
    const float start = item.startDelay + m_additionalStartDelay;
    if (start > 0.0f) co_await Wait(start);
    // A skip asked for during the delay must not also cut the animation. The clearing after the
    // animation likewise keeps its skip from reaching the next delay.
    m_skipRequested = false;
    co_await ItemAnimation(item, reverse);
    m_skipRequested = false;
    const float end = item.endDelay + m_additionalEndDelay;
    // The end delay separates items, so the last one has none: three items wait at most twice.
    if (end > 0.0f && i + 1 < items.size()) co_await Wait(end);
  }
  m_activeSequence = {};
}

// The item is taken by value so that the coroutine owns it across frames. The remembered entry is
// held by pointer, so m_remembered must not grow or shrink while this runs.
Zr::Engine::Routine UISequenceAnimator::ItemAnimation(SequenceItem item, bool reverse) {
  Zr::Engine::GameObject* target = item.targetObject.Get();
  Remembered* remembered = Find(target);
  if (!target || !remembered) co_return;
  const glm::vec3 rest = remembered->Scale;
  // The start is relative to the resting scale: a rest of 2 with scaleFrom 0.5 begins at 1.
  const glm::vec3 from = rest * item.scaleFrom;
  if (!reverse) {
    // Shown and set to the start pose in the same step, so the resting look does not flash up
    // first.
    target->SetActive(true);
    target->GetTransform().SetLocalScale(from);
    if (Zr::Engine::UI::CanvasGroup* group = remembered->Group.Get())
      group->SetAlpha(item.alphaFrom);
    else
      remembered->ShowFaded(item.alphaFrom);
    if (m_uiAudio && !item.appearSound.empty()) m_uiAudio->PlayUIAudioEvent(item.appearSound);
  } else if (!target->ActiveSelf()) {
    // Already hidden, so there is nothing to play out.
    co_return;
  }
  // The floor keeps the division below away from zero, so an item without a duration still takes a
  // tenth of a second.
  const float duration = std::max(item.duration, 0.1f);
  for (float elapsed = 0.0f;;) {
    // Fetched again each round, since the target may be destroyed during the wait.
    target = item.targetObject.Get();
    if (!target) co_return;
    if (elapsed >= duration || m_skipRequested) {
      if (reverse) {
        target->SetActive(false);
      } else {
        // Ends on the remembered look exactly, whatever value the curves finish on, and also after
        // a skip.
        target->GetTransform().SetLocalScale(rest);
        if (Zr::Engine::UI::CanvasGroup* group = remembered->Group.Get())
          group->SetAlpha(1.0f);
        else
          remembered->RestoreColors();
      }
      co_return;
    }
    elapsed += Step();
    float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    // The way out reads the same curves backwards.
    if (reverse) t = 1.0f - t;
    const float s = item.scaleCurve.Evaluate(t);
    // Up to 1 the curve blends from start to rest; above 1 it multiplies the rest scale, which
    // allows an overshoot. With start 0.5 and rest 1, 0.5 gives 0.75 and 1.1 gives 1.1. Both
    // branches meet at 1.
    target->GetTransform().SetLocalScale(s <= 1.0f ? from + (rest - from) * std::clamp(s, 0.0f, 1.0f)
                                                   : rest * s);
    // The curve covers the span from alphaFrom to full: with alphaFrom 0.2, a value of 0.5 gives
    // 0.6.
    const float a = std::clamp(item.alphaCurve.Evaluate(t), 0.0f, 1.0f);
    if (Zr::Engine::UI::CanvasGroup* group = remembered->Group.Get())
      group->SetAlpha(item.alphaFrom + a * (1.0f - item.alphaFrom));
    else
      remembered->Fade(item.alphaFrom, a);
    co_await Zr::Engine::NextFrame{};
  }
}

}  // namespace ZibbleRaiders::UI::Animation
