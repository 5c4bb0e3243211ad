/*
 * Animates interface elements by writing colour alpha, rotation or scale, either in frame
 * callbacks or in routines started by the behaviour. The fader and the rotator advance a phase
 * that wraps within 0 to 1 and pass it through an optional easing curve, which the star's
 * appearance uses too. Both remember the starting look when enabled and put it back when disabled.
 * The wiggler also returns to a remembered pose, but when its time runs out.
 */
#include "ZibbleRaiders/UI/Animation/Animators.h"

#include "ZibbleRaiders/UI/StyleSystem/UIStyle.h"

#include <Engine/Transform.h>
#include <Engine/World.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZibbleRaiders::UI::Animation {

namespace {
// Keeps the fractional part: 1.25 becomes 0.25 and -0.25 becomes 0.75, so a negative speed simply
// runs the phase backwards.
float Wrap01(float x) { return x - std::floor(x); }
glm::quat TurnZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }
}  // namespace

// Eases t through the curve at the address, loading it on first use. Without an address or a
// loadable curve, t comes back unchanged, which makes the easing linear.
float Detail::InterpolationRef::Evaluate(const Zr::Engine::Behaviour& owner, const std::string& address,
                                         float t) {
  if (address.empty()) return t;
  if (m_loaded != address) {
    m_loaded = address;
    m_tried = false;
    m_curve.reset();
  }
  // Marked as tried before loading, so an asset that fails is not requested and logged again every
  // frame. Only a different address clears the mark.
  if (!m_tried) {
    m_tried = true;
    if (auto interpolation = StyleSystem::LoadInterpolation(owner, address))
      m_curve = std::shared_ptr<const Zr::Engine::AnimationCurve>(interpolation, &interpolation->Curve());
  }
  return m_curve ? m_curve->Evaluate(t) : t;
}

// --- EasedFader ---------------------------------------------------------------------------------

void EasedFader::Reflect(Zr::ClassBuilder<EasedFader>& c) {
  c.Name("ZibbleRaiders.UI.Animation.EasedFader")
      .Base<Zr::Engine::Behaviour>()
      .Field<&EasedFader::m_maxAlpha>("m_maxAlpha")
      .Field<&EasedFader::m_minAlpha>("m_minAlpha")
      .Field<&EasedFader::m_speed>("m_speed")
      .Field<&EasedFader::m_interpolation>("m_interpolation");
}

void EasedFader::OnEnable() {
  m_phase = 0.0f;
  if (const auto* g = GetComponent<Zr::Engine::UI::Graphic>()) m_startAlpha = g->Color().a;
}

void EasedFader::Update() {
  // Speed is in cycles per game second: 0.5 gives a two-second cycle. The phase jumps back at the
  // wrap, so a smooth loop needs a curve that ends at the value it starts with.
  m_phase = Wrap01(m_phase + m_speed * GetWorld().Time().DeltaTime);
  if (auto* g = GetComponent<Zr::Engine::UI::Graphic>()) {
    glm::vec4 c = g->Color();
    c.a = m_minAlpha + m_curve.Evaluate(*this, m_interpolation, m_phase) * (m_maxAlpha - m_minAlpha);
    g->SetColor(c);
  }
}

void EasedFader::OnDisable() {
  // Restores only the alpha and keeps the current red, green and blue, so a colour change made
  // while fading survives.
  if (auto* g = GetComponent<Zr::Engine::UI::Graphic>()) g->SetColor({glm::vec3(g->Color()), m_startAlpha});
}

// --- EasedRotator -------------------------------------------------------------------------------

void EasedRotator::Reflect(Zr::ClassBuilder<EasedRotator>& c) {
  c.Name("ZibbleRaiders.UI.Animation.EasedRotator")
      .Base<Zr::Engine::Behaviour>()
      .Field<&EasedRotator::m_speed>("m_speed")
      .Field<&EasedRotator::m_interpolation>("m_interpolation");
}

