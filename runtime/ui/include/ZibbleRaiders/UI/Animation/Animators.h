#pragma once
// Small looping and one-shot animators of screen elements, on scaled game time. Interpolations
// are UIStyleInterpolation assets by address (none: the straight line).
#include <Engine/Animation.h>
#include <Engine/AnimationCurve.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>

#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <random>
#include <string>

namespace ZibbleRaiders::UI::Animation {

namespace Detail {
// The curve of an interpolation asset; the straight line from (0, 0) to (1, 1) without one.
// A missing asset is logged once.
class InterpolationRef {
 public:
  float Evaluate(const Zr::Engine::Behaviour& owner, const std::string& address, float t);

 private:
  std::string m_loaded;
  bool m_tried = false;
  std::shared_ptr<const Zr::Engine::AnimationCurve> m_curve;
};
}  // namespace Detail

// Fades its graphic's alpha between two values along the interpolation, looping.
class EasedFader final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<EasedFader>& c);

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  float m_maxAlpha = 1.0f;
  float m_minAlpha = 1.0f;
  float m_speed = 1.0f;
  std::string m_interpolation;
  float m_phase = 0.0f;
  float m_startAlpha = 1.0f;
  Detail::InterpolationRef m_curve;
};

// Turns its element once around its z axis per loop, along the interpolation.
class EasedRotator final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<EasedRotator>& c);

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  float m_speed = 1.0f;
  std::string m_interpolation;
  float m_phase = 0.0f;
  glm::quat m_start{1, 0, 0, 0};
  Detail::InterpolationRef m_curve;
};

// A damped wiggle about the local z axis, then back to rest.
class SpriteWiggler final : public Zr::Engine::Behaviour {
 public:
  void StartWiggle();
  bool IsWiggling() const noexcept { return m_wiggling; }
  static void Reflect(Zr::ClassBuilder<SpriteWiggler>& c);

 protected:
  void OnEnable() override { StartWiggle(); }
  void Update() override;

 private:
  float m_initialWiggleAngle = 15.0f;  // degrees
  float m_wiggleDurationSeconds = 1.5f;
  float m_wiggleSpeed = 10.0f;  // per second
  float m_dampingFactor = 0.7f;
  glm::quat m_rest{1, 0, 0, 0};
  double m_startTime = 0.0;
  bool m_wiggling = false;
};

// Pulses its image's alpha with a smoothed triangle wave (period 2 / speed seconds).
class PulsatingImage final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<PulsatingImage>& c);

 protected:
  void LateUpdate() override;

 private:
  float pulsationSpeed = 1.0f;
  float minAlpha = 0.2f;
  float maxAlpha = 1.0f;
  float m_time = 0.0f;
};

// A rating star that grows in after a delay along its interpolation, and shows its shine at a
// random moment within 2 s.
class RatingStar final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<RatingStar>& c);

 protected:
  void OnEnable() override;

 private:
  Zr::Engine::Routine Appear();
  Zr::Engine::Routine Shine();
  float m_appearDelay = 0.0f;
  float m_appearDuration = 1.0f;
  std::string m_appearInterpolation;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_shineAnimation;
  Detail::InterpolationRef m_curve;
  std::minstd_rand m_random{std::random_device{}()};
};

// Plays one of two idle animations of its object's animator now and then: every 4 to 5 s it sets
// the boolean "UseAnim1" at random and fires the trigger "PlayAnim".
class RandomAnimationPlayer final : public Zr::Engine::Behaviour {
 public:
  static constexpr float MinWaitSeconds = 4.0f;
  static constexpr float MaxWaitSeconds = 5.0f;
  static void Reflect(Zr::ClassBuilder<RandomAnimationPlayer>& c);

 protected:
  void Start() override;

 private:
  Zr::Engine::Routine PlayNowAndThen();
  Zr::Engine::Ref<Zr::Engine::Animator> m_animator;
  std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace ZibbleRaiders::UI::Animation
