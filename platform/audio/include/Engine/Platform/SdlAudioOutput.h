#pragma once
// The sound device: an SDL2 audio device fed from the main thread. Each rendered frame Pump
// mixes enough frames to keep about Latency seconds queued, so nothing runs on SDL's audio
// thread but the copy out of the queue.
#include "Engine/Audio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine::Platform {

struct AudioOutputOptions {
  int SampleRate = 48000;
  float Latency = 0.06f;  // seconds kept queued
  std::string Device;     // empty: the system's default
};

class SdlAudioOutput final : public IAudioOutput {
 public:
  // Throws Zr::InvalidOperationException with SDL's reason when no device opens.
  explicit SdlAudioOutput(const AudioOutputOptions& options = {});
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void Pump(AudioEngine& engine, float frameSeconds) override;
  int SampleRate() const noexcept { return m_rate; }
  // Seconds of sound waiting in the device's queue.
  float Queued() const;
  // Frames mixed so far.
  std::uint64_t FramesMixed() const noexcept { return m_mixed; }

 private:
  std::uint32_t m_device = 0;
  int m_rate = 48000;
  float m_latency = 0.06f;
  std::vector<float> m_buffer;
  std::uint64_t m_mixed = 0;
};

}  // namespace Zr::Engine::Platform
