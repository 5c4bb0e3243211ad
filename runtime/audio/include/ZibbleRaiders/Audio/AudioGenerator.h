#pragma once
// Long looping clips made offline from short random samples: each layer mixes one of its clips
// in per repetition, with a random time offset, volume and pitch from its ranges. A generator
// always yields the same clip (seeded), built on first request and kept.
#include <Engine/AssetRef.h>
#include <Engine/Assets.h>
#include <Engine/Audio.h>

#include <Zr/Reflection.h>

#include <memory>
#include <string>
#include <vector>

namespace ZibbleRaiders::Audio {

// Mono float samples at a rate.
class AudioBuffer {
 public:
  // Silent: the integer part of duration x frequency samples.
  AudioBuffer(float duration, int frequency);
  // A stereo clip becomes the mean of its channels.
  explicit AudioBuffer(const Zr::Engine::AudioClip& clip);

  // Adds `source` from `offsetSeconds` on, to the end of this buffer, resampled by `pitch`.
  void MixIn(const AudioBuffer& source, float offsetSeconds, float volume, float pitch);
  // Linear between neighbouring samples; 0 outside the buffer.
  float GetSample(float positionSeconds) const;
  // A one-channel clip of the buffer (null when it cannot hold one: no samples or a bad rate).
  std::shared_ptr<Zr::Engine::AudioClip> CreateClip(const std::string& name) const;

  std::vector<float> Samples;
  int Frequency = 0;
};

class AudioGenerator {
 public:
  struct Layer {
    std::vector<Zr::Engine::AssetRef<Zr::Engine::AudioClip>> RandomClip;
    float MinVolume = 1.0f, MaxVolume = 1.0f;
    float MinPitch = 1.0f, MaxPitch = 1.0f;
    float MinTimeOffset = 0.0f, MaxTimeOffset = 0.0f;
    static void Reflect(Zr::ClassBuilder<Layer>& c);
  };

  std::vector<Layer> Layers;
  float RoundsPerSecond = 10.0f;
  int Rounds = 10;
  int OutputFrequency = 44100;
  int Seed = 1337;

  // Builds the clip on first request ("<name>_Output") and keeps it; the layers' clips load
  // through `assets`.
  std::shared_ptr<Zr::Engine::AudioClip> GetGeneratedClip(Zr::Engine::AssetDatabase& assets);
  // Forgets the built clip (after the values were changed).
  void ClearGeneratedClip() noexcept { m_clip.reset(); }

  // Where a voice that loops the clip continues: past the last repetition it jumps back into the
  // second at the same phase.
  float LoopTime(float time) const;
  // The same phase within the last repetition, from where the clip's tail plays out.
  float ConvertToEndTime(float time) const;

  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  static void Reflect(Zr::ClassBuilder<AudioGenerator>& c);

 private:
  std::shared_ptr<Zr::Engine::AudioClip> GenerateOutput(Zr::Engine::AssetDatabase& assets) const;
  std::shared_ptr<Zr::Engine::AudioClip> m_clip;
  std::string m_name;
};

}  // namespace ZibbleRaiders::Audio
