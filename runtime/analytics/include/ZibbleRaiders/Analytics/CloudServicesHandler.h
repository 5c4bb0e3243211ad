#pragma once
// Starts the cloud-services library: its crash reporter reports uncaught exceptions as fatal, and
// its dependency check decides whether it is usable.
#include <atomic>
#include <memory>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Zr/Services/Platform/CloudServices.h>
#include <Zr/Services/Platform/CrashReportingService.h>

namespace Kelvora::Engine::CloudServices {

class ICloudServicesHandler {
 public:
  virtual ~ICloudServicesHandler() = default;
  virtual bool CloudServicesEnabled() const = 0;
  virtual void Initialize() = 0;
  virtual void Dispose() = 0;
  static void Reflect(Zr::ClassBuilder<ICloudServicesHandler>& c) {
    c.Name("Kelvora.Engine.CloudServices.ICloudServicesHandler").Interface();
  }
};

class CloudServicesHandler final : public ICloudServicesHandler {
 public:
  CloudServicesHandler(std::shared_ptr<Zr::Services::ICloudServices> cloud,
                       std::shared_ptr<Zr::Services::ICrashReportingService> crashReporting);
  bool CloudServicesEnabled() const override { return m_state->Enabled.load(); }
  void Initialize() override;
  void Dispose() override {}

  static void Reflect(Zr::ClassBuilder<CloudServicesHandler>& c) {
    c.Name("Kelvora.Engine.CloudServices.CloudServicesHandler")
        .Base<ICloudServicesHandler>()
        .Constructor<std::shared_ptr<Zr::Services::ICloudServices>,
                     std::shared_ptr<Zr::Services::ICrashReportingService>>();
  }

 private:
  struct State {
    std::atomic<bool> Enabled{false};
  };
  std::shared_ptr<Zr::Services::ICloudServices> m_cloud;
  std::shared_ptr<Zr::Services::ICrashReportingService> m_crashReporting;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

class Extensions {
 public:
  // ICloudServicesHandler -> CloudServicesHandler, a singleton.
  static void AddCloudServices(DependencyInjection::Abstractions::IServiceCollection& collection);
  // Resolves the handler (the container fails for a missing registration; a null handler fails
  // with "ICloudServicesManager == null") and initialises it.
  static void UseCloudServices(DependencyInjection::Abstractions::IServiceProvider& provider);
};

}  // namespace Kelvora::Engine::CloudServices
