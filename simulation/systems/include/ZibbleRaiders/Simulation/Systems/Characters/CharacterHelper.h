#pragma once
// The movement, rotation, jump, deceleration, slide and ground tools the character states share.

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>

namespace ZibbleRaiders::Simulation {

struct CharacterHelper {
  // A straight-down probe from above the feet; sets or clears the ground contact.
  static void CheckGround(Frame& frame, const CharacterFilter& c, const CharacterConfig& config);
  static FP GetTimeSinceGrounded(const Frame& frame, const CharacterFilter& c);
  // On the ground, or within the coyote time of leaving it.
  static bool CanJump(const Frame& frame, const CharacterFilter& c, const CharacterConfig& config);
  static void ApplyJump(Frame& frame, const CharacterFilter& c, const CharacterConfig& config);
  // Faces the view yaw, upright.
  static void ApplyRotation(const CharacterFilter& c, const Input& input);
  static void ApplyMovement(Frame& frame, const CharacterFilter& c, const Input& input, FP speedFactor,
                            const CharacterConfig& config);
  // The ground's velocity, faded out over the fade time after leaving the ground.
  static FPVector3 GroundVelocityFadeToZero(Frame& frame, const CharacterFilter& c,
                                            const CharacterConfig& config);
  static void UpdateGroundCheckOffset(const Frame& frame, const CharacterFilter& c, const Input& input);
  // Brakes relative to the ground; with stick, holds the character on the spot of a moving ground.
  static void ApplyDeceleration(Frame& frame, const CharacterFilter& c, const CharacterConfig& config,
                                bool stick);
  // A vertical spring that keeps the feet on the ground.
  static void ApplyStandingImpulse(Frame& frame, const CharacterFilter& c, const CharacterConfig& config);
  static SlideState UpdateSlide(Frame& frame, const CharacterFilter& c, FP slideTime, FP speedThreshold);
  // Whether the character's weapon aims or shoots.
  static bool CheckShooting(Frame& frame, const CharacterFilter& c, EntityRef& weapon);
  static bool TryStartGrab(Frame& frame, EntityRef grabber, EntityRef target, EntityRef& grabTarget);
  // A recharge time in whole frames.
  static std::int32_t RechargeFrames(const Frame& frame, FP seconds);
  // Whole seconds of the frame: frame number times the time step.
  static FP CurrentTime(const Frame& frame) { return frame.DeltaTime() * frame.Number(); }
  static bool HasMove(const Input& input) { return input.MoveX != 0 || input.MoveY != 0; }
};

}  // namespace ZibbleRaiders::Simulation
