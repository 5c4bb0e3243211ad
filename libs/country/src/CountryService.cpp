/*
 * Asks a web endpoint once for the user's country and tracks the lookup in a shared Status. The
 * plain CountryService sends the request and hands the answer to its Shared block, which stores
 * the data, sets the state and then runs the callbacks. EngineCountryService wraps it and passes
 * the same callbacks on through the main-thread dispatcher. AddCountryService registers both with
 * the container, and UseCountryService must follow it, because a lookup before Initialize throws.
 */
#include "Kelvora/Engine/Services/Country/CountryService.h"

#include <fmt/format.h>

#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace Kelvora::Engine::Services::Country {

using Zr::Services::HttpResponse;

namespace Abstractions {
HttpClientProvider::HttpClientProvider(const std::string& address,
                                       std::shared_ptr<Zr::Services::IHttpTransport> transport,
                                       Zr::Services::MainThreadPost post)
    : m_client(std::make_unique<Zr::Services::HttpClient>(std::move(transport), std::move(post))) {
  m_client->SetBaseAddress(address);
}
}  // namespace Abstractions

EngineStatus::EngineStatus(std::shared_ptr<Status> status) : m_status(std::move(status)) {
  if (!m_status) throw Zr::ArgumentNullException("status");
}

// --- CountryService ----------------------------------------------------------------------------

struct CountryService::Shared {
  // Filled in by the CountryService constructor after its null check, so the methods below use it
  // untested.
  std::shared_ptr<Status> status;
  // Guards `data`, and in GetUserCountry also the step from checking the state to claiming it.
  mutable std::mutex mutex;
  // Empty until an answer has been parsed, and emptied again by Dispose.
  std::optional<CountryData> data;
  Zr::MulticastDelegate<void()> onSynchronized;

  // Callbacks run on the transport's thread; an error there must not take the worker down.
  template <class F>
  static void Guarded(const char* what, F&& f) {
    // Each callback gets its own try block, so a success callback that throws still lets the
    // synchronized event fire after it.
    try {
      f();
    } catch (const std::exception& e) {
      Zr::LogError(fmt::format("Country lookup: the {0} callback failed: {1}", what, e.what()));
    }
  }

  // Sorts an answer into one of three end states. A 503 with the body "Service Unavailable" gives
  // Uninitialized and onFailure(503, "Service Unavailable"); no answer or an unusable body gives
  // UnableToConnect with code 0; a parsed body gives Synchronized. GetUserCountry refuses only
  // Synchronizing and Synchronized, so a lookup may be repeated after either failure.
  void Answered(const HttpResponse& r, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
    if (r.Status == 0) return NoAnswer(r.Error, onFailure);
    if (!r.IsSuccess()) {
      // The state changes before the callback runs, so a failure callback can start the next
      // lookup itself without being told that one is still running.
      status->Set(State::Uninitialized);
      if (onFailure) Guarded("failure", [&] { onFailure(r.Status, r.Body); });
      return;
    }
    std::shared_ptr<CountryData> parsed;
    try {
      // Broken JSON throws and is reported with the parser's message. The valid text `null` yields
      // an empty pointer instead, which the check after the catch handles.
      parsed = Zr::Json::FromText<CountryData>(r.Body, Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared));
    } catch (const Zr::FormatException& e) {
      return NoAnswer(e.Message(), onFailure);
    }
    if (!parsed) return NoAnswer("Failed to deserialize response body.", onFailure);
    {
      // The lock ends with this block. A success callback may call GetCountryData, which takes the
      // same non-recursive mutex and would deadlock if it were still held.
      std::lock_guard lock(mutex);
      data = *parsed;
    }
    // Set after the data is stored, so whoever sees this answer's Synchronized state finds the
    // country already there.
    status->Set(State::Synchronized);
    if (onSuccess) Guarded("success", [&] { onSuccess(*parsed); });
    Guarded("synchronized", [&] { onSynchronized(); });
  }

  // Shared ending for a missing answer and for a body that can't be used. Code 0 tells the caller
  // that no HTTP error status is behind the failure.
  void NoAnswer(const std::string& error, const FailureCallback& onFailure) {
    status->Set(State::UnableToConnect);
    if (onFailure) Guarded("failure", [&] { onFailure(0, error); });
  }
};

