/*
 * Animates an item while a character holds it, matching the holder's speed and animation phase.
 * StartAnimation stores the holder and enables the component; Update then checks against the
 * predicted frame that the grab still stands, and calls StopAnimation once it does not. Between
 * grabs both the component and its animator are disabled.
 */
#include "ZibbleRaiders/Character/GrabbedItemAnimationController.h"

#include <cmath>

#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"

namespace ZibbleRaiders::Character {

namespace Sim = Simulation;

namespace {
const int kVelocity = Zr::Engine::Animator::StringToHash("Velocity");
}

void GrabbedItemAnimationController::Awake() {
  m_view = GetComponent<Simkit::EntityView>();
  if (m_view != nullptr)
    m_view->OnEntityInstantiated += Zr::Delegate<void(Simkit::SessionRunner*)>(
        [this](Simkit::SessionRunner* game) { OnEntityInstantiated(game); });
  // An animator assigned through the reflected field wins; the search through the children is the
  // fallback.
  if (!m_animator.Alive())
    if (auto* animator = GetGameObject().GetComponentInChildren<Zr::Engine::Animator>(true))
      m_animator = Zr::Engine::Ref(*animator);
}

// A newly bound entity starts idle, with no holder left over from before.
void GrabbedItemAnimationController::OnEntityInstantiated(Simkit::SessionRunner*) {
  if (m_view == nullptr) m_view = GetComponent<Simkit::EntityView>();
  m_grabbingCharacter = Zr::Engine::Ref<CharacterAnimationController>();
  SetEnabled(false);
  if (Zr::Engine::Animator* animator = m_animator.Get()) animator->SetEnabled(false);
}

void GrabbedItemAnimationController::StartAnimation(CharacterAnimationController& character) {
  m_grabbingCharacter = Zr::Engine::Ref(character);
  SetEnabled(true);
  if (Zr::Engine::Animator* animator = m_animator.Get()) animator->SetEnabled(true);
}

void GrabbedItemAnimationController::StopAnimation() {
  if (Zr::Engine::Animator* animator = m_animator.Get()) {
    // Cleared here because Update no longer writes the value once the component is disabled.
    animator->SetFloat(kVelocity, 0.0f);
    animator->SetEnabled(false);
  }
  m_grabbingCharacter = Zr::Engine::Ref<CharacterAnimationController>();
  SetEnabled(false);
}

void GrabbedItemAnimationController::Update() {
  Simkit::Frame* frame = m_gameplayManager != nullptr ? m_gameplayManager->Predicted() : nullptr;
  CharacterAnimationController* character = m_grabbingCharacter.Get();
  Zr::Engine::Animator* animator = m_animator.Get();
  Sim::Character grabber{};
  Sim::GrabTarget target{};
  // The order of the tests matters: each pointer is checked before a later test uses it, and the
  // TryGet calls fill grabber and target along the way. An item whose grab count has dropped to
  // zero stops just like one whose entity is gone.
  if (frame == nullptr || m_view == nullptr || !frame->Exists(m_view->EntityRef) || character == nullptr ||
      character->EntityView() == nullptr ||
      !frame->TryGet<Sim::Character>(character->EntityView()->EntityRef, grabber) ||
      !frame->TryGet<Sim::GrabTarget>(m_view->EntityRef, target) || target.GrabCharacterCount == 0) {
    StopAnimation();
    return;
  }
  if (animator == nullptr) return;
  Simkit::Physics::PhysicsBody3D body{};
  // The result is not checked, so a holder without a physics body does not end the animation.
  frame->TryGet<Simkit::Physics::PhysicsBody3D>(character->EntityView()->EntityRef, body);
  const Sim::CharacterConfig* config = frame->FindAsset(grabber.CharacterConfig);
  Simkit::FP speed = Simkit::FP::Zero;
  // Speed is a share of the maximum: velocity (3, 0, 4) with MaxSpeed 10 gives 0.5. With no config
  // or a zero maximum it stays zero, which avoids the division.
  if (config != nullptr && config->MaxSpeed != Simkit::FP::Zero) {
    Simkit::FPVector3 v = body.Velocity;
    v /= config->MaxSpeed;
    speed = v.Magnitude();
  }
  // The raw value has 16 fractional bits, so 32768 becomes 0.5.
  animator->SetFloat(kVelocity, static_cast<float>(static_cast<double>(speed.RawValue) / 65536.0));
  // In step with the character's own animation.
  if (Zr::Engine::Animator* own = character->Animator()) {
    // The whole part counts finished loops: 2.25 becomes a phase of 0.25.
    const float t = own->GetCurrentAnimatorStateInfo(0).NormalizedTime;
    const float phase = t - std::floor(t);
    // Each layer replays the state it is already in, so only its time changes.
    for (int layer = 0; layer < animator->LayerCount(); ++layer)
      animator->Play(animator->GetCurrentAnimatorStateInfo(layer).NameHash, layer, phase);
  }
}

void GrabbedItemAnimationController::Reflect(Zr::ClassBuilder<GrabbedItemAnimationController>& c) {
  c.Name("ZibbleRaiders.Character.GrabbedItemAnimationController")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&GrabbedItemAnimationController::m_animator>("m_animator")
      .Inject<&GrabbedItemAnimationController::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Character