void EasedRotator::OnEnable() {
  m_phase = 0.0f;
  m_start = GetTransform().LocalRotation();
}

void EasedRotator::Update() {
  m_phase = Wrap01(m_phase + m_speed * GetWorld().Time().DeltaTime);
  // The start pose turned about its own z: the x and y angles stay.
  GetTransform().SetLocalRotation(m_start *
                                  TurnZ(m_curve.Evaluate(*this, m_interpolation, m_phase) * 360.0f));
}

// Without this, the next OnEnable would take a half-turned pose as the new start.
void EasedRotator::OnDisable() { GetTransform().SetLocalRotation(m_start); }

// --- SpriteWiggler ------------------------------------------------------------------------------

void SpriteWiggler::Reflect(Zr::ClassBuilder<SpriteWiggler>& c) {
  c.Name("ZibbleRaiders.UI.Animation.SpriteWiggler")
      .Base<Zr::Engine::Behaviour>()
      .Field<&SpriteWiggler::m_initialWiggleAngle>("m_initialWiggleAngle")
      .Field<&SpriteWiggler::m_wiggleDurationSeconds>("m_wiggleDurationSeconds")
      .Field<&SpriteWiggler::m_wiggleSpeed>("m_wiggleSpeed")
      .Field<&SpriteWiggler::m_dampingFactor>("m_dampingFactor")
      .Method<&SpriteWiggler::StartWiggle>("StartWiggle");
}

void SpriteWiggler::StartWiggle() {
  // A restart during a wiggle resets the clock but keeps the old rest pose; capturing again would
  // make the current tilt permanent.
  if (!m_wiggling) m_rest = GetTransform().LocalRotation();
  m_startTime = GetWorld().Time().Time;
  m_wiggling = true;
}

void SpriteWiggler::Update() {
  if (!m_wiggling) return;
  const float e = static_cast<float>(GetWorld().Time().Time - m_startTime);
  // Tested before the angle is computed, so a zero duration ends here and never reaches the
  // division below.
  if (e >= m_wiggleDurationSeconds) {
    GetTransform().SetLocalRotation(m_rest);
    m_wiggling = false;
    return;
  }
  // A cosine swing that starts at the full angle and decays exponentially. With damping 1 the
  // factor near the end is exp(-5), about 0.007, so 20 degrees has shrunk to about 0.13 and the
  // snap to rest is barely visible.
  const float angle = m_initialWiggleAngle * std::exp(-5.0f * m_dampingFactor * e / m_wiggleDurationSeconds) *
                      std::cos(2.0f * std::numbers::pi_v<float> * m_wiggleSpeed * e);
  GetTransform().SetLocalRotation(m_rest * TurnZ(angle));
}

// --- PulsatingImage -----------------------------------------------------------------------------

void PulsatingImage::Reflect(Zr::ClassBuilder<PulsatingImage>& c) {
  c.Name("ZibbleRaiders.UI.Animation.PulsatingImage")
      .Base<Zr::Engine::Behaviour>()
      .Field<&PulsatingImage::pulsationSpeed>("pulsationSpeed")
      .Field<&PulsatingImage::minAlpha>("minAlpha")
      .Field<&PulsatingImage::maxAlpha>("maxAlpha");
}

void PulsatingImage::LateUpdate() {
  m_time += GetWorld().Time().DeltaTime;
  // Folds time into a triangle wave, so a full pulse takes 2 / pulsationSpeed seconds. A value of
  // 1.5 folds back to 0.5; the smoothstep below then flattens the turns at both ends, taking 0.25
  // to about 0.16.
  const float x = std::fmod(m_time * pulsationSpeed, 2.0f);
  const float triangle = x <= 1.0f ? x : 2.0f - x;
  const float smooth = triangle * triangle * (3.0f - 2.0f * triangle);
  if (auto* image = GetComponent<Zr::Engine::UI::Image>()) {
    glm::vec4 c = image->Color();
    c.a = minAlpha + smooth * (maxAlpha - minAlpha);
    image->SetColor(c);
  }
}

