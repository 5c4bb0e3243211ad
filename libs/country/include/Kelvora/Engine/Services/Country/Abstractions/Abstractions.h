#pragma once
// The country lookup's interfaces and data: the state of the one lookup per run, the answer, and
// the HTTP client it asks with.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <Zr/Services/Http.h>

namespace Kelvora::Engine::Services::Country::Abstractions {

enum class State : std::int32_t {
  Uninitialized = 0,
  UnableToConnect = 1,
  Synchronizing = 2,
  Synchronized = 3
};

class IStatus {
 public:
  virtual ~IStatus() = default;
  virtual State ServiceStatus() const = 0;
  static void Reflect(Zr::ClassBuilder<IStatus>& c) {
    c.Name("Kelvora.Engine.Services.Country.Abstractions.IStatus").Interface();
  }
};

// Set only by the country service; read from any thread.
class Status final : public IStatus {
 public:
  State ServiceStatus() const override { return m_state.load(); }
  void Set(State state) { m_state.store(state); }
  static void Reflect(Zr::ClassBuilder<Status>& c) {
    c.Name("Kelvora.Engine.Services.Country.Abstractions.Status").Base<IStatus>().Constructor<>();
  }

 private:
  std::atomic<State> m_state{State::Uninitialized};
};

class CountryData {
 public:
  // The member "country" of the answer; none when the answer has no such member.
  std::optional<std::string> Country;
  static void Reflect(Zr::ClassBuilder<CountryData>& c) {
    c.Name("Kelvora.Engine.Services.Country.Abstractions.CountryData")
        .Field<&CountryData::Country>("Country");
  }
};

// One HTTP client with its base address. The client keeps no headers between requests, so every
// request goes without headers of the client's own.
class HttpClientProvider {
 public:
  HttpClientProvider(const std::string& address, std::shared_ptr<Zr::Services::IHttpTransport> transport,
                     Zr::Services::MainThreadPost post);
  Zr::Services::HttpClient& GetHttpClient() { return *m_client; }
  // Cancels the pending requests.
  void Reset() { m_client->CancelAll(); }

 private:
  std::unique_ptr<Zr::Services::HttpClient> m_client;
};

using SuccessCallback = std::function<void(const CountryData& data)>;
// The HTTP status, or 0 with the transport's error text when no answer came.
using FailureCallback = std::function<void(std::int64_t code, const std::string& message)>;

class ICountryService : public IStatus, public Zr::IDisposable {
 public:
  virtual Zr::MulticastDelegate<void()>& OnSynchronized() = 0;
  // The answer; InvalidOperationException "Country is not synchronized" before a success.
  virtual CountryData GetCountryData() const = 0;
  // Starts the one GET and returns at once; either callback may be empty. Fails at once with
  // "Country provider is synchronizing" or "Country service already synchronized".
  virtual void GetUserCountry(SuccessCallback onSuccess, FailureCallback onFailure) = 0;

  static void Reflect(Zr::ClassBuilder<ICountryService>& c) {
    c.Name("Kelvora.Engine.Services.Country.Abstractions.ICountryService")
        .Interface()
        .Base<IStatus>()
        .Base<Zr::IDisposable>();
  }
};

}  // namespace Kelvora::Engine::Services::Country::Abstractions
