#pragma once
// Measures the frame rate twice a second (by default) and reports the statistics of a minute of
// samples with the device and graphics settings; when destroyed it reports what it holds if that
// is at least 20 samples.
#include <memory>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include "ZibbleRaiders/Analytics/AnalyticsManager.h"

namespace ZibbleRaiders::Analytics::FramerateSampling {

// The graphics settings as the settings store holds them now.
class IGraphicsSettingsValues {
 public:
  virtual ~IGraphicsSettingsValues() = default;
  virtual GraphicsSettingsValues Current() const = 0;
  static void Reflect(Zr::ClassBuilder<IGraphicsSettingsValues>& c) {
    c.Name("ZibbleRaiders.Analytics.FramerateSampling.IGraphicsSettingsValues").Interface();
  }
};

class FramerateSampler final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr float FivePercent = 0.05f;
  static constexpr int MinimumSamples = 20;

  // Drops the samples held, restarts the frame count and the sample clock, resets min and max.
  void ResetSamples();

  std::size_t Capacity() const noexcept { return m_samples.size(); }
  int SampleCount() const noexcept { return m_count; }
  // Fails with "Framerate Sampler: Not enough samples to publish! {0} / {1}" below 20 samples.
  void Publish();

  static void Reflect(Zr::ClassBuilder<FramerateSampler>& c);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void PushSample(float rate);
  void ResetRange();

  std::string m_description = "Always";
  float m_sampleInterval = 0.5f;
  std::int32_t m_rangeSeconds = 60;
  bool m_dontDestroyOnLoad = false;

  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::shared_ptr<IGraphicsSettingsValues> m_graphicsSettings;
  FramerateEvent m_event;
  double m_lastSampleTime = 0.0;
  float m_min = 0.0f, m_max = 0.0f;
  std::int32_t m_frames = 0;
  std::vector<float> m_samples;
  std::int32_t m_count = 0;
};

}  // namespace ZibbleRaiders::Analytics::FramerateSampling