// --- RatingStar ---------------------------------------------------------------------------------

void RatingStar::Reflect(Zr::ClassBuilder<RatingStar>& c) {
  c.Name("ZibbleRaiders.UI.Animation.RatingStar")
      .Base<Zr::Engine::Behaviour>()
      .Field<&RatingStar::m_appearDelay>("m_appearDelay")
      .Field<&RatingStar::m_appearDuration>("m_appearDuration")
      .Field<&RatingStar::m_appearInterpolation>("m_appearInterpolation")
      .Field<&RatingStar::m_shineAnimation>("m_shineAnimation");
}

void RatingStar::OnEnable() {
  // Zero scale keeps the star invisible until its delay has passed.
  GetTransform().SetLocalScale(glm::vec3(0.0f));
  StartRoutine(Appear());
  StartRoutine(Shine());
}

Zr::Engine::Routine RatingStar::Appear() {
  const double start = GetWorld().Time().Time;
  for (;;) {
    // Negative during the delay. With a delay of 0.5 and a duration of 0.25, 0.6 seconds after the
    // start gives 0.1 elapsed and a fraction of 0.4.
    const float elapsed = static_cast<float>(GetWorld().Time().Time - start) - m_appearDelay;
    if (elapsed >= 0.0f) {
      // A duration of zero or less counts as finished, which avoids the division and shows the
      // star as soon as the delay ends.
      const float fraction = m_appearDuration > 0.0f ? elapsed / m_appearDuration : 1.0f;
      if (fraction >= 1.0f) break;
      const float c = m_curve.Evaluate(*this, m_appearInterpolation, fraction);
      GetTransform().SetLocalScale({c, c, 1.0f});
    }
    co_await Zr::Engine::NextFrame{};
  }
  // Sets the exact final scale, whatever the curve's last value was.
  GetTransform().SetLocalScale(glm::vec3(1.0f));
}

// Hides the shine object, then shows it after a random wait of up to two seconds. The reference is
// resolved again after the wait because the object may be gone by then.
Zr::Engine::Routine RatingStar::Shine() {
  if (Zr::Engine::GameObject* shine = m_shineAnimation.Get()) shine->SetActive(false);
  co_await Zr::Engine::WaitForSeconds{std::uniform_real_distribution<float>(0.0f, 2.0f)(m_random)};
  // Showing the object starts its animation, once the engine has an animation system.
  if (Zr::Engine::GameObject* shine = m_shineAnimation.Get()) shine->SetActive(true);
}

// --- RandomAnimationPlayer ----------------------------------------------------------------------

void RandomAnimationPlayer::Reflect(Zr::ClassBuilder<RandomAnimationPlayer>& c) {
  c.Name("ZibbleRaiders.UI.Animation.RandomAnimationPlayer").Base<Zr::Engine::Behaviour>();
}

void RandomAnimationPlayer::Start() {
  m_animator = GetComponent<Zr::Engine::Animator>();
  if (m_animator) StartRoutine(PlayNowAndThen());
}

// Waits before each play, so nothing plays right at the start. The routine ends once the animator
// no longer exists.
Zr::Engine::Routine RandomAnimationPlayer::PlayNowAndThen() {
  std::uniform_real_distribution<float> wait(MinWaitSeconds, MaxWaitSeconds);
  std::uniform_real_distribution<float> pick(0.0f, 1.0f);
  for (;;) {
    co_await Zr::Engine::WaitForSeconds{wait(m_random)};
    Zr::Engine::Animator* animator = m_animator.Get();
    if (!animator) co_return;
    // Set before the trigger so the choice, about even between the two values, is in place when
    // the trigger is handled.
    animator->SetBool("UseAnim1", pick(m_random) > 0.5f);
    animator->SetTrigger("PlayAnim");
  }
}

}  // namespace ZibbleRaiders::UI::Animation
