#pragma once
// Authored sound descriptions: an AudioEvent (random one-shot clips, a timed sequence of clips, a
// looped clip, mixing, distance and priority settings) and the player's AudioSettings. Both are
// settings objects ({"type": ..., "fields": {...}}) loaded by address; clips are addresses of
// WAV assets, loaded through the world's asset database when they first play.
#include <Engine/AssetRef.h>
#include <Engine/Assets.h>
#include <Engine/Audio.h>

#include "ZibbleRaiders/Audio/AudioGenerator.h"

#include <Zr/Reflection.h>

#include <memory>
#include <string>
#include <vector>

namespace ZibbleRaiders::Audio {

// The mixer group a sound plays through.
enum class AudioMixerAssignment { None = 0, Music = 1, Sfx = 2, UI = 3 };

struct ClipDef {
  Zr::Engine::AssetRef<Zr::Engine::AudioClip> clip;
  static void Reflect(Zr::ClassBuilder<ClipDef>& c);
};

struct AudioSequence {
  struct Key {
    float time = 0.0f;  // fraction of the sequence's length
    Zr::Engine::AssetRef<Zr::Engine::AudioClip> clip;
    static void Reflect(Zr::ClassBuilder<Key>& c);
  };
  std::vector<Key> m_keys;
  static void Reflect(Zr::ClassBuilder<AudioSequence>& c);
};

class AudioEvent {
 public:
  // The event at `address` (its name becomes the address, for messages). Throws what the asset
  // database throws, and Zr::InvalidCastException when the asset is not an AudioEvent.
  static std::shared_ptr<AudioEvent> Load(Zr::Engine::AssetDatabase& assets, const std::string& address);

  float Volume() const noexcept { return m_volume; }
  float RandomPitch() const noexcept { return m_randomPitch; }
  float DefaultSequenceLength() const noexcept { return m_defaultSequenceLength; }
  float MaxDistance() const noexcept { return m_maxDistance; }
  bool BypassEffects() const noexcept { return m_bypassEffects; }
  float Delay() const noexcept { return m_delay; }
  float RandomDelay() const noexcept { return m_randomDelay; }
  bool PlayOutsideMaxDistance() const noexcept { return m_playOutsideMaxDistance; }
  int MinPriority() const noexcept { return m_minPriority; }
  int MaxPriority() const noexcept { return m_maxPriority; }
  bool FadePriorityOverTime() const noexcept { return m_fadePriorityOverTime; }
  float SpatialBlend() const noexcept { return m_spatialBlend; }
  const std::vector<ClipDef>& Clips() const noexcept { return m_clips; }
  const AudioSequence& Sequence() const noexcept { return m_sequence; }
  AudioMixerAssignment OutputAudioMixerGroup() const noexcept { return m_mixer; }
  // Whether the event has a loop: its own clip or a generator's.
  bool HasLoopedClip() const noexcept { return m_loopedClip.clip.IsSet() || m_loopGenerator.IsSet(); }
  // The looped clip, else the generator's clip (built on first use), else null.
  std::shared_ptr<Zr::Engine::AudioClip> LoopedClip(Zr::Engine::AssetDatabase& assets) const;
  // The generator, null when none is set.
  std::shared_ptr<AudioGenerator> LoopGenerator(Zr::Engine::AssetDatabase& assets) const;

  // Name used in messages: the address it was loaded from, unless set.
  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  float m_volume = 1.0f;
  float m_randomPitch = 0.0f;
  float m_defaultSequenceLength = 1.0f;
  float m_maxDistance = 30.0f;
  bool m_bypassEffects = false;
  std::vector<ClipDef> m_clips;
  AudioSequence m_sequence;
  ClipDef m_loopedClip;
  // An AudioGenerator settings object.
  Zr::Engine::AssetRef<Zr::Engine::ObjectAsset> m_loopGenerator;
  AudioMixerAssignment m_mixer = AudioMixerAssignment::None;
  float m_delay = 0.0f;
  float m_randomDelay = 0.0f;
  bool m_playOutsideMaxDistance = false;
  bool m_fadePriorityOverTime = false;
  int m_minPriority = 0;
  int m_maxPriority = 0;
  float m_spatialBlend = 1.0f;

  static void Reflect(Zr::ClassBuilder<AudioEvent>& c);

 private:
  std::string m_name;
};

// The player's settings: the voice template (an object with one audio source), the number of
// voices, whether sound plays at all, and the mixer.
class AudioSettings {
 public:
  // Where the player finds its settings in the content.
  static constexpr const char* Address = "audio/AudioSettings";

  const Zr::Engine::AssetRef<Zr::Engine::Template>& AudioSourceTemplate() const noexcept {
    return m_audioSourceTemplate;
  }
  int AudioSourceCount() const noexcept { return m_audioSourceCount; }
  bool AudioEnabled() const noexcept { return m_audioEnabled; }
  void SetAudioEnabled(bool enabled) noexcept { m_audioEnabled = enabled; }
  const Zr::Engine::AssetRef<Zr::Engine::AudioMixer>& AudioMixer() const noexcept { return m_audioMixer; }
  void SetAudioMixer(std::shared_ptr<Zr::Engine::AudioMixer> mixer) {
    m_audioMixer = Zr::Engine::AssetRef<Zr::Engine::AudioMixer>(std::move(mixer));
  }

  Zr::Engine::AssetRef<Zr::Engine::Template> m_audioSourceTemplate;
  int m_audioSourceCount = 10;
  bool m_audioEnabled = true;
  Zr::Engine::AssetRef<Zr::Engine::AudioMixer> m_audioMixer;

  static void Reflect(Zr::ClassBuilder<AudioSettings>& c);
};

}  // namespace ZibbleRaiders::Audio
