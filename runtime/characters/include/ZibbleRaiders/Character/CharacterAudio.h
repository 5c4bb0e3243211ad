#pragma once
// A character's own sounds (jump, dive, grab, damage, footsteps, spawn, and the death sounds the
// match's gameplay sounds ask for), the timed events inside looping animation states that fire
// the footsteps, and the bobbing damper of chosen bones.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Audio/GameplayAudio.h>
#include <Zr/Reflection.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ZibbleRaiders::Character {

// The sounds of one character look (a settings object; each entry a sound event's address).
class CharacterAudioConfig {
 public:
  std::string m_jumpAudio;
  std::string m_diveAudio;
  std::string m_takeDamageAudio;
  std::string m_deathAudio;
  std::string m_deathScreamAudio;
  std::string m_grabAudio;
  std::string m_footstepAudio1;
  std::string m_footstepAudio2;
  std::string m_spawnAudio;
  static void Reflect(Zr::ClassBuilder<CharacterAudioConfig>& c);
};

class AnimationStateEvents;

class IAnimationStateEventHandler {
 public:
  struct Event {
    float Time = 0.0f;  // normalised time inside one loop
    int32_t Index = 0;
    static void Reflect(Zr::ClassBuilder<Event>& c);
  };
  virtual ~IAnimationStateEventHandler() = default;
  virtual void OnAnimationEvent(const Event& e) = 0;
};

// On looping states of the character's animator: timed events (footsteps), at most one per
// update, optionally only while "MoveBlend" is at least 0.5.
class AnimationStateEvents final : public Zr::Engine::StateMachineBehaviour {
 public:
  using Event = IAnimationStateEventHandler::Event;
  std::vector<Event> m_events;
  bool m_checkMoveBlend = false;

  void OnStateEnter(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo& state,
                    int layer) override;
  void OnStateUpdate(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo& state,
                     int layer) override;
  int32_t FiredCount() const { return m_index; }
  static void Reflect(Zr::ClassBuilder<AnimationStateEvents>& c);

 private:
  IAnimationStateEventHandler* m_handler = nullptr;
  int32_t m_index = 0;
};

class CharacterAudioController final : public Zr::Engine::Behaviour,
                                       public Kelvora::DependencyInjection::IInject,
                                       public IAnimationStateEventHandler,
                                       public Audio::ICharacterAudio {
 public:
  const CharacterAudioConfig* Config();
  void PlayJumpSound();
  void PlayDiveSound();
  void PlayGrabSound();
  void PlayTakeDamageSound() override;
  void OnAnimationEvent(const Event& e) override;
  std::shared_ptr<const Audio::AudioEvent> DeathAudio() override;
  std::shared_ptr<const Audio::AudioEvent> DeathScreamAudio() override;
  // True, stamping refTime, when at least `interval` has passed since refTime.
  bool CheckTimeInterval(float& refTime, float interval) const;
  void SetAudioPlayer(std::shared_ptr<Audio::IAudioPlayer> player) { m_audioPlayer = std::move(player); }
  static void Reflect(Zr::ClassBuilder<CharacterAudioController>& c);

 protected:
  void OnEnable() override;

 private:
  void Play(std::string CharacterAudioConfig::*entry);

  std::string m_audio;  // the CharacterAudioConfig's address
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
  float m_lastFootStepTime = -1000.0f;
  float m_lastTakeDamageSoundTime = -1000.0f;
  std::shared_ptr<CharacterAudioConfig> m_config;
  bool m_configLoaded = false;
  Audio::AudioEventCache m_events;
};

// Scales the animated offset of its parent bone.
class BobbingFactor final : public Zr::Engine::Behaviour {
 public:
  float Factor = 1.0f;
  static void Reflect(Zr::ClassBuilder<BobbingFactor>& c);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  glm::vec3 m_defaultLocalPosition{0.0f};
  glm::quat m_defaultLocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Zr::Engine::Transform* m_parent = nullptr;
};

}  // namespace ZibbleRaiders::Character
