#pragma once
// Drives the telemetry client from the frame loop: its flush rules every frame, and everything
// waiting at once when the application goes to the background. Placed on a scene object that
// survives scene loads.
#include <memory>

#include <Engine/GameObject.h>
#include <Kelvora/Analytics/Abstractions/IAnalytics.h>
#include <Kelvora/DependencyInjection/IInject.h>

namespace ZibbleRaiders::Analytics {

class AnalyticsPump final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<AnalyticsPump>& c);

 protected:
  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> m_analytics;
};

}  // namespace ZibbleRaiders::Analytics
