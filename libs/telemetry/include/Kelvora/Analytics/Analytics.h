#pragma once
// The telemetry client. Each event is written at once, on the caller's thread, as one indented
// JSON object, kept in a bounded on-disk store and posted to the service, one request per event.
// Sending goes in batches: when BatchSize events wait, when the oldest has waited FlushInterval,
// or after Flush. A batch is sent oldest first, one request at a time; an event leaves the store
// when the service has answered 2xx, or refused it (4xx other than 408 and 429). No answer, 5xx,
// 408 or 429 keep it and stop the batch until the retry delay (doubling up to MaxRetryDelay) has
// passed, so a service that is down costs one request per delay, not a loop. Events left over
// when the client goes away are sent by the next one that opens the same store. Each event
// carries an "Idempotency-Key" header of its own, so a resend after a lost answer is not counted
// twice. Texts are stripped of tokens and e-mail addresses before they are kept.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <Zr/Services/Http.h>

#include "Kelvora/Analytics/Abstractions/IAnalytics.h"

namespace Kelvora::Analytics {

struct AnalyticsOptions {
  std::shared_ptr<Zr::Services::IHttpTransport> Transport;  // required
  Zr::Services::MainThreadPost Post;                        // required: completions run there
  // The store of unsent events; empty keeps them in memory only (lost when the client goes).
  std::filesystem::path StoreFile{};
  // The oldest events are dropped (and counted) beyond this.
  std::size_t MaxStoredEvents = 1000;
  std::size_t BatchSize = 20;
  std::chrono::milliseconds FlushInterval{std::chrono::seconds(10)};
  std::chrono::milliseconds RetryDelay{std::chrono::seconds(5)};
  std::chrono::milliseconds MaxRetryDelay{std::chrono::minutes(5)};
  std::chrono::milliseconds RequestTimeout{std::chrono::seconds(15)};
  // The clock of the flush and retry rules; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> Clock{};
};

class Analytics final : public Abstractions::IAnalytics {
 public:
  // `address` must be an absolute http(s) address (Zr::ArgumentException otherwise); an empty
  // `endpoint` is an ArgumentNullException naming "endpoint". A store that cannot be opened is an
  // InvalidOperationException.
  Analytics(std::string address, std::string endpoint, AnalyticsOptions options);
  ~Analytics() override;  // unsent events stay in the store
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // Any thread. Errors of the event's values reach the caller and nothing is kept.
  void FireAndForget(const Abstractions::IAnalyticsEvent& evt) override;

  // Main thread, once per frame: starts a batch when the flush rules say so.
  void Update();
  // The next Update sends whatever waits (the application goes to the background or ends); the
  // retry delay still holds.
  void Flush();

  std::size_t PendingCount() const;
  // A request is out and its answer has not been handled yet.
  bool IsSending() const;
  // Events dropped because the store was full, since construction.
  std::size_t DroppedCount() const;

  // The JSON text of the event: one member per value in order, indented by two spaces.
  static std::string Serialize(const Abstractions::IAnalyticsEvent& evt);

  static void Reflect(Zr::ClassBuilder<Analytics>& c) {
    c.Name("Kelvora.Analytics.Analytics").Base<Abstractions::IAnalytics>().NoConstructor();
  }

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// The module "Kelvora.Analytics".
const Zr::Module& Module();

}  // namespace Kelvora::Analytics
