/*
 * Measures the frame rate over short intervals and publishes statistics of a whole window of
 * samples. Update counts frames and passes a rate to PushSample once an interval has passed; the
 * sample that fills the buffer triggers Publish, which fills the reused event, sends it and
 * empties the window. Awake must run first, as it sizes the buffer. OnDestroy publishes a partly
 * filled window if it holds enough samples.
 */
#include "ZibbleRaiders/Analytics/FramerateSampling/FramerateSampler.h"

#include <algorithm>

#include <fmt/format.h>

#include "Engine/World.h"

namespace ZibbleRaiders::Analytics::FramerateSampling {

void FramerateSampler::ResetRange() {
  // Starting values beyond real frame rates, so the first sample becomes both minimum and maximum.
  m_min = 2147483648.0f;
  m_max = -2147483648.0f;
}

void FramerateSampler::Awake() {
  if (m_dontDestroyOnLoad) GetWorld().DontDestroyOnLoad(GetGameObject());
  m_lastSampleTime = GetWorld().Time().UnscaledTime;
  m_frames = 0;
  // Fewer than 20 places could never publish.
  const int capacity =
      m_sampleInterval > 0.0f ? static_cast<int>(static_cast<float>(m_rangeSeconds) / m_sampleInterval) : 0;
  // A range of 60 s at 0.5 s gives 120 places; a small range or an interval of 0 falls back to
  // MinimumSamples.
  m_samples.assign(static_cast<std::size_t>(std::max(capacity, MinimumSamples)), 0.0f);
  m_count = 0;
  ResetRange();
  m_event.StrategyDescription = m_description;
  m_event.SampleInterval = m_sampleInterval;
}

void FramerateSampler::ResetSamples() {
  m_count = 0;
  m_frames = 0;
  // Restarts the interval too, so time before the reset does not lower the next rate.
  m_lastSampleTime = GetWorld().Time().UnscaledTime;
  ResetRange();
}

void FramerateSampler::Update() {
  ++m_frames;
  const double now = GetWorld().Time().UnscaledTime;
  if (m_lastSampleTime + m_sampleInterval < now) {
    // Divides by the time really passed, not the nominal interval: 30 frames in 0.6 s give 50.
    PushSample(static_cast<float>(static_cast<double>(m_frames) / (now - m_lastSampleTime)));
    m_frames = 0;
    m_lastSampleTime = now;
  }
}

void FramerateSampler::PushSample(float rate) {
  m_samples[static_cast<std::size_t>(m_count)] = rate;
  m_min = std::min(m_min, rate);
  m_max = std::max(m_max, rate);
  ++m_count;
  // Publish sets the count back to 0, which keeps the next write inside the buffer.
  if (static_cast<std::size_t>(m_count) == m_samples.size()) Publish();
}

void FramerateSampler::OnDestroy() {
  if (static_cast<int>(static_cast<float>(m_count) * FivePercent) >= 1) Publish();
}

void FramerateSampler::Publish() {
  if (m_count < MinimumSamples)
    throw Zr::InvalidOperationException(
        fmt::format("Framerate Sampler: Not enough samples to publish! {0} / {1}", m_count, MinimumSamples));
  float sum = 0.0f;
  for (int i = 0; i < m_count; ++i) sum += m_samples[static_cast<std::size_t>(i)];
  std::vector<float> sorted(m_samples.begin(), m_samples.begin() + m_count);
  std::sort(sorted.begin(), sorted.end());
  m_event.SampleCount = m_count;
  m_event.Min = m_min;
  m_event.Max = m_max;
  m_event.Avg = sum / static_cast<float>(m_count);
  // For an even count this is the upper of the two middle values: with 4 samples, the third
  // smallest.
  m_event.Median = sorted[static_cast<std::size_t>(m_count / 2)];
  m_event.NinetyFifthPercentile = sorted[static_cast<std::size_t>(static_cast<float>(m_count) * FivePercent)];
  Zr::Engine::World* world = &GetWorld();
  // Read only when the event is written out. The closures capture the world and a shared copy of
  // the settings, not the sampler.
  m_event.ActiveScene = [world] { return world->ActiveSceneName(); };
  auto settings = m_graphicsSettings;
  m_event.GraphicsSettings = [settings] {
    if (!settings) throw Zr::InvalidOperationException("No graphics settings");
    return settings->Current();
  };
  if (m_analyticsManager) m_analyticsManager->FrameRateData(m_event);
  m_count = 0;
  ResetRange();
}

void FramerateSampler::Reflect(Zr::ClassBuilder<FramerateSampler>& c) {
  c.Name("ZibbleRaiders.Analytics.FramerateSampling.FramerateSampler")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&FramerateSampler::m_description>("m_description")
      .Field<&FramerateSampler::m_sampleInterval>("m_sampleInterval")
      .Field<&FramerateSampler::m_rangeSeconds>("m_rangeSeconds")
      .Field<&FramerateSampler::m_dontDestroyOnLoad>("m_dontDestroyOnLoad")
      .Inject<&FramerateSampler::m_analyticsManager>("m_analyticsManager")
      .Inject<&FramerateSampler::m_graphicsSettings>("m_graphicsSettings");
}

}  // namespace ZibbleRaiders::Analytics::FramerateSampling
