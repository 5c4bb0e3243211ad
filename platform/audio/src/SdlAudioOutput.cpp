/*
 * Opens an SDL audio device and keeps its queue filled with stereo float frames. The constructor
 * starts SDL's audio subsystem, then opens and unpauses the device. Each Pump measures the queue,
 * has the engine mix what is missing and queues the result.
 */
#include "Engine/Platform/SdlAudioOutput.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <SDL2/SDL.h>

#include <algorithm>

namespace Zr::Engine::Platform {

SdlAudioOutput::SdlAudioOutput(const AudioOutputOptions& options)
    : m_rate(options.SampleRate), m_latency(options.Latency) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw Zr::InvalidOperationException(fmt::format("No sound: {0}", SDL_GetError()));
  SDL_AudioSpec want{};
  want.freq = options.SampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts to the hardware's format itself, so m_rate stays the
  // true rate.
  m_device =
      SDL_OpenAudioDevice(options.Device.empty() ? nullptr : options.Device.c_str(), 0, &want, &have, 0);
  if (m_device == 0) {
    // The reason is copied before the quit call can replace it; the destructor does not run after
    // a throwing constructor.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw Zr::InvalidOperationException(fmt::format("No sound device: {0}", why));
  }
  // SDL opens devices paused.
  SDL_PauseAudioDevice(m_device, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
  SDL_CloseAudioDevice(m_device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

float SdlAudioOutput::Queued() const {
  // Bytes over bytes per second: 23040 / (4 * 2 * 48000) = 0.06 s.
  return static_cast<float>(SDL_GetQueuedAudioSize(m_device)) /
         static_cast<float>(sizeof(float) * 2 * m_rate);
}

void SdlAudioOutput::Pump(AudioEngine& engine, float frameSeconds) {
  // Keep the queue at the latency; a long frame (or the first) is limited so a stall does not
  // queue seconds of sound.
  const float wanted = std::min(m_latency - Queued(), std::max(frameSeconds, 0.0f) + m_latency);
  const int frames = static_cast<int>(std::max(0.0f, wanted) * static_cast<float>(m_rate));
  if (frames <= 0) return;
  m_buffer.resize(static_cast<std::size_t>(frames) * 2);
  engine.Mix(m_buffer.data(), frames, m_rate);
  for (auto& s : m_buffer) s = std::clamp(s, -1.0f, 1.0f);
  if (SDL_QueueAudio(m_device, m_buffer.data(), static_cast<Uint32>(m_buffer.size() * sizeof(float))) != 0)
    throw Zr::InvalidOperationException(fmt::format("Sound device: {0}", SDL_GetError()));
  m_mixed += static_cast<std::uint64_t>(frames);
}

}  // namespace Zr::Engine::Platform
