#pragma once
// The one HTTP client of the identity client. Its completions arrive on the main thread (through
// the dispatcher); a worker that needs an answer waits for it with its cancellation token.
#include <memory>
#include <string>
#include <string_view>

#include <Zr/Reflection.h>
#include <Zr/Services/Http.h>

#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Identity/Client/Threading/Tasks.h"

namespace Kelvora::Identity::Client {

class HttpClientProvider {
 public:
  using IMainThreadDispatcher = ::Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;

  // Argument-null errors for a missing dispatcher or transport.
  HttpClientProvider(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                     std::shared_ptr<Zr::Services::IHttpTransport> transport);

  // Sets the absolute base address every request path is relative to; returns itself.
  HttpClientProvider& Initialize(std::string_view baseAddress);
  // The time-out of every request (30 seconds unless set); before the first request.
  void SetRequestTimeout(std::chrono::milliseconds timeout);
  // The shared client. It keeps no headers between requests: a credential travels on the one
  // request it was given for.
  const std::shared_ptr<Zr::Services::HttpClient>& GetHttpClient() const { return m_client; }
  // Cancels every request in flight.
  void Reset();

  // Worker threads only: sends `request` and waits for its answer. A cancelled `token` cancels
  // the request and raises OperationCanceledException.
  Zr::Services::HttpResponse SendAndWait(Zr::Services::HttpRequest request,
                                         const Threading::CancellationToken& token);

  static void Reflect(Zr::ClassBuilder<HttpClientProvider>& c) {
    c.Name("Kelvora.Identity.Client.HttpClientProvider")
        .Constructor<std::shared_ptr<IMainThreadDispatcher>, std::shared_ptr<Zr::Services::IHttpTransport>>();
  }

 private:
  std::shared_ptr<Zr::Services::IHttpTransport> m_transport;
  Zr::Services::MainThreadPost m_post;
  std::shared_ptr<Zr::Services::HttpClient> m_client;
};

}  // namespace Kelvora::Identity::Client
