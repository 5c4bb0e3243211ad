/*
 * Moves the camera through the map scene, first along the intro animation if the scene has one,
 * later from viewpoint to viewpoint. Init collects the scene's objects and chooses the mode,
 * OnStart begins that mode, and OnUpdate either copies the pose of the flown object or counts
 * towards the next random view. OnEnd drops the intro mode, so a later OnStart goes straight to
 * the viewpoints until Init runs again.
 */
#include <Engine/Animation.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

namespace ZibbleRaiders::Camera {

Zr::Engine::Animator* MapCameraAnimation::Animation() const {
  // Unset: the animator on the same object.
  return m_animation.Alive() ? m_animation.Get() : GetComponent<Zr::Engine::Animator>();
}

void MapCameraBehaviour::Init(const CameraContext& context) {
  m_context = context;
  m_views.clear();
  m_animation = Zr::Engine::Ref<MapCameraAnimation>();
  if (m_context.CameraTransform != nullptr) {
    Zr::Engine::World& world = m_context.CameraTransform->GetWorld();
    for (MapCameraView* view : world.FindObjectsOfType<MapCameraView>()) m_views.emplace_back(*view);
    const auto animations = world.FindObjectsOfType<MapCameraAnimation>();
    // With several animations in the scene, the first one found is used.
    if (!animations.empty()) m_animation = Zr::Engine::Ref<MapCameraAnimation>(*animations.front());
  }
  m_mode = m_animation.Alive() ? ViewMode::IntroCamera : ViewMode::MapView;
}

void MapCameraBehaviour::OnStart() {
  if (m_mode == ViewMode::IntroCamera) {
    MapCameraAnimation* intro = m_animation.Get();
    Zr::Engine::Animator* animator = intro != nullptr ? intro->Animation() : nullptr;
    if (intro != nullptr) intro->GetGameObject().SetActive(true);
    if (animator != nullptr && animator->Controller()) {
      animator->SetEnabled(true);
      animator->Rebind();
    }
    // The intro leaves the timer, the viewpoint and the field of view alone; the pose comes from
    // OnUpdate.
    return;
  }
  m_timer = 0.0f;
  SelectRandomView();
}

void MapCameraBehaviour::OnUpdate() {
  if (m_context.CameraTransform == nullptr) return;
  if (m_mode == ViewMode::IntroCamera) {
    MapCameraAnimation* intro = m_animation.Get();
    Zr::Engine::Animator* animator = intro != nullptr ? intro->Animation() : nullptr;
    if (intro == nullptr) return;
    if (animator != nullptr && animator->Controller() && m_context.GameplayManager != nullptr) {
      if (Simkit::Frame* verified = m_context.GameplayManager->Verified()) {
        // The flight keeps pace with the match: faster while behind its time, slower ahead.
        const double matchTime = static_cast<double>(verified->Number()) *
                                 (static_cast<double>(verified->DeltaTime().RawValue) / 65536.0);
        const Zr::Engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
        const double stateTime = static_cast<double>(state.NormalizedTime) * state.Length;
        // The speed is the lag in seconds. Frame 96 at 1/32 s gives a match time of 3 s; a state
        // at 0.25 of an 8 s clip stands at 2 s, so the speed is 1. At equal times it is 0.
        animator->SetSpeed(static_cast<float>(matchTime - stateTime));
      }
    }
    const Zr::Engine::Transform& flown = intro->GetTransform();
    m_context.CameraTransform->SetPositionAndRotation(flown.Position(), flown.Rotation());
    return;
  }
  m_timer += m_context.CameraTransform->GetWorld().Time().DeltaTime;
  if (m_timer >= RandomInterval) {
    SelectRandomView();
    // Restarts from zero and drops any overshoot, so a long frame causes one switch, not several.
    m_timer = 0.0f;
  }
}

void MapCameraBehaviour::OnEnd() {
  // The intro plays once a match.
  m_mode = ViewMode::MapView;
  if (MapCameraAnimation* intro = m_animation.Get()) intro->GetGameObject().SetActive(false);
}

void MapCameraBehaviour::SelectRandomView() {
  // Views destroyed since Init are left out first, so the index below can't land on a dead one.
  std::vector<MapCameraView*> alive;
  for (auto& view : m_views)
    if (MapCameraView* v = view.Get()) alive.push_back(v);
  if (alive.empty() || m_context.CameraTransform == nullptr) return;
  // xorshift: the view side needs no reproducible sequence, only a spread.
  m_random ^= m_random << 13;
  // Shifts and xors like these never turn a nonzero state into zero, so the nonzero seed keeps the
  // sequence going. The same view may come up twice in a row.
  m_random ^= m_random >> 17;
  m_random ^= m_random << 5;
  MapCameraView* view = alive[m_random % alive.size()];
  m_context.CameraTransform->SetPositionAndRotation(view->GetTransform().Position(),
                                                    view->GetTransform().Rotation());
  if (m_context.Camera != nullptr) m_context.Camera->SetFieldOfView(view->FieldOfView);
}

}  // namespace ZibbleRaiders::Camera
