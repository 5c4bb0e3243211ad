/*
 * Renders a sound loop ahead of playback by mixing randomly varied samples at a steady rate into
 * one mono buffer. GetGeneratedClip runs GenerateOutput on first use and keeps the clip;
 * GenerateOutput sizes the output, then adds a chosen sample per layer and round through MixIn,
 * which reads its source through GetSample. Two further helpers map playback times onto matching
 * points in other rounds.
 */
#include "ZibbleRaiders/Audio/AudioGenerator.h"

#include <Zr/Log.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace ZibbleRaiders::Audio {

// --- buffers -------------------------------------------------------------------------------------------

AudioBuffer::AudioBuffer(float duration, int frequency)
    : Samples(static_cast<std::size_t>(std::max(0.0f, duration * static_cast<float>(frequency)))),
      Frequency(frequency) {}

// Mixes stereo down to mono. If the data can't be read, Samples stays empty, and GetSample then
// yields silence.
AudioBuffer::AudioBuffer(const Zr::Engine::AudioClip& clip) : Frequency(clip.Frequency()) {
  const int frames = clip.Samples();
  const int channels = clip.Channels();
  std::vector<float> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  if (!clip.GetData(data.data(), data.size())) {
    Zr::LogError("Failed to get data from " + clip.Name());
    return;
  }
  Samples.resize(static_cast<std::size_t>(frames));
  // Stereo data is interleaved, so frame i sits at 2i and 2i+1; values 0.2 and 0.6 become 0.4.
  for (std::size_t i = 0; i < Samples.size(); ++i)
    Samples[i] = channels == 2 ? (data[i * 2] + data[i * 2 + 1]) * 0.5f : data[i];
}

// Adds onto what is already there, without clamping. A negative offset cuts the source's head: at
// 1000 Hz, -0.5 s gives start -500, so output sample 0 reads the source at 0.5 s for pitch 1.
void AudioBuffer::MixIn(const AudioBuffer& source, float offsetSeconds, float volume, float pitch) {
  // The bounds keep the cast to long long below defined; NaN or infinity could not be converted.
  if (Frequency <= 0 || !std::isfinite(offsetSeconds) || std::abs(offsetSeconds) > 1e6f) return;
  const auto start = static_cast<long long>(static_cast<float>(Frequency) * offsetSeconds);
  for (long long i = std::max(0LL, start); i < static_cast<long long>(Samples.size()); ++i)
    Samples[static_cast<std::size_t>(i)] +=
        volume * source.GetSample(static_cast<float>(i - start) * pitch / static_cast<float>(Frequency));
}

// Interpolates linearly between neighbours: x = 2.25 gives three quarters of sample 2 and one
// quarter of sample 3. Working in seconds lets source and output differ in frequency.
float AudioBuffer::GetSample(float positionSeconds) const {
  const float x = static_cast<float>(Frequency) * positionSeconds;
  // The negated test also catches NaN, and the upper limit guarantees that i + 1 exists. An empty
  // buffer gives a limit of -1, so it returns 0.
  if (!(x >= 0.0f) || x >= static_cast<float>(Samples.size()) - 1.0f) return 0.0f;
  const auto i = static_cast<std::size_t>(x);
  const float t = x - static_cast<float>(i);
  return Samples[i] + (Samples[i + 1] - Samples[i]) * t;
}

std::shared_ptr<Zr::Engine::AudioClip> AudioBuffer::CreateClip(const std::string& name) const {
  std::shared_ptr<Zr::Engine::AudioClip> clip;
  try {
    clip = Zr::Engine::AudioClip::Create(name, static_cast<int>(Samples.size()), 1, Frequency);
  } catch (const std::exception&) {
    Zr::LogError("Failed to set data to " + name);
    return nullptr;
  }
  // A failed SetData is only logged and the clip is still returned, unlike a failed Create, which
  // gives null.
  if (!clip->SetData(Samples.data(), Samples.size())) Zr::LogError("Failed to set data to " + name);
  return clip;
}

// --- the generator --------------------------------------------------------------------------------------

void AudioGenerator::Layer::Reflect(Zr::ClassBuilder<Layer>& c) {
  c.Name("ZibbleRaiders.Audio.AudioGenerator.Layer")
      .Field<&Layer::RandomClip>("RandomClip")
      .Field<&Layer::MinVolume>("MinVolume")
      .Field<&Layer::MaxVolume>("MaxVolume")
      .Field<&Layer::MinPitch>("MinPitch")
      .Field<&Layer::MaxPitch>("MaxPitch")
      .Field<&Layer::MinTimeOffset>("MinTimeOffset")
      .Field<&Layer::MaxTimeOffset>("MaxTimeOffset");
}

