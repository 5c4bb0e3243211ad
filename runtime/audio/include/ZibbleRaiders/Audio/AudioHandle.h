#pragma once
// One voice of the audio player: an engine audio source on a scene object below "AudioSources".
// The player hands voices out as AudioHandles; callers that keep one (looping sounds) free it
// when they no longer need it. A handle outlives its scene object safely: once the object is
// gone the handle is simply not alive.
#include <Engine/Audio.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>

#include <glm/glm.hpp>

#include <array>
#include <memory>

namespace ZibbleRaiders::Audio {

class AudioPlayer;

class AudioHandle {
 public:
  // Volume factors per layer, shared with the player that owns the voice.
  using LayerVolumes = std::array<float, 2>;
  AudioHandle(Zr::Engine::AudioSource& source, std::shared_ptr<const LayerVolumes> layerVolumes);

  // Volume layer, 0 or 1; setting it re-applies the volume.
  int Layer() const noexcept { return m_layer; }
  void SetLayer(int layer);
  bool IsAlive() const noexcept { return m_alive; }
  bool Loop() const;
  void SetLoop(bool loop);
  // The caller's volume factor (1 after each play); setting it re-applies the volume.
  float Volume() const noexcept { return m_handleVolume; }
  void SetVolume(float volume);
  float Pitch() const;
  void SetPitch(float pitch);
  // Playback position and clip length, in seconds.
  float Time() const;
  void SetTime(float seconds);
  float Length() const;
  // The source's current priority (smaller is more important).
  int Priority() const;
  int MaxPriority() const noexcept { return m_maxPriority; }
  int Hash() const noexcept { return m_hash; }
  void SetPosition(const glm::vec3& position);
  // Length minus position; 0 when not alive.
  float TimeLeft() const;
  bool CanBeOverridden() const noexcept { return m_canBeOverridden; }
  void SetCanBeOverridden(bool value) noexcept { m_canBeOverridden = value; }
  bool Ambient() const noexcept { return m_ambient; }
  void SetAmbient(bool value) noexcept { m_ambient = value; }

  // Stops the voice, switches its source off and clears its clip and group.
  void Free();
  // Frees the voice, then destroys its scene object.
  void Destroy();

  // The engine source, null once its object is gone.
  Zr::Engine::AudioSource* Source() const noexcept { return m_audioSource.Get(); }

 private:
  friend class AudioPlayer;
  void ApplyVolume();

  Zr::Engine::Ref<Zr::Engine::AudioSource> m_audioSource;
  std::shared_ptr<const LayerVolumes> m_layerVolumes;
  float m_eventVolume = 1.0f;
  float m_handleVolume = 1.0f;
  int m_layer = 0;
  int m_maxPriority = 0;
  bool m_alive = false;
  bool m_canBeOverridden = true;
  bool m_ambient = false;
  Zr::Engine::Ref<Zr::Engine::Transform> m_parent;
  bool m_hasParent = false;
  int m_hash = -1;
};

}  // namespace ZibbleRaiders::Audio
