/*
 * Wraps one engine audio source as a voice that can be freed and used again. Calls that touch the
 * source look it up first, so a handle may outlive its object: setters then do nothing and getters
 * return a neutral value. The heard volume is a product of three factors, which ApplyVolume writes
 * to the source again after each change made here.
 */
#include "ZibbleRaiders/Audio/AudioHandle.h"

#include <Engine/GameObject.h>
#include <Engine/World.h>

#include <algorithm>

namespace ZibbleRaiders::Audio {

AudioHandle::AudioHandle(Zr::Engine::AudioSource& source, std::shared_ptr<const LayerVolumes> layerVolumes)
    : m_audioSource(source), m_layerVolumes(std::move(layerVolumes)) {}

// Without a layer table the layer counts as 1. Handle 0.5, event 0.8 and layer 0.5 give 0.2.
void AudioHandle::ApplyVolume() {
  if (auto* s = Source()) {
    const float layer = m_layerVolumes ? (*m_layerVolumes)[static_cast<std::size_t>(m_layer)] : 1.0f;
    s->SetVolume(m_handleVolume * m_eventVolume * layer);
  }
}

void AudioHandle::SetLayer(int layer) {
  m_layer = std::clamp(layer, 0, 1);
  ApplyVolume();
}

bool AudioHandle::Loop() const {
  auto* s = Source();
  return s && s->Loop();
}
void AudioHandle::SetLoop(bool loop) {
  if (auto* s = Source()) s->SetLoop(loop);
}

void AudioHandle::SetVolume(float volume) {
  m_handleVolume = volume;
  ApplyVolume();
}

float AudioHandle::Pitch() const {
  auto* s = Source();
  return s ? s->Pitch() : 1.0f;
}
void AudioHandle::SetPitch(float pitch) {
  if (auto* s = Source()) s->SetPitch(pitch);
}

float AudioHandle::Time() const {
  auto* s = Source();
  return s ? s->Time() : 0.0f;
}
void AudioHandle::SetTime(float seconds) {
  if (auto* s = Source()) s->SetTime(seconds);
}

float AudioHandle::Length() const {
  auto* s = Source();
  auto clip = s ? s->Clip() : nullptr;
  return clip ? clip->Length() : 0.0f;
}

int AudioHandle::Priority() const {
  auto* s = Source();
  return s ? s->Priority() : 0;
}

void AudioHandle::SetPosition(const glm::vec3& position) {
  if (auto* s = Source()) s->GetTransform().SetPosition(position);
}

float AudioHandle::TimeLeft() const { return m_alive ? Length() - Time() : 0.0f; }

// The source object stays, so the voice can play again; dropping the clip and group leaves nothing
// of the last sound attached.
void AudioHandle::Free() {
  if (auto* s = Source()) {
    s->Stop();
    s->SetEnabled(false);
    s->SetClip(nullptr);
    s->SetOutputAudioMixerGroup(nullptr);
  }
  m_alive = false;
  m_canBeOverridden = true;
}

void AudioHandle::Destroy() {
  Free();
  if (auto* s = Source()) s->GetWorld().Destroy(s->GetGameObject());
  m_audioSource = nullptr;
}

}  // namespace ZibbleRaiders::Audio