CountryService::CountryService(std::shared_ptr<Status> status,
                               std::shared_ptr<Zr::Services::IHttpTransport> transport,
                               std::chrono::milliseconds timeout)
    : m_shared(std::make_shared<Shared>()), m_transport(std::move(transport)), m_timeout(timeout) {
  // `status` is still the parameter here, while `transport` has already been moved into its
  // member, so the member is what gets tested.
  if (!status) throw Zr::ArgumentNullException("status");
  if (!m_transport) throw Zr::ArgumentNullException("transport");
  m_shared->status = std::move(status);
}

CountryService::~CountryService() = default;

// Must run before GetUserCountry. The transport is copied into the provider, not moved, so a
// second call can build a new client from it with another address.
ICountryService& CountryService::Initialize(const std::string& address, const std::string& endpoint) {
  // The plain service reports on the transport's own thread.
  m_httpClientProvider =
      std::make_unique<HttpClientProvider>(address, m_transport, [](std::function<void()> a) { a(); });
  m_endpoint = endpoint;
  return *this;
}

State CountryService::ServiceStatus() const { return m_shared->status->ServiceStatus(); }
Zr::MulticastDelegate<void()>& CountryService::OnSynchronized() { return m_shared->onSynchronized; }

// Returns a copy made under the lock, so the caller's value stays as it is when a later answer or
// Dispose changes the stored one.
CountryData CountryService::GetCountryData() const {
  std::lock_guard lock(m_shared->mutex);
  if (!m_shared->data) throw Zr::InvalidOperationException("Country is not synchronized");
  return *m_shared->data;
}

void CountryService::GetUserCountry(SuccessCallback onSuccess, FailureCallback onFailure) {
  if (!m_httpClientProvider) throw Zr::InvalidOperationException("Country service is not initialized");
  {
    // Check and claim happen under one lock. If two threads call together, the second finds
    // Synchronizing and throws, so just one request goes out.
    std::lock_guard lock(m_shared->mutex);
    const State state = m_shared->status->ServiceStatus();
    if (state == State::Synchronizing)
      throw Zr::InvalidOperationException("Country provider is synchronizing");
    if (state == State::Synchronized)
      throw Zr::InvalidOperationException("Country service already synchronized");
    m_shared->status->Set(State::Synchronizing);
  }
  Zr::Services::HttpRequest request;
  request.Url = m_endpoint;
  request.Timeout = m_timeout;
  // The answer handler holds the Shared block and not `this`, so an answer that arrives after the
  // service is destroyed still has valid state to write to.
  m_httpClientProvider->GetHttpClient().Send(
      std::move(request),
      [shared = m_shared, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](
          HttpResponse response) { shared->Answered(response, onSuccess, onFailure); });
}

void CountryService::Dispose() {
  if (m_httpClientProvider) m_httpClientProvider->Reset();
  // Takes the lock because an answer may be storing data on another thread. Afterwards
  // GetCountryData throws until a country is stored again.
  std::lock_guard lock(m_shared->mutex);
  m_shared->data.reset();
}

// --- EngineCountryService ------------------------------------------------------------------------

EngineCountryService::EngineCountryService(std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                                           std::shared_ptr<CountryService> countryService,
                                           std::shared_ptr<EngineStatus> status)
    : m_mainThreadDispatcher(std::move(mainThreadDispatcher)),
      m_countryService(std::move(countryService)),
      m_status(std::move(status)) {
  if (!m_mainThreadDispatcher) throw Zr::ArgumentNullException("mainThreadDispatcher");
  if (!m_countryService) throw Zr::ArgumentNullException("countryService");
  if (!m_status) throw Zr::ArgumentNullException("status");
}

// The inner service is shared and may outlive this wrapper, so the wrapper takes its handler off
// the event. Without Initialize there is no subscription to remove.
EngineCountryService::~EngineCountryService() {
  if (m_subscription) m_countryService->OnSynchronized() -= m_subscription;
}

