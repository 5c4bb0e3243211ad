#pragma once
// The HTTP client every service client shares. Requests run on a transport's worker (libcurl in
// the client, an in-memory fake in tests); every request ends in exactly one completion, handed
// to the main thread. A status of 0 means no answer: transport failure, time-out, cancellation
// or shutdown, with the reason in `Failure` and `Error`. Nothing here logs a header or a body.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zr::Services {

// Header fields in order; names compare ignoring letter case.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) : m_fields(fields) {}

  void Add(std::string name, std::string value) { m_fields.emplace_back(std::move(name), std::move(value)); }
  // Replaces every field of that name.
  void Set(std::string name, std::string value);
  void Remove(std::string_view name);
  // The first field of that name.
  std::optional<std::string> Get(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& Fields() const noexcept { return m_fields; }
  bool Empty() const noexcept { return m_fields.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> m_fields;
};

enum class HttpFailure {
  None,       // an answer arrived (any status)
  Transport,  // no answer: connection refused or lost, malformed answer, bad request
  TimedOut,   // the request's time-out passed
  Cancelled,  // Cancel or CancelAll
  Shutdown,   // the client or its transport went away first
};

struct HttpRequest {
  std::string Method = "GET";
  // Absolute, or a reference resolved against the client's base address (RFC 3986).
  std::string Url{};
  HttpHeaders Headers{};
  std::string Body{};
  // Zero takes the client's default; a request never runs without one.
  std::chrono::milliseconds Timeout{0};
};

struct HttpResponse {
  int Status = 0;
  HttpHeaders Headers{};
  std::string Body{};
  HttpFailure Failure = HttpFailure::None;
  // Why there is no answer ("Request was cancelled", the transport's own text); never a header
  // or body text.
  std::string Error{};

  bool IsSuccess() const noexcept { return Status >= 200 && Status <= 299; }
  // A response without an answer (status 0).
  static HttpResponse NoAnswer(HttpFailure failure, std::string error) {
    HttpResponse r;
    r.Failure = failure;
    r.Error = std::move(error);
    return r;
  }
};

using HttpCompletion = std::function<void(HttpResponse response)>;
using RequestId = std::uint64_t;

// Runs requests. Start hands `done` exactly one response, on any thread, possibly before Start
// returns; Cancel makes a started request end with Cancelled unless it has ended already.
class IHttpTransport {
 public:
  virtual ~IHttpTransport() = default;
  // `request` has an absolute URL and a time-out.
  virtual void Start(RequestId id, HttpRequest request, std::function<void(HttpResponse)> done) = 0;
  virtual void Cancel(RequestId id) = 0;
};

// Hands an action to the main thread. The client posts every completion through it.
using MainThreadPost = std::function<void(std::function<void()> action)>;

// The post over a main-thread dispatcher (anything with Dispatch(std::function<void()>), such as
// IMainThreadDispatcher); the client keeps the dispatcher alive.
template <class Dispatcher>
MainThreadPost PostThrough(std::shared_ptr<Dispatcher> dispatcher) {
  return [dispatcher = std::move(dispatcher)](std::function<void()> action) {
    dispatcher->Dispatch(std::move(action));
  };
}

struct HttpClientOptions {
  std::chrono::milliseconds DefaultTimeout{std::chrono::seconds(30)};
};

class HttpClient {
 public:
  // Throws ArgumentNullException when the transport or the post is missing.
  HttpClient(std::shared_ptr<IHttpTransport> transport, MainThreadPost post, HttpClientOptions options = {});
  // Pending requests complete with Shutdown (on the main thread, at the next drain).
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // An absolute http or https address that relative request URLs resolve against; throws
  // ArgumentException for anything else.
  void SetBaseAddress(std::string_view address);
  std::string BaseAddress() const;

  // Starts a request; `done` (may be empty) runs once on the main thread. A request that cannot
  // start (bad URL, a line break in a header) completes with Transport; Send never throws for it.
  // Any thread.
  RequestId Send(HttpRequest request, HttpCompletion done);
  RequestId Get(std::string url, HttpCompletion done, HttpHeaders headers = {});
  RequestId Post(std::string url, std::string body, std::string contentType, HttpCompletion done,
                 HttpHeaders headers = {});

  // The request completes with Cancelled now (unless it already completed). Any thread.
  void Cancel(RequestId id);
  // Cancels every pending request of this client.
  void CancelAll();
  std::size_t PendingCount() const;

  // `reference` resolved against `base` (RFC 3986); empty when either is unusable.
  static std::string ResolveUrl(std::string_view base, std::string_view reference);

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// `text` as one URI component: every byte but the unreserved ones (letters, digits, "-._~") as
// %XX, so it cannot add path segments, a query or a fragment.
std::string EscapeDataString(std::string_view text);

}  // namespace Zr::Services
