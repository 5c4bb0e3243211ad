#pragma once
// The country lookup: one GET of the telemetry host's country endpoint per run. The plain service
// reports on the transport's worker thread; the engine wrapper hands every result to the main
// thread. The shell registers both and starts the wrapper.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h>

#include "Kelvora/Engine/Services/Country/Abstractions/Abstractions.h"

namespace Kelvora::Engine::Services::Country {

using namespace Abstractions;

// Wraps a Status for the engine side.
class EngineStatus final : public IStatus {
 public:
  explicit EngineStatus(std::shared_ptr<Status> status);
  State ServiceStatus() const override { return m_status->ServiceStatus(); }
  static void Reflect(Zr::ClassBuilder<EngineStatus>& c) {
    c.Name("Kelvora.Engine.Services.Country.EngineStatus")
        .Base<IStatus>()
        .Constructor<std::shared_ptr<Status>>();
  }

 private:
  std::shared_ptr<Status> m_status;
};

class CountryService final : public ICountryService {
 public:
  // A request that has not ended after `timeout` ends as no answer.
  CountryService(std::shared_ptr<Status> status, std::shared_ptr<Zr::Services::IHttpTransport> transport,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~CountryService() override;

  // Returns the service itself.
  ICountryService& Initialize(const std::string& address, const std::string& endpoint);

  State ServiceStatus() const override;
  Zr::MulticastDelegate<void()>& OnSynchronized() override;
  CountryData GetCountryData() const override;
  void GetUserCountry(SuccessCallback onSuccess, FailureCallback onFailure) override;
  void Dispose() override;

  static void Reflect(Zr::ClassBuilder<CountryService>& c) {
    c.Name("Kelvora.Engine.Services.Country.CountryService").Base<ICountryService>().NoConstructor();
  }

 private:
  // What a completion on the worker thread still reaches when the service is gone.
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<HttpClientProvider> m_httpClientProvider;
  std::string m_endpoint;
  std::shared_ptr<Zr::Services::IHttpTransport> m_transport;
  std::chrono::milliseconds m_timeout;
};

class EngineCountryService final : public ICountryService,
                                   public std::enable_shared_from_this<EngineCountryService> {
 public:
  using IMainThreadDispatcher = Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
  // A missing argument is an ArgumentNullException naming it, in this order.
  EngineCountryService(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                       std::shared_ptr<CountryService> countryService, std::shared_ptr<EngineStatus> status);
  ~EngineCountryService() override;

  // Subscribes to the wrapped service, then initialises it; returns the wrapper itself.
  EngineCountryService& Initialize(const std::string& address, const std::string& endpoint);

  State ServiceStatus() const override { return m_countryService->ServiceStatus(); }
  Zr::MulticastDelegate<void()>& OnSynchronized() override { return m_onSynchronized; }
  CountryData GetCountryData() const override { return m_countryService->GetCountryData(); }
  // The callbacks run on the main thread, at the dispatcher's next drain.
  void GetUserCountry(SuccessCallback onSuccess, FailureCallback onFailure) override;
  void Dispose() override { m_countryService->Dispose(); }

  static void Reflect(Zr::ClassBuilder<EngineCountryService>& c) {
    c.Name("Kelvora.Engine.Services.Country.EngineCountryService")
        .Base<ICountryService>()
        .Constructor<std::shared_ptr<IMainThreadDispatcher>, std::shared_ptr<CountryService>,
                     std::shared_ptr<EngineStatus>>();
  }

 private:
  void Synchronized();
  Zr::MulticastDelegate<void()> m_onSynchronized;
  std::shared_ptr<IMainThreadDispatcher> m_mainThreadDispatcher;
  std::shared_ptr<CountryService> m_countryService;
  std::shared_ptr<EngineStatus> m_status;
  Zr::Delegate<void()> m_subscription;
};

class Extension {
 public:
  // Singletons, in this order: Status; IStatus -> Status; CountryService (over `transport`);
  // ICountryService -> CountryService; EngineStatus; IStatus -> EngineStatus; EngineCountryService;
  // ICountryService -> EngineCountryService. A plain resolve gives the engine wrapper.
  static void AddCountryService(DependencyInjection::Abstractions::IServiceCollection& collection,
                                std::shared_ptr<Zr::Services::IHttpTransport> transport,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Starts the engine wrapper with the address and endpoint ("api/country"); fails with
  // "countryservices.Length < 2" unless both services are registered.
  static void UseCountryService(DependencyInjection::Abstractions::IServiceProvider& provider,
                                const std::string& address, const std::string& endpoint);
};

// The module "Kelvora.Engine.Services.Country".
const Zr::Module& Module();

}  // namespace Kelvora::Engine::Services::Country
