#pragma once
// Character animation: the character's view has no animation state machine of its own. Once
// per rendered frame the controller reads the character's simulation record from the predicted
// frame and turns it into animator parameters and the weight of the weapon layer, switches the
// ragdoll on and off, leans the body against an inertial spring and bends chosen bones towards
// the aim target. A kick and a shot of the character add triggers.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Rendering/Lighting.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <Zr/Reflection.h>
#include <simkit/EntityRef.h>
#include <glm/glm.hpp>

#include "ZibbleRaiders/Character/CharacterAudio.h"
#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/PlayerSkin.h"

namespace Simkit {
class Frame;
class SessionRunner;
class EntityView;
struct EventInfo;
}  // namespace Simkit
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Simulation {
class CharacterConfig;
class WeaponConfig;
struct EventKicked;
struct EventEntityShoot;
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Character {

// A spring stepped at a fixed 1/120 s, so that it moves alike at any frame rate.
struct AnimationSpring {
  static constexpr float SpringFixedDeltaTime = 1.0f / 120.0f;
  glm::vec3 Position{0.0f};
  glm::vec3 Velocity{0.0f};

  void Init(const glm::vec3& target) {
    Position = m_lastPosition = target;
    Velocity = glm::vec3(0.0f);
    m_timeAccumulation = 0.0f;
  }
  void Update(const glm::vec3& target, float deltaTime, float acceleration, float damping,
              const glm::vec3& gravity) {
    const glm::vec3 previous = m_lastPosition;
    m_lastPosition = target;
    m_timeAccumulation += deltaTime;
    const glm::vec3 targetVelocity = deltaTime > 0.0f ? (target - previous) / deltaTime : glm::vec3(0.0f);
    while (m_timeAccumulation >= SpringFixedDeltaTime) {
      m_timeAccumulation -= SpringFixedDeltaTime;
      Velocity += gravity / 120.0f + (target - Position) * acceleration / 120.0f;
      Velocity += (targetVelocity - Velocity) * damping / 120.0f;
      Position += Velocity / 120.0f;
    }
  }

 private:
  glm::vec3 m_lastPosition{0.0f};
  float m_timeAccumulation = 0.0f;
};

// On the reload state of the weapon layer: stretches the state to the weapon's reload time.
class WeaponReloadSpeed final : public Zr::Engine::StateMachineBehaviour {
 public:
  void Init(int speedProperty, float duration) {
    m_speedProperty = speedProperty;
    m_duration = duration;
  }
  void OnStateEnter(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo& state,
                    int layer) override;
  static void Reflect(Zr::ClassBuilder<WeaponReloadSpeed>& c);

 private:
  float m_duration = 0.0f;
  int m_speedProperty = 0;
};

class CharacterAnimationController final : public Zr::Engine::Behaviour,
                                           public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr const char* WeaponLayerName = "Weapon";

  Zr::Engine::Animator* Animator() const { return m_animator.Get(); }
  Simkit::EntityView* EntityView() const { return m_view; }

  void OnEntityInstantiated(Simkit::SessionRunner* game);
  void OnEntityDestroyed(Simkit::SessionRunner* game);
  void OnKicked(const Simulation::EventKicked& e, Simkit::Frame* frame);
  void OnShoot(const Simulation::EventEntityShoot& e, Simkit::Frame* frame);
  void SetRagdoll(bool isRagdolling, bool force);
  void ApplyAnimationOverride(const std::shared_ptr<Zr::Engine::AnimatorOverrideController>& controller);
  void UpdateRagdoll(Simkit::Frame& frame, Simulation::CharacterState state);

  // The frame step on `frame` (the predicted frame), `deltaTime` seconds after the last and at
  // game time `now`; then the aim bending (after the animator has stepped).
  void UpdateAnimation(Simkit::Frame& frame, float deltaTime, float now);
  void UpdateAimBending(Simkit::Frame& frame);

  // Without a container (tests, tools).
  void SetGameplayManager(std::shared_ptr<Managers::IGameplayManager> manager) {
    m_gameplayManager = std::move(manager);
  }
  bool IsRagdolling() const { return m_isRagdolling; }
  float WeaponLayerWeight() const { return m_weaponLayerWeight; }

  static void Reflect(Zr::ClassBuilder<CharacterAnimationController>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void Bind(Simkit::Frame& frame);
  void FindRig();
  void Unbind();
  std::shared_ptr<Zr::Engine::AnimatorOverrideController> LoadOverride(const std::string& address);
  void MovementStep(Simkit::Frame& frame, const glm::vec3& bodyVelocity, const glm::vec3& groundVelocity,
                    Simulation::CharacterState state, float deltaTime);
  bool IsVisible() const;
  float Now() const;

  Simulation::CharacterState m_characterRagdollStates =
      Simulation::CharacterState::Ragdoll | Simulation::CharacterState::Downed;
  Zr::Engine::Ref<Zr::Engine::Animator> m_animator;
  float m_diveTransitionTime = 0.3f;
  float m_recoverTransitionTime = 0.5f;
  float m_vehicleGetInTransitionTime = 0.3f;
  float m_fullBodyUtilityAimTransitionTime = 0.2f;
  Zr::Engine::Ref<CharacterAudioController> m_audio;
  Zr::Engine::Ref<Zr::Engine::Transform> m_rootTransform;
  float m_leaningFactor = 0.333f;
  float m_leaningPositionFactor = 0.75f;
  Zr::Engine::Ref<CharacterRagdoll> m_ragdoll;
  Zr::Engine::AssetRef<Zr::Engine::Template> m_kickVfxTemplate;
  Zr::Engine::Ref<Rendering::BlobShadow> m_blobShadow;
  std::vector<Zr::Engine::Ref<Zr::Engine::Transform>> m_aimAtTargetBones;
  std::vector<float> m_aimAtTargetAmounts;
  Zr::Engine::Ref<PlayerSkin> m_skin;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;

  Simkit::EntityView* m_view = nullptr;
  Simkit::EntityRef m_entity{};
  const Simulation::CharacterConfig* m_characterConfig = nullptr;
  const Simulation::WeaponConfig* m_utilityConfig = nullptr;
  std::vector<Zr::Engine::ClipOverride> m_animatorOverrides;
  std::shared_ptr<const Zr::Engine::RuntimeAnimatorController> m_animatorController;
  // Found in the model below the view when the template does not name them (the model is the
  // bound character's outfit, made at binding).
  bool m_findAnimator = false;
  bool m_findRagdoll = false;
  bool m_findAudio = false;
  bool m_isRagdolling = false;
  bool m_reloading = false;
  bool m_overheated = false;
  float m_diveStartTime = -1.0f;
  float m_recoverStartTime = -1.0f;
  float m_vehicleGetInStartTime = -1.0f;
  float m_fullBodyUtilityAimStartTime = -1.0f;
  float m_moveBlend = 0.0f;
  float m_moveX = 0.0f;
  float m_moveY = 0.0f;
  AnimationSpring m_feetSpring;
  float m_running = 1.0f;
  float m_weaponLayerWeight = 1.0f;
  int m_weaponLayerIndex = -1;
  // Game time of the frame step under way.
  float m_now = 0.0f;
  bool m_bound = false;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::Character
