/*
 * Turns the simulation's state of one character into animator parameters, layer weights, ragdoll
 * switching, body lean, aim bending and a shadow. The rig is found first, then binding to an
 * entity caches its configs, merges the weapon and utility clips and subscribes to events; until
 * that has succeeded the per-frame methods return at once. The frame step reads the predicted
 * frame and lets its sections write a shared weapon layer weight and running target, which reach
 * the animator only at its end. Aim bending follows in the late pass. Kicks and shots arrive as
 * events and fire triggers directly.
 */
#include "ZibbleRaiders/Character/CharacterAnimationController.h"

#include <algorithm>
#include <cmath>

#include <Engine/Euler.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/MatchExtensions.h>
#include <ZibbleRaiders/Rendering/Lighting.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>
#include <Zr/Log.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>
#include <glm/gtx/quaternion.hpp>

#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/GrabbedItemAnimationController.h"
#include "ZibbleRaiders/Character/PlayerSkin.h"

namespace ZibbleRaiders::Character {

namespace Sim = Simulation;
using Sim::CharacterState;

namespace {

// Hashed once per process.
struct Parameters {
  int MoveBlend = Zr::Engine::Animator::StringToHash("MoveBlend");
  int MoveX = Zr::Engine::Animator::StringToHash("MoveX");
  int MoveY = Zr::Engine::Animator::StringToHash("MoveY");
  int OnGround = Zr::Engine::Animator::StringToHash("OnGround");
  int Jump = Zr::Engine::Animator::StringToHash("Jump");
  int Dive = Zr::Engine::Animator::StringToHash("Dive");
  int Slide = Zr::Engine::Animator::StringToHash("Slide");
  int Kick = Zr::Engine::Animator::StringToHash("Kick");
  int GrabObject = Zr::Engine::Animator::StringToHash("GrabObject");
  int Running = Zr::Engine::Animator::StringToHash("Running");
  int GrabCharacter = Zr::Engine::Animator::StringToHash("GrabCharacter");
  int Recover = Zr::Engine::Animator::StringToHash("Recover");
  int VerticalVelocity = Zr::Engine::Animator::StringToHash("VerticalVelocity");
  int InVehicle = Zr::Engine::Animator::StringToHash("InVehicle");
  int IsDriver = Zr::Engine::Animator::StringToHash("IsDriver");
  int EnterVehicle = Zr::Engine::Animator::StringToHash("EnterVehicle");
  int ShootPrimary = Zr::Engine::Animator::StringToHash("ShootPrimary");
  int ShootSecondary = Zr::Engine::Animator::StringToHash("ShootSecondary");
  int Reload = Zr::Engine::Animator::StringToHash("Reload");
  int ReloadSpeed = Zr::Engine::Animator::StringToHash("ReloadSpeed");
  int Utility = Zr::Engine::Animator::StringToHash("Utility");
  int FullBody = Zr::Engine::Animator::StringToHash("FullBody");
  int UtilityShootPrimary = Zr::Engine::Animator::StringToHash("UtilityShootPrimary");
  int Ragdoll = Zr::Engine::Animator::StringToHash("Ragdoll");
};
// The static is built on the first call, so no hashing runs during static initialisation, before
// the engine is up.
const Parameters& P() {
  static const Parameters p;
  return p;
}

// The fixed-point value has 16 fractional bits, so a raw value of 98304 becomes 1.5. Dividing as
// double keeps large raw values exact until the final narrowing to float.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToGlm(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Gives the rotation that turns one direction onto the other; the lengths of the inputs do not
// matter. A vector too short to have a direction gives the identity. Opposite directions have no
// unique axis between them, so a half turn about Y is chosen.
glm::quat FromTo(const glm::vec3& from, const glm::vec3& to) {
  const float a = glm::length(from), b = glm::length(to);
  if (a < 0.00001f || b < 0.00001f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::vec3 u = from / a, v = to / b;
  if (glm::dot(u, v) < -0.999999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
  return glm::rotation(u, v);
}

// The reload state's behaviour takes the duration; a controller without one gets the speed at once,
// from the reload state of the weapon layer (both make the clip end with the reload).
void StretchReload(Zr::Engine::Animator& animator, float duration) {
  if (auto* speed = animator.GetBehaviour<WeaponReloadSpeed>()) {
    speed->Init(P().ReloadSpeed, duration);
    return;
  }
  // This path divides by the duration, so zero or a negative one leaves the speed parameter as it
  // was.
  const auto& controller = animator.Controller();
  if (!controller || duration <= 0.0f) return;
  for (const auto& layer : controller->Base().Layers())
    for (const auto& state : layer.States)
      if (state.SpeedParameter == "ReloadSpeed" && state.Clip) {
        // The length must come from the clip that is really played, which an override may have
        // replaced. A 2 second clip at state speed 1 with a 4 second reload gives a speed of 0.5.
        const auto clip = controller->Resolve(state.Clip);
        if (clip) animator.SetFloat(P().ReloadSpeed, clip->Length() * state.Speed / duration);
        // The first matching state decides, even if its clip could not be resolved; later layers
        // are not searched.
        return;
      }
}

}  // namespace

// --- WeaponReloadSpeed -------------------------------------------------------------------------------

void WeaponReloadSpeed::OnStateEnter(Zr::Engine::Animator& animator,
                                     const Zr::Engine::AnimatorStateInfo& state, int) {
  // A zero duration would divide by zero, and a zero property counts as not set up by Init.
  if (m_duration <= 0.0f || m_speedProperty == 0) return;
  // The clip ends with the reload.
  animator.SetFloat(m_speedProperty, state.Length * state.Speed / m_duration);
}

void WeaponReloadSpeed::Reflect(Zr::ClassBuilder<WeaponReloadSpeed>& c) {
  c.Name("ZibbleRaiders.Character.WeaponReloadSpeed")
      .Base<Zr::Engine::StateMachineBehaviour>()
      .Constructor<>();
}

// --- lifecycle ---------------------------------------------------------------------------------------

void CharacterAnimationController::Awake() {
  // Remembers which references were empty at the start. Only those are searched for, now and on
  // each later binding; references assigned beforehand are never replaced by FindRig.
  m_findAnimator = !m_animator.Alive();
  m_findRagdoll = !m_ragdoll.Alive();
  m_findAudio = !m_audio.Alive();
  FindRig();
  m_view = GetComponent<Simkit::EntityView>();
  if (m_view != nullptr) {
    m_view->OnEntityInstantiated += Zr::Delegate<void(Simkit::SessionRunner*)>(
        [this](Simkit::SessionRunner* game) { OnEntityInstantiated(game); });
    m_view->OnEntityDestroyed += Zr::Delegate<void(Simkit::SessionRunner*)>(
        [this](Simkit::SessionRunner* game) { OnEntityDestroyed(game); });
  }
  // Has to precede SetRagdoll, which stamps the start of the recovery with Now().
  m_now = GetWorld().Time().Time;
  // Forced, because the flag may already be false and an unforced call would then return without
  // touching the animator or the ragdoll.
  SetRagdoll(false, true);
}

void CharacterAnimationController::OnDestroy() { Unbind(); }

// Runs in Awake and again on each Bind. A part that was assigned beforehand is skipped, and a
// ragdoll or audio search that finds nothing keeps the earlier reference.
void CharacterAnimationController::FindRig() {
  Zr::Engine::GameObject& self = GetGameObject();
  if (m_findAnimator) {
    auto* animator = self.GetComponentInChildren<Zr::Engine::Animator>();
    if (animator != m_animator.Get()) {
      m_animator = animator != nullptr ? Zr::Engine::Ref(*animator) : Zr::Engine::Ref<Zr::Engine::Animator>();
      // The cached base belongs to the old animator. Clearing it makes the block below read the
      // base from the new one.
      m_animatorController = nullptr;
    }
  }
  if (m_findRagdoll)
    if (auto* ragdoll = self.GetComponentInChildren<CharacterRagdoll>())
      m_ragdoll = Zr::Engine::Ref(*ragdoll);
  if (m_findAudio)
    if (auto* audio = self.GetComponentInChildren<CharacterAudioController>())
      m_audio = Zr::Engine::Ref(*audio);
  // The animator's own controller is the base of every override; ours wrap it once.
  if (Zr::Engine::Animator* animator = m_animator.Get(); animator != nullptr && !m_animatorController) {
    std::shared_ptr<const Zr::Engine::RuntimeAnimatorController> controller = animator->Controller();
    if (auto ours = std::dynamic_pointer_cast<const Zr::Engine::AnimatorOverrideController>(controller))
      controller = ours->Controller();
    m_animatorController = controller;
  }
}

float CharacterAnimationController::Now() const { return m_now; }

void CharacterAnimationController::Update() {
  // The gameplay manager is injected and may be null. Without a predicted frame the animator
  // simply keeps its last parameters.
  if (!m_bound || m_gameplayManager == nullptr) return;
  if (Simkit::Frame* predicted = m_gameplayManager->Predicted())
    UpdateAnimation(*predicted, GetWorld().Time().DeltaTime, GetWorld().Time().Time);
}

void CharacterAnimationController::LateUpdate() {
  // The bend multiplies onto the rotation each bone has at that moment, so it belongs in the late
  // pass and not in Update with the parameters.
  if (!m_bound || m_gameplayManager == nullptr) return;
  if (Simkit::Frame* predicted = m_gameplayManager->Predicted()) UpdateAimBending(*predicted);
}

// --- binding -----------------------------------------------------------------------------------------

void CharacterAnimationController::OnEntityInstantiated(Simkit::SessionRunner* game) {
  // The runner's verified frame is preferred, with the gameplay manager's as a fallback. If
  // neither exists, nothing is bound by this call.
  Simkit::Frame* verified = game != nullptr ? game->Verified() : nullptr;
  if (verified == nullptr && m_gameplayManager != nullptr) verified = m_gameplayManager->Verified();
  if (verified != nullptr) Bind(*verified);
}

void CharacterAnimationController::OnEntityDestroyed(Simkit::SessionRunner*) { Unbind(); }

// Each failure ends in a null result, which ApplyAnimationOverride ignores. An empty address
// counts as "no override" and is not logged, while a wrong asset type or a failed load is.
std::shared_ptr<Zr::Engine::AnimatorOverrideController> CharacterAnimationController::LoadOverride(
    const std::string& address) {
  if (address.empty()) return nullptr;
  try {
    auto controller = GetWorld().Assets().Load<Zr::Engine::RuntimeAnimatorController>(address);
    auto overrides = std::dynamic_pointer_cast<Zr::Engine::AnimatorOverrideController>(controller);
    if (!overrides) Zr::LogError("Not an override controller: " + address);
    return overrides;
  } catch (const std::exception& e) {
    // A missing override keeps the clips the character has.
    Zr::LogError("Failed to load animation override '" + address + "': " + e.what());
    return nullptr;
  }
}

// Can run again without an Unbind in between: the clip list is rebuilt from empty and m_subscribed
// keeps the event handlers from being added twice. It needs a view and an entity with a character
// component, and returns early without them.
void CharacterAnimationController::Bind(Simkit::Frame& frame) {
  if (m_view == nullptr) m_view = GetComponent<Simkit::EntityView>();
  if (m_view == nullptr) return;
  // The outfit (and with it the rig) may have changed since the last binding.
  const Zr::Engine::Animator* before = m_animator.Get();
  FindRig();
  // A different animator has received neither the ragdoll flag nor the recover trigger, so the
  // current state is pushed to it by force.
  if (m_animator.Get() != before) SetRagdoll(false, true);
  m_entity = m_view->EntityRef;
  Sim::Character* character = nullptr;
  if (!frame.TryGetPointer(m_entity, character)) return;
  m_characterConfig = frame.FindAsset(character->CharacterConfig);

  // Starts from nothing, so clips of an earlier weapon or vehicle do not survive. The weapon goes
  // in first and the utility after it; where both replace the same clip, the utility wins.
  m_animatorOverrides.clear();
  Sim::Loadout* loadout = nullptr;
  Sim::Weapon* weapon = nullptr;
  if (frame.TryGetPointer(m_entity, loadout) && frame.TryGetPointer(loadout->WeaponEntity, weapon))
    if (const Sim::WeaponConfig* config = frame.FindAsset(weapon->WeaponConfig))
      if (auto overrides = LoadOverride(config->AnimationController)) {
        // Fills the list with the weapon's own pairs. The merge that follows then changes nothing
        // in it, but it does install the combined controller on the animator.
        overrides->GetOverrides(m_animatorOverrides);
        ApplyAnimationOverride(overrides);
      }
  // Reset first, so a character without a utility does not keep the full-body setting of the
  // previous one.
  m_utilityConfig = nullptr;
  Simkit::EntityRef utility{};
  Sim::Weapon* utilityWeapon = nullptr;
  if (Sim::TryGetUtilityEntity(frame, m_entity, utility) && frame.TryGetPointer(utility, utilityWeapon)) {
    m_utilityConfig = frame.FindAsset(utilityWeapon->WeaponConfig);
    if (m_utilityConfig != nullptr)
      ApplyAnimationOverride(LoadOverride(m_utilityConfig->AnimationController));
  }
  if (Zr::Engine::Animator* animator = m_animator.Get())
    m_weaponLayerIndex = animator->GetLayerIndex(WeaponLayerName);

  // The handlers are told of events from any entity and filter by m_entity themselves. Both are
  // registered with this object as listener, so Unbind can remove them in one call.
  if (!m_subscribed) {
    m_subscribed = true;
    Simkit::SessionCallbacks::Events().Subscribe<Sim::EventKicked>(
        this, [this](const Sim::EventKicked& e, const Simkit::EventInfo& info) {
          OnKicked(e, Utils::Extensions::ExtensionMethods::GetFrame(e, info));
        });
    Simkit::SessionCallbacks::Events().Subscribe<Sim::EventEntityShoot>(
        this, [this](const Sim::EventEntityShoot& e, const Simkit::EventInfo& info) {
          OnShoot(e, Utils::Extensions::ExtensionMethods::GetFrame(e, info));
        });
  }
  // Starting the spring at the current position means a freshly placed character does not lean as
  // if it had rushed there.
  m_feetSpring.Init(GetTransform().Position());
  // Set last, so the per-frame methods run only once entity, configs and spring are in place.
  m_bound = true;
}

void CharacterAnimationController::Unbind() {
  m_bound = false;
  // A second call, such as OnDestroy after the entity was destroyed, finds the flag cleared and
  // does not unsubscribe again.
  if (m_subscribed) {
    m_subscribed = false;
    Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  }
}

// Lays a controller's clip replacements over those gathered so far and gives the animator a new
// controller made from the sum. Null input, a missing animator or a missing base leaves everything
// as it is.
void CharacterAnimationController::ApplyAnimationOverride(
    const std::shared_ptr<Zr::Engine::AnimatorOverrideController>& controller) {
  Zr::Engine::Animator* animator = m_animator.Get();
  if (!controller || animator == nullptr || !m_animatorController) return;
  std::vector<Zr::Engine::ClipOverride> pairs;
  controller->GetOverrides(pairs);
  // Weapon, utility and vehicle overrides share one base, so their lists align by index.
  if (m_animatorOverrides.size() < pairs.size()) m_animatorOverrides.resize(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Entries added by resize have no original clip yet, so it is filled in even where no
    // replacement exists.
    if (!m_animatorOverrides[i].first) m_animatorOverrides[i].first = pairs[i].first;
    // A pair without a replacement keeps what an earlier override put there. If the weapon
    // replaced clip 0 and the utility replaces only clip 1, the list ends with the weapon's clip
    // at 0 and the utility's at 1.
    if (pairs[i].second) m_animatorOverrides[i] = pairs[i];
  }
  // Built on the unwrapped base each time, so override controllers do not nest however often this
  // runs.
  auto combined = std::make_shared<Zr::Engine::AnimatorOverrideController>(m_animatorController);
  combined->ApplyOverrides(m_animatorOverrides);
  animator->SetController(combined);
}

// --- ragdoll -----------------------------------------------------------------------------------------

void CharacterAnimationController::SetRagdoll(bool isRagdolling, bool force) {
  // UpdateRagdoll calls this on each visible frame, so an unchanged state must cost nothing and
  // must not restart the recovery.
  if (isRagdolling == m_isRagdolling && !force) return;
  m_isRagdolling = isRagdolling;
  Zr::Engine::Animator* animator = m_animator.Get();
  if (animator != nullptr) {
    // The flag is written while the animator is still enabled when a ragdoll starts; only then is
    // the animator switched off and the pose left to the ragdoll.
    animator->SetBool(P().Ragdoll, isRagdolling);
    animator->SetEnabled(!isRagdolling);
  }
  if (CharacterRagdoll* ragdoll = m_ragdoll.Get()) ragdoll->SetEnabled(isRagdolling);
  // The ragdoll itself is switched even without an animator; only the steps below need one.
  if (animator == nullptr) return;
  if (isRagdolling) {
    animator->Update(0.0f);
  } else {
    animator->Rebind();
    animator->Update(0.0f);
    // Comes after Rebind and the zero-length update, so the trigger is raised on the rebound
    // animator. The reset drops one left pending from before.
    animator->ResetTrigger(P().Recover);
    animator->SetTrigger(P().Recover);
    // Starts the fade at the end of UpdateAnimation that brings the weapon layer back from weight
    // 0 to 1.
    m_recoverStartTime = Now();
  }
}

void CharacterAnimationController::UpdateRagdoll(Simkit::Frame&, CharacterState state) {
  // The states are bit flags; sharing one bit with the configured mask is enough to ragdoll.
  SetRagdoll((m_characterRagdollStates & state) != CharacterState::None, false);
}

// --- the frame step ----------------------------------------------------------------------------------

bool CharacterAnimationController::IsVisible() const {
  // A character without a skin component counts as visible, so it is still animated.
  const PlayerSkin* skin = m_skin.Get();
  return skin == nullptr || skin->IsVisible();
}

// Expects a live animator, which UpdateAnimation has checked before calling. Sets the lean of the
// root and the three movement parameters.
void CharacterAnimationController::MovementStep(Simkit::Frame&, const glm::vec3& bodyVelocity,
                                                const glm::vec3& groundVelocity, CharacterState state,
                                                float deltaTime) {
  Zr::Engine::Animator& animator = *m_animator.Get();
  const Zr::Engine::Transform& self = GetTransform();
  const glm::vec3 position = self.Position();
  // Speed is taken relative to the ground. Standing on a platform that moves at 5 with a body
  // velocity of 5 gives 0, so the character idles and does not run.
  const glm::vec3 v = bodyVelocity - groundVelocity;
  // While diving the spring is pinned to the character, which makes the offset zero and removes
  // the lean.
  if (state == CharacterState::Dive)
    m_feetSpring.Init(position);
  else
    m_feetSpring.Update(position, deltaTime, 50.0f, 10.0f, glm::vec3(0.0f));
  // Lean against the spring that trails the feet.
  const glm::vec3 d = self.InverseTransformDirection(position - m_feetSpring.Position);
  // The arctangent keeps the tilt below 90 degrees for any offset. An offset of 1 along z with a
  // leaning factor of 0.1 pitches the root by about 5.7 degrees.
  if (Zr::Engine::Transform* root = m_rootTransform.Get()) {
    root->SetLocalRotation(
        Zr::Engine::FromEulerDegrees(glm::vec3(glm::degrees(std::atan(d.z * m_leaningFactor)), 0.0f,
                                               -glm::degrees(std::atan(d.x * m_leaningFactor)))));
    const float f = m_leaningFactor * m_leaningPositionFactor;
    const glm::vec3 local = root->LocalPosition();
    // X and z are set outright from the offset and do not build up from frame to frame; the height
    // is kept as found.
    root->SetLocalPosition(glm::vec3(-d.x * f, local.y, -d.z * f));
  }
  // Without a config, or with a maximum speed of zero, movement counts as zero, which avoids the
  // division below.
  const float maxSpeed = m_characterConfig != nullptr ? ToFloat(m_characterConfig->MaxSpeed) : 0.0f;
  const glm::vec3 h = maxSpeed > 0.0f ? glm::vec3(v.x, 0.0f, v.z) / maxSpeed : glm::vec3(0.0f);
  const glm::vec3 l = self.InverseTransformDirection(h);
  // Ignores the first 5% of maximum speed and reaches full blend at 30%. At 20% the target is (0.2
  // - 0.05) * 4 = 0.6.
  const float target = Clamp01((glm::length(h) - 0.05f) * 4.0f);
  // The blend rises from 0 to 1 in an eighth of a second and falls back in a quarter. The min and
  // max stop it at the target, so it cannot swing past.
  if (target > m_moveBlend)
    m_moveBlend = std::min(target, m_moveBlend + deltaTime * 8.0f);
  else
    m_moveBlend = std::max(target, m_moveBlend - deltaTime * 4.0f);
  // Halfway each rendered frame, whatever its length.
  m_moveX += (l.x - m_moveX) * 0.5f;
  // The local z axis, forward, feeds the Y axis of the movement plane; local x feeds X.
  m_moveY += (l.z - m_moveY) * 0.5f;
  // The root lifts small values: a blend of 0.25 is sent as 0.5. That is also the threshold
  // AnimationStateEvents tests, so footsteps begin at roughly 11% of maximum speed.
  animator.SetFloat(P().MoveBlend, std::sqrt(m_moveBlend));
  animator.SetFloat(P().MoveX, m_moveX);
  animator.SetFloat(P().MoveY, m_moveY);
}

// The order of the sections decides who owns the weapon layer weight, since a later one replaces
// an earlier one: slide or dive, then vehicle, then full-body utility, and last the recovery fade.
// Moving a section changes that priority.
void CharacterAnimationController::UpdateAnimation(Simkit::Frame& frame, float deltaTime, float now) {
  Zr::Engine::Animator* animatorPtr = m_animator.Get();
  if (animatorPtr == nullptr) return;
  Zr::Engine::Animator& animator = *animatorPtr;
  // Stored before the visibility check, so a ragdoll change made outside this method stamps its
  // recovery with a current time even for an unseen character.
  m_now = now;
  // 1. Unseen: the spring stays put, so nothing leans when it shows again.
  if (!IsVisible()) {
    m_feetSpring.Init(GetTransform().Position());
    return;
  }
  // 2.
  if (m_view == nullptr || !frame.Exists(m_entity)) return;
  Sim::Character character{};
  if (!frame.TryGet<Sim::Character>(m_entity, character)) return;
  Simkit::Physics::PhysicsBody3D body{};
  // The result is not checked: without a physics body the zeroed default stays, and the body
  // velocity is zero.
  frame.TryGet<Simkit::Physics::PhysicsBody3D>(m_entity, body);
  const CharacterState state = character.State;
  const glm::vec3 bodyVelocity = ToGlm(body.Velocity);
  // 3.
  const bool onGround = character.OnGround();
  animator.SetBool(P().OnGround, onGround);
  // Both values start from full on each frame, so a section only has to act while it applies and
  // never has to undo itself.
  m_running = 1.0f;
  m_weaponLayerWeight = 1.0f;

  // Movement.
  MovementStep(frame, bodyVelocity, ToGlm(character.GetGroundVelocity(frame)), state, deltaTime);

  // Jump.
  const bool jump = state == CharacterState::Jump;
  // The animator's own parameter serves as the memory of the previous frame. The sound therefore
  // plays once on take-off and not on each frame in the air.
  if (jump != animator.GetBool(P().Jump)) {
    animator.SetBool(P().Jump, jump);
    if (jump) {
      // Cancels a running recovery fade, which would otherwise overwrite the full weight set here.
      m_recoverStartTime = -1.0f;
      m_weaponLayerWeight = 1.0f;
      if (CharacterAudioController* audio = m_audio.Get()) audio->PlayJumpSound();
    }
  }
  // On the ground the vertical speed is reported as zero, so moving over a slope does not look
  // like rising or falling.
  animator.SetFloat(P().VerticalVelocity, onGround ? 0.0f : bodyVelocity.y);

  // Dive.
  const bool dive = state == CharacterState::Dive;
  if (dive != animator.GetBool(P().Dive)) {
    animator.SetBool(P().Dive, dive);
    if (dive) {
      if (CharacterAudioController* audio = m_audio.Get()) audio->PlayDiveSound();
      if (m_diveStartTime < 0.0f) m_diveStartTime = now;
    } else {
      m_diveStartTime = -1.0f;
      // Leaving the dive starts the recovery fade, which takes effect further down in this same
      // frame with weight 0.
      m_recoverStartTime = now;
    }
  }
  // A start time of -1 marks a character that is not sliding.
  const bool slide = character.SlideStartTime != -Simkit::FP::One;
  animator.SetBool(P().Slide, slide);
  // A slide hides the weapon layer at once, while a dive fades it out. With a transition of 0.4
  // seconds, 0.1 seconds into the dive gives 0.75. Later the value turns negative and relies on
  // the clamp in step 9.
  if (slide)
    m_weaponLayerWeight = 0.0f;
  else if (dive && m_diveTransitionTime > 0.0f)
    m_weaponLayerWeight = 1.0f - (now - m_diveStartTime) / m_diveTransitionTime;

  // Grab.
  const bool grabObject = state == CharacterState::GrabMapItem;
  const bool grabCharacter = state == CharacterState::GrabCharacter;
  CharacterAudioController* audio = m_audio.Get();
  if (grabObject != animator.GetBool(P().GrabObject)) {
    animator.SetBool(P().GrabObject, grabObject);
    // This branch runs on both edges, so the sound plays on letting go as well as on grabbing; the
    // item's animation starts only on grabbing.
    if (audio != nullptr) audio->PlayGrabSound();
    // The carried item moves with the carrier.
    Managers::IEntityViewCache* cache =
        m_gameplayManager != nullptr ? m_gameplayManager->EntityViewCache() : nullptr;
    // The target may already be gone, have no view yet or lack the component; each case just skips
    // the item's animation.
    if (grabObject && cache != nullptr && frame.Exists(character.GrabTarget))
      if (Simkit::EntityView* itemView = cache->GetView(character.GrabTarget))
        if (auto* item = itemView->GetComponent<GrabbedItemAnimationController>())
          item->StartAnimation(*this);
  }
  if (grabCharacter != animator.GetBool(P().GrabCharacter)) {
    animator.SetBool(P().GrabCharacter, grabCharacter);
    if (audio != nullptr) audio->PlayGrabSound();
  }
  // Only the target is set to zero; the easing in step 10 brings the Running parameter down over
  // several frames.
  if (grabObject || grabCharacter) m_running = 0.0f;

  // Vehicle.
  const bool inVehicle = state == CharacterState::InVehicle;
  Sim::Vehicle vehicle{};
  const Sim::VehicleConfig* vehicleConfig = nullptr;
  // On foot this finds no vehicle and leaves the config null, which the branches below handle.
  if (frame.TryGet<Sim::Vehicle>(character.PilotedVehicle, vehicle))
    vehicleConfig = frame.FindAsset(vehicle.VehicleConfig);
  if (inVehicle != animator.GetBool(P().InVehicle)) {
    animator.SetBool(P().InVehicle, inVehicle);
    if (inVehicle) {
      animator.SetTrigger(P().EnterVehicle);
      if (vehicleConfig != nullptr)
        ApplyAnimationOverride(LoadOverride(vehicleConfig->DriverAnimationController));
    }
    // Stamped on getting in and on getting out, because one timer drives both fades.
    m_vehicleGetInStartTime = now;
  }
  // A positive start time means a fade is running. With a transition of 0.5 seconds, 0.1 seconds
  // in gives b = 0.2, so the weapon layer has weight 0.8 when getting in and 0.2 when getting out.
  if (m_vehicleGetInStartTime > 0.0f) {
    const float b = m_vehicleGetInTransitionTime > 0.0f
                        ? (now - m_vehicleGetInStartTime) / m_vehicleGetInTransitionTime
                        : 1.0f;
    m_weaponLayerWeight = inVehicle ? 1.0f - b : b;
    if (b >= 1.0f) m_vehicleGetInStartTime = -1.0f;
  } else if (inVehicle) {
    // Refreshed only once the get-in fade is over. A vehicle without a config counts as driven;
    // only a turret clears the flag.
    animator.SetBool(P().IsDriver,
                     vehicleConfig == nullptr || vehicleConfig->VehicleType() != Sim::VehicleType::Turret);
    m_weaponLayerWeight = 0.0f;
  }

  // Weapon.
  Simkit::EntityRef weaponEntity{};
  if (Sim::TryGetWeaponEntity(frame, m_entity, weaponEntity) && frame.Exists(weaponEntity)) {
    const bool reloading = Sim::WeaponReloadSystem::GetReloadTime(frame, weaponEntity) != Simkit::FP::Zero;
    // Acts on the start of a reload only. The clip speed is set before the trigger, so the reload
    // state has the right duration when it is entered. Without a prototype the earlier speed stays
    // and the clip still plays.
    if (reloading && !m_reloading) {
      const Sim::WeaponReloadPrototype* prototype = nullptr;
      if (Sim::TryGetComponentPrototype(frame, weaponEntity, prototype))
        StretchReload(animator, ToFloat(prototype->ReloadDuration));
      animator.SetTrigger(P().Reload);
    }
    m_reloading = reloading;
    const bool overheated = Sim::WeaponOverheatSystem::IsOverheated(frame, weaponEntity);
    // Overheating borrows the reload animation, stretched to the overheat duration, and has its
    // own edge flag so it triggers separately from a reload.
    if (overheated && !m_overheated) {
      const Sim::WeaponOverheatPrototype* prototype = nullptr;
      if (Sim::TryGetComponentPrototype(frame, weaponEntity, prototype))
        StretchReload(animator, ToFloat(prototype->OverheatDuration));
      animator.SetTrigger(P().Reload);
    }
    m_overheated = overheated;
    // Shoot events can raise these triggers during a reload. Clearing them on each frame keeps a
    // leftover shot from playing when the reload ends.
    if (m_reloading) {
      animator.ResetTrigger(P().ShootPrimary);
      animator.ResetTrigger(P().ShootSecondary);
    }
  }

  // Utility.
  Simkit::EntityRef utilityEntity{};
  Sim::Weapon utility{};
  if (Sim::TryGetUtilityEntity(frame, m_entity, utilityEntity) &&
      frame.TryGet<Sim::Weapon>(utilityEntity, utility)) {
    const bool aiming = utility.WeaponState == Sim::WeaponState::Aim;
    const bool shooting = utility.WeaponState == Sim::WeaponState::Shoot;
    if (aiming != animator.GetBool(P().Utility)) {
      animator.SetBool(P().Utility, aiming);
      // Stamped only when aiming begins, so the fade below runs once per aim and is not restarted
      // on each frame.
      if (aiming) m_fullBodyUtilityAimStartTime = now;
    }
    animator.SetBool(P().UtilityShootPrimary, shooting);
    if (aiming || shooting) {
      const bool fullBody = m_utilityConfig != nullptr && m_utilityConfig->IsFullBodyAnimationRequired;
      animator.SetBool(P().FullBody, fullBody);
      if (fullBody) {
        // A full-body utility takes the weapon layer away: gradually while aiming, fully while
        // shooting. With a transition of 0.5 seconds, 0.2 seconds into the aim leaves a weight of
        // 0.6.
        const float t = now - m_fullBodyUtilityAimStartTime;
        m_weaponLayerWeight =
            aiming && m_fullBodyUtilityAimTransitionTime > 0.0f && t < m_fullBodyUtilityAimTransitionTime
                ? 1.0f - t / m_fullBodyUtilityAimTransitionTime
                : 0.0f;
      }
    }
  }

  // 5.
  UpdateRagdoll(frame, state);
  // 6. Recovery.
  if (m_recoverStartTime >= 0.0f) {
    // Comes after UpdateRagdoll, so a ragdoll that ended on this frame already starts its fade at
    // 0 here. Without a transition time the fade is complete at once.
    const float b =
        m_recoverTransitionTime > 0.0f ? (now - m_recoverStartTime) / m_recoverTransitionTime : 1.0f;
    m_weaponLayerWeight = b;
    if (b >= 1.0f) m_recoverStartTime = -1.0f;
  }
  // 7.
  if (Rendering::BlobShadow* shadow = m_blobShadow.Get())
    shadow->UpdateBlobShadow(state != CharacterState::InVehicle,
                             state != CharacterState::Dive && state != CharacterState::Downed &&
                                 state != CharacterState::Ragdoll && onGround);
  // 8. Slowed characters run less.
  Sim::SpeedMultiplier multiplier{};
  if (frame.TryGet<Sim::SpeedMultiplier>(m_entity, multiplier)) {
    // Takes the previous value if it is defined, else the additional percentage, else zero, which
    // means normal speed.
    Simkit::FP percent = multiplier.PreviousValue;
    if (percent == Sim::SpeedMultiplier::Undefined()) percent = multiplier.AdditionalSpeedPercent;
    if (percent == Sim::SpeedMultiplier::Undefined()) percent = Simkit::FP::Zero;
    // A slowdown of 25% gives a factor of 0.75 and a running target of 0.5; at 50% or more the
    // target is 0. Speed-ups are capped at 1, and the min keeps the zero set by a grab.
    const float factor = 1.0f + ToFloat(percent) / 100.0f;
    m_running = std::min(m_running, Clamp01((factor - 0.5f) * 2.0f));
  }
  // 9.
  m_weaponLayerWeight = Clamp01(m_weaponLayerWeight);
  // The index was looked up at binding and is negative if the layer was not found; the controller
  // may also have changed since.
  if (m_weaponLayerIndex >= 0 && m_weaponLayerIndex < animator.LayerCount())
    animator.SetLayerWeight(m_weaponLayerIndex, m_weaponLayerWeight);
  // 10.
  const float running = animator.GetFloat(P().Running);
  // Closes part of the gap on each frame, about 13% at 60 frames per second. The clamp stops a
  // frame longer than an eighth of a second from overshooting.
  animator.SetFloat(P().Running, running + (m_running - running) * Clamp01(8.0f * deltaTime));
}

// Turns the listed bones part of the way toward the current target. A missing component, view or
// manager leaves the pose alone.
void CharacterAnimationController::UpdateAimBending(Simkit::Frame& frame) {
  if (!IsVisible() || m_view == nullptr || !frame.Exists(m_entity)) return;
  Sim::Character character{};
  Sim::TargetReference target{};
  if (!frame.TryGet<Sim::Character>(m_entity, character) ||
      !frame.TryGet<Sim::TargetReference>(m_entity, target))
    return;
  // Bending is limited to idle, run and jump; in other states the animated pose is kept.
  if ((character.State & (CharacterState::Idle | CharacterState::Run | CharacterState::Jump)) ==
      CharacterState::None)
    return;
  Sim::AimTarget aim{};
  if (!frame.TryGet<Sim::AimTarget>(target.TargetEntity, aim) || m_gameplayManager == nullptr) return;
  Managers::IEntityViewCache* cache = m_gameplayManager->EntityViewCache();
  Simkit::EntityView* targetView = cache != nullptr ? cache->GetView(target.TargetEntity) : nullptr;
  if (targetView == nullptr) return;
  // Full strength unless the simulation config supplies a value.
  float lerp = 1.0f;
  if (const auto* runtime = static_cast<const Sim::RuntimeConfig*>(frame.Context().RuntimeConfig))
    if (const auto* config = frame.FindAsset(runtime->SimulationConfig))
      lerp = ToFloat(config->AimAssist.AimVectorLerp);
  // The offset is local to the target, so passing it through the target's view transform makes the
  // aim point move and turn with what is shown on screen.
  const glm::vec3 aimPoint = targetView->GetTransform().TransformPoint(ToGlm(aim.Offset));
  const glm::vec3 forward = GetTransform().TransformDirection(glm::vec3(0.0f, 0.0f, 1.0f));
  const float factor = ToFloat(aim.AimAssistFactor) * lerp;
  // Bones and amounts are two separate lists; surplus entries in the longer one are ignored.
  const size_t count = std::min(m_aimAtTargetBones.size(), m_aimAtTargetAmounts.size());
  for (size_t i = 0; i < count; ++i) {
    Zr::Engine::Transform* bone = m_aimAtTargetBones[i].Get();
    if (bone == nullptr) continue;
    // The direction is measured from this bone's own position, read after the earlier bones in the
    // list have turned, so the order of the list affects the result.
    const glm::quat q = FromTo(forward, aimPoint - bone->Position());
    // Takes only a share of the full turn: with an amount of 0.5 and a factor of 1, a target 90
    // degrees off bends this bone by 45.
    const glm::quat bent = glm::slerp(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), q, m_aimAtTargetAmounts[i] * factor);
    bone->SetRotation(bent * bone->Rotation());
  }
}

// --- simulation events -------------------------------------------------------------------------------

void CharacterAnimationController::OnKicked(const Sim::EventKicked& e, Simkit::Frame* frame) {
  Zr::Engine::Animator* animator = m_animator.Get();
  // Events of other characters arrive here too, so the kicker is compared with the bound entity.
  if (m_view == nullptr || animator == nullptr || frame == nullptr || !frame->Exists(e.Kicker) ||
      e.Kicker != m_entity)
    return;
  animator->ResetTrigger(P().Kick);
  animator->SetTrigger(P().Kick);
  // The effect is optional; the kick animation has already been triggered by now.
  if (!m_kickVfxTemplate.IsSet() || m_gameplayManager == nullptr) return;
  GOCS::GOCSystem* gocs = m_gameplayManager->GOCS();
  const std::shared_ptr<Zr::Engine::Template> templ = m_kickVfxTemplate.Get(GetWorld().Assets());
  if (gocs == nullptr || templ == nullptr) return;
  Zr::Engine::GameObject& effect =
      gocs->Create(templ.get(), GetTransform().Position(), GetTransform().Rotation());
  // Parented to the character, so the effect travels along with it.
  effect.GetTransform().SetParent(&GetTransform(), true);
}

void CharacterAnimationController::OnShoot(const Sim::EventEntityShoot& e, Simkit::Frame* frame) {
  Zr::Engine::Animator* animator = m_animator.Get();
  if (animator == nullptr || frame == nullptr || !frame->Exists(e.ShooterEntity) ||
      e.ShooterEntity != m_entity)
    return;
  // Only the first shot of the event is looked at. Origin point 0 plays the primary animation, any
  // other index the secondary.
  const int trigger = e.ShootArrayData.Shots[0].OriginPointIndex == 0 ? P().ShootPrimary : P().ShootSecondary;
  animator->ResetTrigger(trigger);
  animator->SetTrigger(trigger);
}

// The gameplay manager is injected and not a plain field, which is why the methods above test it
// for null before use.
void CharacterAnimationController::Reflect(Zr::ClassBuilder<CharacterAnimationController>& c) {
  c.Name("ZibbleRaiders.Character.CharacterAnimationController")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CharacterAnimationController::m_characterRagdollStates>("m_characterRagdollStates")
      .Field<&CharacterAnimationController::m_animator>("m_animator")
      .Field<&CharacterAnimationController::m_diveTransitionTime>("m_diveTransitionTime")
      .Field<&CharacterAnimationController::m_recoverTransitionTime>("m_recoverTransitionTime")
      .Field<&CharacterAnimationController::m_vehicleGetInTransitionTime>("m_vehicleGetInTransitionTime")
      .Field<&CharacterAnimationController::m_fullBodyUtilityAimTransitionTime>(
          "m_fullBodyUtilityAimTransitionTime")
      .Field<&CharacterAnimationController::m_audio>("m_audio")
      .Field<&CharacterAnimationController::m_rootTransform>("m_rootTransform")
      .Field<&CharacterAnimationController::m_leaningFactor>("m_leaningFactor")
      .Field<&CharacterAnimationController::m_leaningPositionFactor>("m_leaningPositionFactor")
      .Field<&CharacterAnimationController::m_ragdoll>("m_ragdoll")
      .Field<&CharacterAnimationController::m_kickVfxTemplate>("m_kickVfxTemplate")
      .Field<&CharacterAnimationController::m_blobShadow>("m_blobShadow")
      .Field<&CharacterAnimationController::m_aimAtTargetBones>("m_aimAtTargetBones")
      .Field<&CharacterAnimationController::m_aimAtTargetAmounts>("m_aimAtTargetAmounts")
      .Field<&CharacterAnimationController::m_skin>("m_skin")
      .Inject<&CharacterAnimationController::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Character
