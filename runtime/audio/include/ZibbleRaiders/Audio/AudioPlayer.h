#pragma once
// The one sound player of the client: a fixed set of voices made once at start-up, the choice of
// voice by distance and priority, sequences and delayed events. A ticked system of the shell:
// Init at start-up, UpdateAlways once per rendered frame, Destroy when the shell ends. Main
// thread only.
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/AudioHandle.h"

#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <ZibbleRaiders/Settings/ISystem.h>

#include <Engine/Audio.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>

#include <Zr/Reflection.h>

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Zr::Engine {
class World;
class GameObject;
}  // namespace Zr::Engine

namespace ZibbleRaiders::Audio {

// A sequence being played: its keys play as their times pass.
class AudioSequenceHandle {
 public:
  int Hash = -1;
  std::shared_ptr<const AudioEvent> audioEvent;
  Zr::Engine::Ref<Zr::Engine::Transform> parent;
  bool hasParent = false;
  glm::vec3 position{0.0f};  // where it started, for a sequence without parent
  float length = 1.0f;       // seconds
  float time = 0.0f;         // seconds since start
  std::size_t keyIndex = 0;  // next key
  bool stopped = false;
  void Stop() noexcept { stopped = true; }
};

class AudioPlayer final : public IAudioPlayer,
                          public Systems::ISystem,
                          public Systems::IAlwaysUpdatableSystem {
 public:
  // `settingsAddress`: where the AudioSettings are read from at Init.
  explicit AudioPlayer(Zr::Engine::World& world, std::string settingsAddress = AudioSettings::Address);
  ~AudioPlayer() override;

  IAudioMixer& Mixer() override { return m_mixer; }
  std::shared_ptr<AudioHandle> PlayAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent,
                                              Zr::Engine::Transform* parent,
                                              std::optional<glm::vec3> position,
                                              std::shared_ptr<AudioHandle> handle) override;
  // The full play operation: `sequenceLength` overrides the event's sequence length, `allowDelay`
  // false plays at once, `hash` identifies the sound (-1 for none).
  std::shared_ptr<AudioHandle> PlayAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent,
                                              Zr::Engine::Transform* parent,
                                              std::optional<glm::vec3> position,
                                              std::optional<float> sequenceLength, bool allowDelay, int hash,
                                              std::shared_ptr<AudioHandle> handle);
  // One part of an event each, without delay; null when audio is off or the event lacks the part.
  std::shared_ptr<AudioHandle> PlayAudioClip(const std::shared_ptr<const AudioEvent>& audioEvent,
                                             Zr::Engine::Transform* parent, std::optional<glm::vec3> position,
                                             int hash = -1);
  std::shared_ptr<AudioSequenceHandle> PlayAudioSequence(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                         Zr::Engine::Transform* parent,
                                                         std::optional<glm::vec3> position,
                                                         std::optional<float> length = std::nullopt,
                                                         int hash = -1);
  std::shared_ptr<AudioHandle> PlayAudioLoop(const std::shared_ptr<const AudioEvent>& audioEvent,
                                             Zr::Engine::Transform* parent, std::optional<glm::vec3> position,
                                             int hash = -1);
  // Removes the first sequence with that hash (nothing for -1).
  void StopSequences(int hash);
  void SetLayerVolume(int layer, float volume);
  float GetLayerVolume(int layer) const;
  // Drops all sequences and delayed events and frees every voice.
  void FreeAllHandles();
  // One more voice, listed among all voices; it never takes part in the voice search.
  std::shared_ptr<AudioHandle> CreateAudioHandle();
  void DestroyAudioHandle(const std::shared_ptr<AudioHandle>& handle);
  bool Enabled() const noexcept { return m_enabled; }
  void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }

  // The settings read at Init (null before).
  const std::shared_ptr<AudioSettings>& Settings() const noexcept { return m_audioSettings; }
  // The voices that take part in the voice search, in their fixed order.
  const std::vector<std::shared_ptr<AudioHandle>>& FixedAudioHandles() const noexcept {
    return m_fixedAudioHandles;
  }
  std::size_t SequenceCount() const noexcept { return m_sequences.size(); }
  std::size_t DelayedEventCount() const noexcept { return m_delayedEvents.size(); }

  void Init() override;
  void Destroy() override;
  void UpdateAlways() override;

  static void Reflect(Zr::ClassBuilder<AudioPlayer>& c);

 private:
  struct DelayedEvent {
    std::shared_ptr<const AudioEvent> audioEvent;
    Zr::Engine::Ref<Zr::Engine::Transform> parent;
    bool hasParent = false;
    std::optional<glm::vec3> position;
    float delay = 0.0f;
  };

  bool Playing() const;
  std::shared_ptr<AudioHandle> PlayClip(const std::shared_ptr<Zr::Engine::AudioClip>& clip,
                                        const AudioEvent* audioEvent, Zr::Engine::Transform* parent,
                                        const glm::vec3& position, float pitch, bool loop, int hash,
                                        std::shared_ptr<AudioHandle> handle);
  std::shared_ptr<AudioHandle> PlayOneShot(const std::shared_ptr<const AudioEvent>& audioEvent,
                                           Zr::Engine::Transform* parent, std::optional<glm::vec3> position,
                                           int hash, std::shared_ptr<AudioHandle> handle);
  std::shared_ptr<AudioHandle> PlayLoop(const std::shared_ptr<const AudioEvent>& audioEvent,
                                        Zr::Engine::Transform* parent, std::optional<glm::vec3> position,
                                        int hash, std::shared_ptr<AudioHandle> handle);
  std::shared_ptr<AudioSequenceHandle> StartSequence(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                     Zr::Engine::Transform* parent,
                                                     std::optional<glm::vec3> position,
                                                     std::optional<float> length, int hash);
  std::shared_ptr<Zr::Engine::AudioClip> LoadClip(
      const Zr::Engine::AssetRef<Zr::Engine::AudioClip>& clip) const;
  Zr::Engine::Transform* Listener();
  std::shared_ptr<Zr::Engine::AudioMixerGroup> GroupOf(AudioMixerAssignment assignment) const;
  std::shared_ptr<AudioHandle> MakeVoice();
  float Random01();

  Zr::Engine::World& m_world;
  std::string m_settingsAddress;
  EngineAudioMixer m_mixer{nullptr};  // its settings' mixer once started
  std::shared_ptr<Zr::Engine::AudioMixerGroup> m_musicAudioGroup, m_sfxAudioGroup, m_uiAudioGroup;
  bool m_enabled = false;
  bool m_started = false;
  std::shared_ptr<AudioSettings> m_audioSettings;
  Zr::Engine::Ref<Zr::Engine::Transform> m_listenerTransform;
  std::shared_ptr<AudioHandle::LayerVolumes> m_layerVolume;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_audioSourceRoot;
  std::vector<std::shared_ptr<AudioSequenceHandle>> m_sequences;
  std::vector<DelayedEvent> m_delayedEvents;
  std::vector<std::shared_ptr<AudioHandle>> m_fixedAudioHandles;
  std::vector<std::shared_ptr<AudioHandle>> m_allAudioHandles;
  std::minstd_rand m_random;
};

}  // namespace ZibbleRaiders::Audio
