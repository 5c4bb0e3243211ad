/*
 * Plays a character's sounds and, separately, damps the bobbing of a parent transform. The
 * animator side watches the time of a state and reports due events to a handler found among the
 * parents, and the audio controller answers them with footsteps. Its other sounds are requested by
 * direct calls; they share one config, loaded on first use, and are skipped without a player or
 * config. The death sounds are handed out for the caller to play.
 */
#include "ZibbleRaiders/Character/CharacterAudio.h"

#include <algorithm>

#include <Engine/Assets.h>
#include <Engine/Routine.h>
#include <Engine/World.h>
#include <fmt/format.h>

namespace ZibbleRaiders::Character {

// --- timed state events ------------------------------------------------------------------------------

void AnimationStateEvents::OnStateEnter(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo&,
                                        int) {
  // Looked up once and then kept; while none is found, the search repeats on each entry of the
  // state.
  if (m_handler == nullptr)
    m_handler = animator.GetGameObject().GetComponentInParent<IAnimationStateEventHandler>();
  m_index = 0;
}

void AnimationStateEvents::OnStateUpdate(Zr::Engine::Animator& animator,
                                         const Zr::Engine::AnimatorStateInfo& state, int) {
  if (m_events.empty()) return;
  const int32_t n = static_cast<int32_t>(m_events.size());
  // The index keeps counting across loops. With two events, index 5 is event 1 in loop 2, so a
  // time of 0.5 is due at a normalized time of 2.5.
  const Event& e = m_events[static_cast<size_t>(m_index % n)];
  const float loop = static_cast<float>(m_index / n);
  // At most one event is handled per update, in list order, so the times should ascend. Events
  // overdue after a long frame follow on the next updates.
  if (state.NormalizedTime < e.Time + loop) return;
  if (m_handler != nullptr && (!m_checkMoveBlend || animator.GetFloat("MoveBlend") >= 0.5f))
    m_handler->OnAnimationEvent(e);
  // Advances even when the move blend was too low to report, so skipped steps do not pile up and
  // fire later.
  ++m_index;
}

// --- sounds ------------------------------------------------------------------------------------------

const CharacterAudioConfig* CharacterAudioController::Config() {
  if (!m_configLoaded) {
    // Set before loading, so a failed load is logged once and not tried again; the character then
    // stays silent.
    m_configLoaded = true;
    m_events.SetWorld(GetWorld());
    if (!m_audio.empty()) {
      try {
        m_config = GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(m_audio)->As<CharacterAudioConfig>();
        if (!m_config) throw Zr::InvalidCastException("not a CharacterAudioConfig");
      } catch (const std::exception& e) {
        GetWorld().Log().Error(
            fmt::format("The character's sounds '{0}' cannot be used: {1}", m_audio, e.what()));
      }
    }
  }
  return m_config.get();
}

// The member pointer names the config entry to play, so each public method only chooses a field.
// An entry without an audio event makes no sound.
void CharacterAudioController::Play(std::string CharacterAudioConfig::*entry) {
  if (!m_audioPlayer) return;
  const CharacterAudioConfig* config = Config();
  if (config == nullptr) return;
  if (auto audioEvent = m_events.Get(config->*entry))
    m_audioPlayer->PlayAudioEvent(audioEvent, &GetTransform(), std::nullopt, nullptr);
}

void CharacterAudioController::PlayJumpSound() { Play(&CharacterAudioConfig::m_jumpAudio); }
void CharacterAudioController::PlayDiveSound() { Play(&CharacterAudioConfig::m_diveAudio); }
void CharacterAudioController::PlayGrabSound() { Play(&CharacterAudioConfig::m_grabAudio); }

void CharacterAudioController::PlayTakeDamageSound() {
  if (CheckTimeInterval(m_lastTakeDamageSoundTime, 0.25f)) Play(&CharacterAudioConfig::m_takeDamageAudio);
}

void CharacterAudioController::OnAnimationEvent(const Event& e) {
  // Limits steps to one per 0.1 seconds, for instance when several states report at nearly the
  // same moment.
  if (!CheckTimeInterval(m_lastFootStepTime, 0.1f)) return;
  Play(e.Index == 0 ? &CharacterAudioConfig::m_footstepAudio1 : &CharacterAudioConfig::m_footstepAudio2);
}

std::shared_ptr<const Audio::AudioEvent> CharacterAudioController::DeathAudio() {
  // Goes through Config(), so the first request may load it; the result is null if that failed.
  const CharacterAudioConfig* config = Config();
  return config != nullptr ? m_events.Get(config->m_deathAudio) : nullptr;
}

std::shared_ptr<const Audio::AudioEvent> CharacterAudioController::DeathScreamAudio() {
  const CharacterAudioConfig* config = Config();
  return config != nullptr ? m_events.Get(config->m_deathScreamAudio) : nullptr;
}

bool CharacterAudioController::CheckTimeInterval(float& refTime, float interval) const {
  const float now = GetWorld().Time().UnscaledTime;
  // A refused call does not move the reference time, so frequent calls cannot block the sound for
  // good. With an interval of 0.25, calls at 1.0, 1.2 and 1.3 pass, fail and pass. Unscaled time
  // keeps the limit independent of the game's time scale.
  if (now - refTime < interval) return false;
  refTime = now;
  return true;
}

void CharacterAudioController::OnEnable() {
  // The lambda object is gone after this statement while the coroutine still waits. The controller
  // is therefore passed as a parameter, which lives in the coroutine's frame, and not captured.
  StartRoutine([](CharacterAudioController& self) -> Zr::Engine::Routine {
    co_await Zr::Engine::WaitForSeconds{0.25f};
    self.Play(&CharacterAudioConfig::m_spawnAudio);
  }(*this));
}

// --- bobbing -----------------------------------------------------------------------------------------

void BobbingFactor::Awake() {
  m_parent = GetTransform().Parent();
  // Without a parent the component does nothing, here and in LateUpdate.
  if (m_parent == nullptr) return;
  m_defaultLocalPosition = m_parent->LocalPosition();
  m_defaultLocalRotation = m_parent->LocalRotation();
}

void BobbingFactor::LateUpdate() {
  if (m_parent == nullptr) return;
  // Factor 0 gives the rest pose and 1 the current one: from a rest height of 1.0 and a current
  // 1.2, 0.5 gives 1.1. It expects the parent's pose to be written anew each frame; otherwise
  // repeated blending would shrink it toward rest.
  m_parent->SetLocalPosition(
      glm::mix(m_defaultLocalPosition, m_parent->LocalPosition(), std::clamp(Factor, 0.0f, 1.0f)));
  m_parent->SetLocalRotation(glm::slerp(m_defaultLocalRotation, m_parent->LocalRotation(), Factor));
}

// --- registration ------------------------------------------------------------------------------------

void CharacterAudioConfig::Reflect(Zr::ClassBuilder<CharacterAudioConfig>& c) {
  c.Name("ZibbleRaiders.Character.CharacterAudioConfig")
      .Constructor<>()
      .Field<&CharacterAudioConfig::m_jumpAudio>("m_jumpAudio")
      .Field<&CharacterAudioConfig::m_diveAudio>("m_diveAudio")
      .Field<&CharacterAudioConfig::m_takeDamageAudio>("m_takeDamageAudio")
      .Field<&CharacterAudioConfig::m_deathAudio>("m_deathAudio")
      .Field<&CharacterAudioConfig::m_deathScreamAudio>("m_deathScreamAudio")
      .Field<&CharacterAudioConfig::m_grabAudio>("m_grabAudio")
      .Field<&CharacterAudioConfig::m_footstepAudio1>("m_footstepAudio1")
      .Field<&CharacterAudioConfig::m_footstepAudio2>("m_footstepAudio2")
      .Field<&CharacterAudioConfig::m_spawnAudio>("m_spawnAudio");
}

void IAnimationStateEventHandler::Event::Reflect(Zr::ClassBuilder<Event>& c) {
  c.Name("ZibbleRaiders.Character.AnimationStateEvents.Event")
      .Field<&Event::Time>("Time")
      .Field<&Event::Index>("Index");
}

void AnimationStateEvents::Reflect(Zr::ClassBuilder<AnimationStateEvents>& c) {
  c.Name("ZibbleRaiders.Character.AnimationStateEvents")
      .Base<Zr::Engine::StateMachineBehaviour>()
      .Constructor<>()
      .Field<&AnimationStateEvents::m_events>("m_events")
      .Field<&AnimationStateEvents::m_checkMoveBlend>("m_checkMoveBlend");
}

void CharacterAudioController::Reflect(Zr::ClassBuilder<CharacterAudioController>& c) {
  // The player is injected and not a field, so Play checks for it before loading anything.
  c.Name("ZibbleRaiders.Character.CharacterAudioController")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CharacterAudioController::m_audio>("m_audio")
      .Inject<&CharacterAudioController::m_audioPlayer>("m_audioPlayer");
}

void BobbingFactor::Reflect(Zr::ClassBuilder<BobbingFactor>& c) {
  c.Name("ZibbleRaiders.Character.BobbingFactor")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&BobbingFactor::Factor>("Factor");
}

}  // namespace ZibbleRaiders::Character
