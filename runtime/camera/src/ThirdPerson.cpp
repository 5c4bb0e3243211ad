/*
 * Computes the third-person camera pose from the target's transform, the look input and the
 * predicted simulation frame. OnUpdate runs as a pipeline: vehicle change, look reset, smoothing,
 * target blend, field of view, orbit, obstacle check, and finally the write to the camera. Later
 * steps use the values of earlier ones, so their order matters. The blended target pose is kept at
 * the end, so that a vehicle change in a following update can start from it.
 */
#include <algorithm>
#include <cmath>

#include <Engine/Euler.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

namespace ZibbleRaiders::Camera {

namespace {

// Fixed point with 16 fractional bits: raw 65536 is 1.0.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
Simkit::FP ToFP(float v) {
  // Rounds to the nearest raw step instead of truncating: 0.2 becomes 13107.
  return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(static_cast<double>(v) * 65536.0)));
}
Simkit::FPVector3 ToFP(const glm::vec3& v) { return {ToFP(v.x), ToFP(v.y), ToFP(v.z)}; }
glm::vec3 ToGlm(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
glm::quat ToGlm(const Simkit::FPQuaternion& q) {
  // The glm constructor takes w first.
  return glm::quat(ToFloat(q.W), ToFloat(q.X), ToFloat(q.Y), ToFloat(q.Z));
}

// Positive angles tilt the forward axis downwards.
glm::quat Pitch(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::quat Yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f)); }

}  // namespace

float ThirdPerson::GetRangeValue(const glm::vec2& range, float t) {
  // Clamping t keeps the result inside the range: {5, 8} gives 6.5 at 0.5 and 8 at 2.
  return range.x + (range.y - range.x) * std::clamp(t, 0.0f, 1.0f);
}

void ThirdPerson::Init(const CameraContext& context) { m_context = context; }

void ThirdPerson::SetTarget(Simkit::EntityRef entity, Zr::Engine::Transform* transform) {
  // The entity finds the character in the simulation, while the transform supplies the position to
  // follow. A null transform clears the target, and OnUpdate then leaves the camera where it is.
  m_targetEntity = entity;
  m_target = transform != nullptr ? Zr::Engine::Ref<Zr::Engine::Transform>(*transform)
                                  : Zr::Engine::Ref<Zr::Engine::Transform>();
}

void ThirdPerson::ResetYRotation(float lerpSpeed) {
  // Sets the speed from which the easing starts; m_yRot itself isn't touched, so the view glides
  // to level rather than jumping.
  m_currentYRotLerpSpeed = lerpSpeed;
  if (m_context.Input != nullptr) m_context.Input->InputRotation().y = 0.0f;
}

void ThirdPerson::OnStart() {
  if (m_context.Input != nullptr) m_context.Input->SetRotationYFriction(m_rotationYFriction);
  ResetYRotation(m_yRotLerpSpeed);
}

