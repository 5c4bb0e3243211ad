#pragma once
// Sound: clips made from float samples (or read from WAV), audio sources that play them with
// volume, pitch, loop, priority, distance attenuation, spatial blend and a mixer group, one
// listener, and mixers with named groups whose volumes (decibels) may be exposed as named
// parameters.
//
// The world's AudioEngine mixes every playing source into stereo float frames. With an output
// device (platform/audio) the device pulls frames each rendered frame; without one (headless
// runs, tests) playback positions just advance with the frame time, so sources still end.
#include "Engine/ActiveList.h"
#include "Engine/AssetRef.h"
#include "Engine/Assets.h"
#include "Engine/GameObject.h"

#include <Zr/Reflection.h>

#include <glm/glm.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {

class World;

class AudioClip final : public Asset {
 public:
  // Throws Zr::ArgumentOutOfRangeException for no frames, channels other than 1 or 2, or a
  // frequency outside 1000..192000.
  static std::shared_ptr<AudioClip> Create(std::string name, int frames, int channels, int frequency);
  // A WAV file (PCM 8, 16, 24 or 32 bits, or 32-bit float; one or two channels).
  static std::shared_ptr<AudioClip> FromText(const std::string& text, const std::string& address);

  const std::string& Name() const noexcept { return m_name; }
  int Channels() const noexcept { return m_channels; }
  int Frequency() const noexcept { return m_frequency; }
  // Frames (one sample per channel).
  int Samples() const noexcept { return static_cast<int>(m_data.size()) / m_channels; }
  float Length() const noexcept { return static_cast<float>(Samples()) / static_cast<float>(m_frequency); }
  // Interleaved samples from frame `offset`; false (nothing copied) when they do not fit.
  bool SetData(const float* samples, std::size_t count, int offset = 0);
  bool GetData(float* samples, std::size_t count, int offset = 0) const;
  const std::vector<float>& Data() const noexcept { return m_data; }

  AudioClip(std::string name, int channels, int frequency, std::vector<float> data);

 private:
  std::string m_name;
  int m_channels;
  int m_frequency;
  std::vector<float> m_data;
};

class AudioMixer;

// A group keeps the groups above it alive, so a source holding one never outlives its chain.
class AudioMixerGroup {
 public:
  const std::string& Name() const noexcept { return m_name; }
  AudioMixerGroup* Parent() const noexcept { return m_parent.get(); }
  // Decibels of this group alone.
  float Volume() const noexcept { return m_volume; }
  // Linear gain through this group and every group above it.
  float Gain() const noexcept;

 private:
  friend class AudioMixer;
  std::string m_name;
  std::shared_ptr<AudioMixerGroup> m_parent;
  float m_volume = 0.0f;
};

// Text form: {"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "volume": 0}],
//             "exposed": [{"name": "MusicVolume", "group": "Music"}]}
// The first group is the master; every other one names a parent listed before it.
class AudioMixer final : public Asset {
 public:
  static std::shared_ptr<AudioMixer> FromText(const std::string& text, const std::string& address);
  AudioMixer();  // a mixer with one group, "Master"

  // Throws Zr::ArgumentException for a taken name or an unknown parent.
  std::shared_ptr<AudioMixerGroup> AddGroup(const std::string& name, const std::string& parent);
  // Exposes the volume of a group under a parameter name.
  void Expose(const std::string& parameter, const std::string& group);
  // Groups whose name contains `name` (all for empty), in the order they were added.
  std::vector<std::shared_ptr<AudioMixerGroup>> FindMatchingGroups(std::string_view name) const;
  const std::shared_ptr<AudioMixerGroup>& Master() const noexcept { return m_groups.front(); }

  // Exposed parameters (decibels); false for a name that is not exposed.
  bool SetFloat(std::string_view parameter, float decibels);
  bool GetFloat(std::string_view parameter, float& decibels) const;
  bool ClearFloat(std::string_view parameter);

  static float DecibelsToGain(float decibels) noexcept;

 private:
  std::vector<std::shared_ptr<AudioMixerGroup>> m_groups;
  struct Exposed {
    std::string Name;
    AudioMixerGroup* Group;
    float Default;
  };
  std::vector<Exposed> m_exposed;
};

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1 };