EngineCountryService& EngineCountryService::Initialize(const std::string& address,
                                                       const std::string& endpoint) {
  // Works only when a shared_ptr already owns this object. Otherwise the weak pointer is empty and
  // the synchronized event never reaches m_onSynchronized.
  std::weak_ptr<EngineCountryService> weak = weak_from_this();
  auto dispatcher = m_mainThreadDispatcher;
  // The weak pointer is locked inside the dispatched action, on the main thread, so a queued
  // notice doesn't keep the wrapper alive and does nothing once it is gone.
  m_subscription = Zr::Delegate<void()>([weak, dispatcher] {
    dispatcher->Dispatch([weak] {
      if (auto self = weak.lock()) self->m_onSynchronized();
    });
  });
  m_countryService->OnSynchronized() += m_subscription;
  m_countryService->Initialize(address, endpoint);
  return *this;
}

// Wraps both callbacks so that they run through the dispatcher. Errors in the call itself, such as
// a lookup already running, are thrown straight to the caller and reach neither callback.
void EngineCountryService::GetUserCountry(SuccessCallback onSuccess, FailureCallback onFailure) {
  auto dispatcher = m_mainThreadDispatcher;
  m_countryService->GetUserCountry(
      [dispatcher, onSuccess = std::move(onSuccess)](const CountryData& data) {
        // `data` is captured by value because the reference is only good during this call, and the
        // action runs later.
        dispatcher->Dispatch([onSuccess, data] {
          if (onSuccess) onSuccess(data);
        });
      },
      [dispatcher, onFailure = std::move(onFailure)](std::int64_t code, const std::string& message) {
        dispatcher->Dispatch([onFailure, code, message] {
          if (onFailure) onFailure(code, message);
        });
      });
}

// --- registration --------------------------------------------------------------------------------

void Extension::AddCountryService(DependencyInjection::Abstractions::IServiceCollection& collection,
                                  std::shared_ptr<Zr::Services::IHttpTransport> transport,
                                  std::chrono::milliseconds timeout) {
  using DependencyInjection::Abstractions::IServiceProvider;
  if (!transport) throw Zr::ArgumentNullException("transport");
  collection.AddSingleton<Status>();
  // The interface registrations resolve the concrete type instead of building one, so both names
  // lead to the same singleton.
  collection.AddSingleton<IStatus, Status>([](IServiceProvider& p) { return p.Resolve<Status>(); });
  collection.AddSingleton<CountryService>([transport, timeout](IServiceProvider& p) {
    return std::make_shared<CountryService>(p.Resolve<Status>(), transport, timeout);
  });
  collection.AddSingleton<ICountryService, CountryService>(
      [](IServiceProvider& p) { return p.Resolve<CountryService>(); });
  collection.AddSingleton<EngineStatus>();
  collection.AddSingleton<IStatus, EngineStatus>(
      [](IServiceProvider& p) { return p.Resolve<EngineStatus>(); });
  collection.AddSingleton<EngineCountryService>();
  collection.AddSingleton<ICountryService, EngineCountryService>(
      [](IServiceProvider& p) { return p.Resolve<EngineCountryService>(); });
}

void Extension::UseCountryService(DependencyInjection::Abstractions::IServiceProvider& provider,
                                  const std::string& address, const std::string& endpoint) {
  // AddCountryService registers two services under ICountryService, the plain one and the
  // main-thread one. A count of 1 means that only part of the registration was done.
  if (provider.ResolveAll<ICountryService>().size() < 2)
    throw Zr::InvalidOperationException("countryservices.Length < 2");
  // Initializing the wrapper also initializes the inner service, after the wrapper has subscribed
  // to its event.
  provider.Resolve<EngineCountryService>()->Initialize(address, endpoint);
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.Services.Country",
      {&Zr::BaseModule(), &Kelvora::Engine::MainThreadDispatcher::Module()}, [](Zr::ModuleBuilder& m) {
        m.Class<IStatus>()
            .Class<Status>()
            .Class<CountryData>()
            .Class<ICountryService>()
            .Class<CountryService>()
            .Class<EngineStatus>()
            .Class<EngineCountryService>();
        Zr::Json::RegisterContainer<std::optional<std::string>>();
      });
}

}  // namespace Kelvora::Engine::Services::Country