void AudioGenerator::Reflect(Zr::ClassBuilder<AudioGenerator>& c) {
  c.Name("ZibbleRaiders.Audio.AudioGenerator")
      .Field<&AudioGenerator::Layers>("Layers")
      .Field<&AudioGenerator::RoundsPerSecond>("RoundsPerSecond")
      .Field<&AudioGenerator::Rounds>("Rounds")
      .Field<&AudioGenerator::OutputFrequency>("OutputFrequency")
      .Field<&AudioGenerator::Seed>("Seed");
}

std::shared_ptr<Zr::Engine::AudioClip> AudioGenerator::GetGeneratedClip(Zr::Engine::AssetDatabase& assets) {
  // Later changes to the layers or seed don't reach a clip already made; a null result is tried
  // again on the next call.
  if (!m_clip) m_clip = GenerateOutput(assets);
  return m_clip;
}

// Once all rounds have passed, folds the time into the second round, keeping its phase. With 10
// rounds per second and 5 rounds, 0.73 becomes 0.1 + 0.03 = 0.13.
float AudioGenerator::LoopTime(float time) const {
  const float r = RoundsPerSecond;
  const int n = static_cast<int>(r * time);
  return n < Rounds ? time : 1.0f / r + (time - static_cast<float>(n) / r);
}

// Moves a time to the same phase of the last round: at rate 10 with 5 rounds, 0.23 becomes 0.4 +
// 0.03 = 0.43. Times already in or past the last round stay as they are.
float AudioGenerator::ConvertToEndTime(float time) const {
  const float r = RoundsPerSecond;
  if (!(r > 0.0f)) return time;
  const int n = static_cast<int>(r * time);
  return static_cast<float>(Rounds - 1) / r + (time - static_cast<float>(std::min(n, Rounds - 1)) / r);
}

std::shared_ptr<Zr::Engine::AudioClip> AudioGenerator::GenerateOutput(
    Zr::Engine::AssetDatabase& assets) const {
  // Room for the slowest sample to play out after the last repetition.
  std::vector<std::vector<std::shared_ptr<Zr::Engine::AudioClip>>> clips(Layers.size());
  float longest = 0.0f;
  for (std::size_t l = 0; l < Layers.size(); ++l)
    for (const auto& ref : Layers[l].RandomClip) {
      auto clip = ref.Get(assets);
      // Missing clips are kept as null so that they still count in the random pick, as silence.
      clips[l].push_back(clip);
      // Lower pitch plays longer: a 2 s clip at pitch 0.5 needs 4 s.
      if (clip && Layers[l].MinPitch > 0.0f) longest = std::max(longest, clip->Length() / Layers[l].MinPitch);
    }
  const float rounds = RoundsPerSecond > 0.0f ? static_cast<float>(Rounds) / RoundsPerSecond : 0.0f;
  AudioBuffer output(longest + rounds, OutputFrequency);

  // A fixed seed makes the mix repeatable with the same standard library.
  std::mt19937 random(static_cast<std::mt19937::result_type>(Seed));
  auto unit = [&random] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); };
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  for (std::size_t l = 0; l < Layers.size(); ++l) {
    const Layer& layer = Layers[l];
    if (clips[l].empty() || !(RoundsPerSecond > 0.0f)) continue;
    std::vector<AudioBuffer> buffers;
    for (const auto& clip : clips[l])
      buffers.push_back(clip ? AudioBuffer(*clip) : AudioBuffer(0.0f, OutputFrequency));
    for (int j = 0; j < Rounds; ++j) {
      // Separate statements fix the order of the draws, which function arguments would not. Adding
      // or moving a draw changes the rounds and layers that follow.
      const float timeFraction = unit();
      const float volumeFraction = unit();
      const float pitchFraction = unit();
      const auto pick = std::uniform_int_distribution<std::size_t>(0, buffers.size() - 1)(random);
      // Round 3 at rate 10 with an offset of 0.02 starts at 0.32 s.
      output.MixIn(buffers[pick],
                   static_cast<float>(j) / RoundsPerSecond +
                       lerp(layer.MinTimeOffset, layer.MaxTimeOffset, timeFraction),
                   lerp(layer.MinVolume, layer.MaxVolume, volumeFraction),
                   lerp(layer.MinPitch, layer.MaxPitch, pitchFraction));
    }
  }
  return output.CreateClip(m_name + "_Output");
}

}  // namespace ZibbleRaiders::Audio