void ThirdPerson::OnUpdate() {
  Zr::Engine::Transform* target = m_target.Get();
  Zr::Engine::Transform* cameraTransform = m_context.CameraTransform;
  ICameraInput* input = m_context.Input;
  if (target == nullptr || cameraTransform == nullptr || input == nullptr) return;
  Simkit::Frame* frame =
      m_context.GameplayManager != nullptr ? m_context.GameplayManager->Predicted() : nullptr;
  const float dt = cameraTransform->GetWorld().Time().DeltaTime;
  glm::vec2& rotation = input->InputRotation();

  // 1. Entering or leaving a vehicle blends from where the camera looked last.
  Simulation::Character* character = nullptr;
  if (frame != nullptr && frame->TryGetPointer(m_targetEntity, character) &&
      character->PilotedVehicle != m_prevVehicle) {
    m_prevVehicle = character->PilotedVehicle;
    const float blendTime =
        frame->Exists(m_prevVehicle) ? m_vehicleEnterInterpolationTime : m_vehicleExitInterpolationTime;
    // Both come from the previous update after blending, so a change in the middle of a running
    // blend continues from the pose on screen.
    m_positionLerp = m_prevTargetPosition;
    m_rotationLerp = m_prevTargetRotation;
    m_interpolationTimer = m_currentInterpolationTime = blendTime;
    Simkit::Transform3D* transform = nullptr;
    if (frame->TryGetPointer(m_targetEntity, transform))
      rotation.x = Zr::Engine::ToEulerDegrees(ToGlm(transform->Rotation)).y;
    ResetYRotation(0.0f);
  }

  // 2. A downed character's camera corrects its pitch fully after a pull-in.
  const float collisionPitchWeight =
      character != nullptr && character->State == Simulation::CharacterState::Downed ? 1.0f : 0.3333f;

  // 3. Without look input for a while the vertical look goes back to level, once.
  if (input->TimeSinceRotationInput() >= m_yRotResetTimeSeconds) {
    // The flag limits this to one reset per idle period. Without it every idle update would put
    // the easing speed back to 0 and the view would hardly move.
    if (!m_resetYRot) {
      ResetYRotation(0.0f);
      m_resetYRot = true;
    }
  } else {
    m_resetYRot = false;
  }

  // 4. Vertical look.
  const float n = input->GetNormalizedYRotation();
  rotation.y = std::max(0.0f, rotation.y - m_yRotDecayCurve.Evaluate(n) * dt);
  const float step = m_yRotLerpSpeed * dt;
  // The speed approaches its setting by that setting per second, so after a reset to 0 full speed
  // is reached in one second.
  if (m_currentYRotLerpSpeed < m_yRotLerpSpeed)
    m_currentYRotLerpSpeed = std::min(m_yRotLerpSpeed, m_currentYRotLerpSpeed + step);
  else
    m_currentYRotLerpSpeed = std::max(m_yRotLerpSpeed, m_currentYRotLerpSpeed - step);
  // The clamp stops a long frame from overshooting: 0.6 s at speed 2 would give 1.2 and now lands
  // on n.
  m_yRot += (n - m_yRot) * std::clamp(dt * m_currentYRotLerpSpeed, 0.0f, 1.0f);

  // 5. Target, blended while a vehicle change runs.
  glm::vec3 p = target->Position();
  glm::quat q = Yaw(rotation.x);
  if (m_interpolationTimer > 0.0f) {
    m_interpolationTimer -= dt;
    const float u = m_currentInterpolationTime > 0.0f
                        ? std::clamp(m_interpolationTimer / m_currentInterpolationTime, 0.0f, 1.0f)
                        : 0.0f;
    // Smoothstep over the remaining share u, which falls from 1 to 0 while w rises. With 0.3 s
    // left of 0.6 s, u is 0.5 and w is 0.5.
    const float w = 1.0f - (3.0f * u * u - 2.0f * u * u * u);
    p = glm::mix(m_positionLerp, p, w);
    q = glm::slerp(m_rotationLerp, q, w);
  }

  // 6. Field of view between the horizontal angle and its vertical equivalent.
  Zr::Engine::Camera* camera = m_context.Camera;
  const float aspect = camera != nullptr ? camera->Aspect() : 16.0f / 9.0f;
  // A horizontal 90 degrees at 16:9 gives about 58.7 degrees vertically. The weight below is
  // clamped: 0 keeps m_fieldOfView, 1 or more takes the vertical angle.
  const float vertical =
      glm::degrees(2.0f * std::atan(std::tan(glm::radians(m_fieldOfView) * 0.5f) / aspect));
  const float fov =
      m_fieldOfView + (vertical - m_fieldOfView) * std::clamp(m_verticalOrHorizontal, 0.0f, 1.0f);

  // 7-9. Orbit.
  const float r = std::clamp(m_yRot, 0.0f, 1.0f);
  float distance = GetRangeValue(m_distanceRange, r);
  const float anchor = GetRangeValue(m_targetAnchorRange, r);
  const float topAngle =
      GetRangeValue(m_topAngleRange, r) + glm::degrees(std::atan(m_topAngleHeightFactor * p.y / distance));
  // The anchor sets where the target sits in the view: d pitches fov * (0.5 - anchor) further down
  // than the view axis. With fov 60, anchor 0.25 and topAngle 10, d is at 55 degrees and the look
  // at 40, so the target appears 15 degrees below the centre.
  const glm::vec3 d = (q * Pitch(fov * (1.0f - anchor) + topAngle)) * glm::vec3(0.0f, 0.0f, 1.0f);
  // A factor of 0 keeps the distance; 1 divides it by the aspect, so 8 becomes 4.5 at 16:9. The
  // top angle above still uses the unscaled distance.
  distance /= std::clamp(GetRangeValue(m_scaleDistanceByAspectRange, r), 0.0f, 1.0f) * (aspect - 1.0f) + 1.0f;
  glm::vec3 c = p - d * distance;
  float lookPitch = 0.5f * fov + topAngle;

  // 10. Pulled in front of obstacles.
  if (frame != nullptr) {
    const glm::vec3 toCamera = c - p;
    const float length = glm::length(toCamera);
    // A camera practically on the target has no direction, so zero is used instead of dividing by
    // a tiny length.
    const glm::vec3 e = length < 0.00001f ? glm::vec3(0.0f) : toCamera / length;
    Simkit::Physics::Hit3D hit;
    // From a camera radius above the feet: a character on the ground stands at, or a hair below,
    // its surface, and a line from there met the ground at once and put the camera under it.
    const glm::vec3 from = p + glm::vec3(0.0f, m_cameraCollisionRadius, 0.0f);
    if (Simkit::Physics::Linecast(
            *frame, ToFP(from), ToFP(c + e * m_cameraCollisionRadius), m_cameraCollisionLayerMask,
            static_cast<Simkit::Physics::QueryOptions>(m_cameraCollisionQueryOptions), hit)) {
      // The line was cast one radius past the camera, and the camera stops one radius short of the
      // hit, which keeps that gap to the obstacle.
      c = ToGlm(hit.Point) - e * m_cameraCollisionRadius;
      const float h = -d.y * distance;
      const float pulled = std::max(glm::length(c - p), 0.00001f);
      // Aims again from the shorter distance with the height before the pull-in. With fov 60,
      // anchor 0.5, and height and distance both 4, the wanted pitch is 45; from 39, a weight of a
      // third gives 41.
      lookPitch += collisionPitchWeight *
                   (fov * anchor + glm::degrees(std::atan(h / pulled)) - 0.5f * fov - lookPitch);
    }
  }

  // 11.
  cameraTransform->SetPositionAndRotation(c, q * Pitch(lookPitch));
  if (camera != nullptr) camera->SetFieldOfView(fov);
  m_prevTargetPosition = p;
  m_prevTargetRotation = q;
}

}  // namespace ZibbleRaiders::Camera