class AudioListener final : public Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<AudioListener>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class AudioSource final : public Behaviour {
 public:
  std::shared_ptr<AudioClip> Clip() const;
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Volume() const noexcept { return m_volume; }
  void SetVolume(float v) noexcept { m_volume = glm::clamp(v, 0.0f, 1.0f); }
  float Pitch() const noexcept { return m_pitch; }
  void SetPitch(float p) noexcept { m_pitch = p; }
  bool Loop() const noexcept { return m_loop; }
  void SetLoop(bool l) noexcept { m_loop = l; }
  // 0 (most important) to 256; the engine drops the least important voices past its limit.
  int Priority() const noexcept { return m_priority; }
  void SetPriority(int p) noexcept { m_priority = glm::clamp(p, 0, 256); }
  float MinDistance() const noexcept { return m_minDistance; }
  void SetMinDistance(float d) noexcept { m_minDistance = d > 0.0f ? d : 0.01f; }
  float MaxDistance() const noexcept { return m_maxDistance; }
  void SetMaxDistance(float d) noexcept { m_maxDistance = d; }
  AudioRolloffMode Rolloff() const noexcept { return m_rolloff; }
  void SetRolloff(AudioRolloffMode m) noexcept { m_rolloff = m; }
  // 0: plain stereo, 1: fully positional.
  float SpatialBlend() const noexcept { return m_spatialBlend; }
  void SetSpatialBlend(float b) noexcept { m_spatialBlend = glm::clamp(b, 0.0f, 1.0f); }
  // How much the motion of the source and the listener shifts the pitch (0 none, 1 natural, up
  // to 5); only positional sound shifts, by the spatial blend.
  float DopplerLevel() const noexcept { return m_dopplerLevel; }
  void SetDopplerLevel(float d) noexcept {
    m_dopplerLevel = std::isfinite(d) ? glm::clamp(d, 0.0f, 5.0f) : 0.0f;
  }
  // The mixer has no effects and no reverb zones: a voice already skips both, so these flags
  // change nothing heard; they are kept for the voices that set them.
  bool BypassEffects() const noexcept { return m_bypassEffects; }
  void SetBypassEffects(bool b) noexcept { m_bypassEffects = b; }
  bool BypassReverbZones() const noexcept { return m_bypassReverbZones; }
  void SetBypassReverbZones(bool b) noexcept { m_bypassReverbZones = b; }
  bool Mute() const noexcept { return m_mute; }
  void SetMute(bool m) noexcept { m_mute = m; }
  bool PlayOnAwake() const noexcept { return m_playOnAwake; }
  void SetPlayOnAwake(bool p) noexcept { m_playOnAwake = p; }
  // The group the source plays through (none: straight to the output).
  const std::shared_ptr<AudioMixerGroup>& OutputAudioMixerGroup() const noexcept { return m_group; }
  void SetOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> g) noexcept { m_group = std::move(g); }

  // From the start (or where Time was set while stopped). Without a clip nothing plays.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const noexcept { return m_playing && !m_paused; }
  // Playback position in seconds of the clip.
  float Time() const noexcept;
  void SetTime(float seconds);
  int TimeSamples() const noexcept { return static_cast<int>(m_position); }

  static void Reflect(Zr::ClassBuilder<AudioSource>& c);

  // Internal: the engine's view of the voice.
  double& Position() noexcept { return m_position; }
  void EndedNaturally() noexcept {
    m_playing = false;
    m_position = 0.0;
  }
  // World velocity from the last two frames (zero in its first frame on).
  const glm::vec3& Velocity() const noexcept { return m_velocity; }
  void TrackMotion(float seconds);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  AssetRef<AudioClip> m_clip;
  float m_volume = 1.0f;
  float m_pitch = 1.0f;
  bool m_loop = false;
  int m_priority = 128;
  float m_minDistance = 1.0f;
  float m_maxDistance = 500.0f;
  AudioRolloffMode m_rolloff = AudioRolloffMode::Logarithmic;
  float m_spatialBlend = 0.0f;
  float m_dopplerLevel = 1.0f;
  bool m_bypassEffects = false;
  bool m_bypassReverbZones = false;
  bool m_mute = false;
  bool m_playOnAwake = true;
  std::shared_ptr<AudioMixerGroup> m_group;
  bool m_playing = false;
  bool m_paused = false;
  double m_position = 0.0;  // frames of the clip
  glm::vec3 m_lastPosition{0.0f};
  glm::vec3 m_velocity{0.0f};
  bool m_tracked = false;
};

class AudioEngine;

// A device that plays what the engine mixes (platform/audio).
class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // Called once per rendered frame: pull as many frames as the device needs.
  virtual void Pump(AudioEngine& engine, float frameSeconds) = 0;
};

class AudioEngine {
 public:
  explicit AudioEngine(World& world);

  void Add(AudioSource& s);
  void Remove(AudioSource& s);
  void Add(AudioListener& l);
  void Remove(AudioListener& l);
  // The first listener switched on, or null.
  AudioListener* Listener() const noexcept {
    return m_listeners.Items().empty() ? nullptr : m_listeners.Items().front();
  }

  // Mixes `frames` stereo frames at `sampleRate` into `out` (2 x frames floats, overwritten) and
  // advances every playing source.
  void Mix(float* out, int frames, int sampleRate);
  // Advances playing sources by `seconds` without mixing (no device).
  void Advance(float seconds);

  // The device, or null for none (positions then follow the frame time).
  void SetOutput(IAudioOutput* output) noexcept { m_output = output; }
  // At most this many sources are heard; the rest play silently (by priority, then loudness).
  void SetMaxVoices(int voices) noexcept { m_maxVoices = voices; }
  float MasterVolume() const noexcept { return m_masterVolume; }
  void SetMasterVolume(float v) noexcept { m_masterVolume = v; }

 private:
  void Frame();
  // Pitch factor of a voice from the motion of it and the listener along the line between them.
  float DopplerFactor(const AudioSource& s, const glm::vec3& ear) const;
  World& m_world;
  glm::vec3 m_listenerLast{0.0f}, m_listenerVelocity{0.0f};
  const AudioListener* m_trackedListener = nullptr;
  ActiveList<AudioSource> m_sources;
  ActiveList<AudioListener> m_listeners;
  IAudioOutput* m_output = nullptr;
  int m_maxVoices = 32;
  float m_masterVolume = 1.0f;
  std::vector<AudioSource*> m_scratch;
};

}  // namespace Zr::Engine
